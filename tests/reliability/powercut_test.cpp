// A power cut at any step of a save leaves the old file or the new one, and
// after a save that returned success, the new one. The cut is the ext4
// shutdown ioctl without a log flush, on a loop-mounted image whose mount
// options let no rename hide a missing sync. Repeated cuts at each step, and
// two broken savers that the same checks must catch, so that a pass means
// something.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <gtest/gtest.h>

#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "tests/reliability/rig.h"
#include "tests/support/kuvtest.h"

namespace {

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
// Drops whatever the journal has not committed.
constexpr __u32 kNoLogFlush = 2;

const std::string kName = "kuvenvrc";

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "loop mounts and the shutdown ioctl need root";
        }
        img = root / "fs.img";
        mnt = root / "mnt";
        mkdir(mnt.c_str(), 0755);
        old_bytes = rig::content('o', 6000);
        new_bytes = rig::content('n', 9000);
        new_file = root / "new";
        kuvtest::write_file(new_file, new_bytes);
        std::string why = rig::make_ext4(img);
        if (why.empty()) {
            why = rig::mount_ext4(img, mnt);
        }
        if (why.empty()) {
            why = shutdown_fs();
            rig::unmount(mnt);
        }
        if (!why.empty()) {
            GTEST_SKIP() << "no power cut on a loop-mounted ext4: " << why;
        }
    }

    std::string shutdown_fs() {
        int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
        __u32 flags = kNoLogFlush;
        int rc = fd < 0 ? -1 : ioctl(fd, EXT4_IOC_SHUTDOWN, &flags);
        std::string why =
            rc == 0 ? "" : "shutdown ioctl: " + std::string(strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return why;
    }

    // Mounts the image and puts the old file, synced, in a fresh conf/; the
    // directory to save in. With via_link that is one outside the image with
    // a symlink to the file, so that no sync there can stand in for one of
    // the file's directory.
    std::string mount_with_old_file() {
        EXPECT_EQ(rig::mount_ext4(img, mnt), "");
        std::string dir = mnt + "/conf/";
        std::filesystem::remove_all(dir);
        mkdir(dir.c_str(), 0755);
        kuvtest::write_file(dir + kName, old_bytes);
        chmod((dir + kName).c_str(), 0644);
        if (via_link) {
            std::filesystem::remove_all(link_dir);
            mkdir(link_dir.c_str(), 0755);
            EXPECT_EQ(
                symlink((dir + kName).c_str(), (link_dir + kName).c_str()), 0);
        }
        int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(syncfs(fd), 0);
        close(fd);
        return dir;
    }

    // Saves the new bytes over the old with a saver of this mode, stopped
    // at step; after wait_ms cuts the power and mounts again. What the
    // directory holds then, or a failure of the rig.
    rig::Look cut(const std::string &mode, Step step, int wait_ms) {
        std::string dir = mount_with_old_file();
        rig::Saver sv = rig::start_saver(
            {"--stop", std::string(kStepNames[step]), "--mode", mode,
             via_link ? link_dir : dir, kName, new_file});
        bool stopped = rig::stopped(sv);
        EXPECT_TRUE(stopped) << "saver ended before " << kStepNames[step];
        usleep(static_cast<useconds_t>(wait_ms) * 1000);
        EXPECT_EQ(shutdown_fs(), "");
        rig::kill_saver(sv);
        EXPECT_EQ(rig::unmount(mnt), "");
        EXPECT_EQ(rig::mount_ext4(img, mnt), "");
        rig::Look l = rig::look(dir, kName);
        EXPECT_EQ(rig::unmount(mnt), "");
        return l;
    }

    // Like cut, but the saver goes on on the dead file system, and its
    // exit status is what it reported.
    rig::Look die(Step step, int &status) {
        std::string dir = mount_with_old_file();
        rig::Saver sv = rig::start_saver(
            {"--stop", std::string(kStepNames[step]), dir, kName, new_file});
        EXPECT_TRUE(rig::stopped(sv));
        EXPECT_EQ(shutdown_fs(), "");
        kill(sv.pid, SIGCONT);
        status = rig::finish(sv);
        EXPECT_EQ(rig::unmount(mnt), "");
        EXPECT_EQ(rig::mount_ext4(img, mnt), "");
        rig::Look l = rig::look(dir, kName);
        EXPECT_EQ(rig::unmount(mnt), "");
        return l;
    }

    // "" or what is wrong with what a cut at step left.
    std::string verdict(const rig::Look &l, Step step) {
        std::string why = rig::fault(l, old_bytes, new_bytes, 1);
        if (why.empty() && step == kReturned && l.bytes != new_bytes) {
            why = "old after success";
        }
        return why;
    }

    kuvtest::TempRoot root{false};
    std::string img, mnt, new_file, old_bytes, new_bytes;
    bool via_link = false;
    std::string link_dir = root / "links/";
};

TEST_F(PowerCut, OldOrNewAtEveryStepAndNewAfterSuccess) {
    // Cut at once, and after the journal has committed what the step did.
    const Step steps[] = {kWritten, kSynced, kClosed, kRenamed, kReturned};
    int cuts = 0, news = 0;
    for (Step s : steps) {
        for (int rep = 0; rep < 10; ++rep) {
            rig::Look l = cut("real", s, rep % 2 ? 1500 : 0);
            ++cuts;
            news += l.bytes == new_bytes;
            EXPECT_EQ(verdict(l, s), "")
                << "cut at " << kStepNames[s] << ", repetition " << rep;
        }
    }
    printf("%d cuts, %d left the new file, the others the old\n", cuts, news);
}

// Through a symlink the same holds for the file it leads to: its own
// directory is the one synced (cuts at once, which catch a missing sync).
TEST_F(PowerCut, ThroughASymlink) {
    via_link = true;
    for (Step s : {kRenamed, kReturned}) {
        for (int rep = 0; rep < 3; ++rep) {
            EXPECT_EQ(verdict(cut("real", s, 0), s), "")
                << "cut at " << kStepNames[s] << ", repetition " << rep;
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link_dir + kName));
}

// A disk that dies under a save (every call failing with EIO from then on)
// gets a failed save, unless all was on disk already.
TEST_F(PowerCut, DiskDyingDuringSaveIsReported) {
    const Step steps[] = {kCreated, kWritten, kSynced,
                          kClosed,  kRenamed, kDirSynced};
    for (Step s : steps) {
        int status = -1;
        rig::Look l = die(s, status);
        EXPECT_EQ(status, s == kDirSynced ? 0 : 1) << kStepNames[s];
        EXPECT_EQ(verdict(l, status == 0 ? kReturned : s), "") << kStepNames[s];
    }
}

// Calibration: without these syncs the same cuts must show the loss.
TEST_F(PowerCut, MissingFileSyncIsCaught) {
    int empty = 0;
    for (int i = 0; i < 10; ++i) {
        std::string why = verdict(cut("nofsync", kReturned, 1500), kReturned);
        empty += why == "target empty";
    }
    printf("no sync of the file: %d of 10 cuts left it empty\n", empty);
    EXPECT_GT(empty, 0);
}

TEST_F(PowerCut, MissingDirectorySyncIsCaught) {
    int old_after_success = 0;
    for (int i = 0; i < 5; ++i) {
        std::string why = verdict(cut("nodirsync", kReturned, 0), kReturned);
        old_after_success += why == "old after success";
    }
    printf("no sync of the directory: %d of 5 cuts kept the old file after "
           "success\n",
           old_after_success);
    EXPECT_GT(old_after_success, 0);
}

} // namespace
