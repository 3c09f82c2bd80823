// Saves that the file system refuses, for want of space or of inodes or
// because it is read-only: each is reported with the path, the step and the
// system's text, leaves the old file and no temporary file, and once the
// trouble is gone the next save works.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "envutil/files/atomic_save.h"
#include "tests/reliability/rig.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

const std::string kName = "kuvenvrc";

class Refused : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(mnt.c_str(), 0755);
        std::string why = rig::mount_tmpfs(mnt, "size=256k,nr_inodes=64");
        if (!why.empty()) {
            GTEST_SKIP() << "needs a small tmpfs: " << why;
        }
        guard.dir = mnt;
        mkdir(dir.c_str(), 0755);
    }

    // Puts the old file in place, makes trouble, saves and clears the
    // trouble; the save must fail at step with err, harmlessly, or, if
    // may_save, succeed completely. The next save must work either way.
    // True when the save failed.
    bool save_through(const std::function<void()> &trouble,
                      const std::function<void()> &clear, const char *step,
                      int err, bool may_save = false) {
        kuvtest::write_file(dir + kName, old_bytes);
        trouble();
        int rc = save_settings_file(dir, kName, new_bytes);
        std::string msg = save_settings_error();
        rig::Look l = rig::look(dir, kName);
        clear();
        if (rc == 0 && may_save) {
            EXPECT_EQ(l.bytes, new_bytes);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(l.bytes, old_bytes);
            // The settings file, not the temporary one that is gone.
            EXPECT_NE(msg.find(dir + kName + ": "), std::string::npos) << msg;
            EXPECT_NE(msg.find(std::string(": ") + step + ": "),
                      std::string::npos)
                << msg;
            EXPECT_NE(msg.find(strerror(err)), std::string::npos) << msg;
        }
        EXPECT_TRUE(l.others.empty()) << l.others.size() << " left";
        EXPECT_EQ(save_settings_file(dir, kName, new_bytes), 0);
        EXPECT_EQ(kuvtest::read_file(dir + kName), new_bytes);
        return rc != 0;
    }

    // Fills the file system up to free bytes left.
    void leave_free(std::size_t free) {
        struct statvfs sv;
        ASSERT_EQ(statvfs(mnt.c_str(), &sv), 0);
        std::size_t avail = sv.f_bavail * sv.f_frsize;
        if (avail > free) {
            kuvtest::write_file(filler, std::string(avail - free, 'f'));
        }
    }

    kuvtest::TempRoot root{false};
    std::string mnt = root / "mnt", dir = mnt + "/conf/",
                filler = mnt + "/filler";
    rig::MountGuard guard;
    std::string old_bytes = rig::content('o', 8000);
    std::string new_bytes = rig::content('n', 20000);
};

TEST_F(Refused, EveryAmountOfFreeSpace) {
    int failed = 0, saved = 0;
    for (std::size_t free = 0; free <= new_bytes.size() + 4096; free += 512) {
        SCOPED_TRACE(free);
        bool f = save_through([&] { leave_free(free); },
                              [&] { unlink(filler.c_str()); }, "write", ENOSPC,
                              free >= new_bytes.size());
        (f ? failed : saved)++;
    }
    printf("free space swept: %d saves refused, %d done\n", failed, saved);
    EXPECT_GT(failed, 30);
    EXPECT_GT(saved, 0);
}

TEST_F(Refused, NoInodeLeft) {
    std::string many = mnt + "/many/";
    save_through(
        [&] {
            mkdir(many.c_str(), 0755);
            for (int i = 0;; ++i) {
                int fd = creat((many + std::to_string(i)).c_str(), 0644);
                if (fd < 0) {
                    ASSERT_EQ(errno, ENOSPC);
                    break;
                }
                close(fd);
            }
        },
        [&] { std::filesystem::remove_all(many); }, "mkstemp", ENOSPC);
}

TEST_F(Refused, ReadOnly) {
    auto remount = [&](unsigned long ro) {
        ASSERT_EQ(
            mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | ro, nullptr), 0)
            << strerror(errno);
    };
    save_through([&] { remount(MS_RDONLY); }, [&] { remount(0); }, "mkstemp",
                 EROFS);
}

} // namespace
