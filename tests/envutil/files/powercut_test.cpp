// A power cut at any step of a save leaves the old or the new file, never an
// empty or torn one, and after a save that reported success, the new one.
// The cut is the ext4 shutdown ioctl without a log flush on a loop-mounted
// image (strict data ordering: noauto_da_alloc); it needs root and loop
// devices, and is skipped without them.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <gtest/gtest.h>

#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "envutil/files/atomicsave.h"
#include "tests/support/kuvtest.h"

namespace {

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
constexpr __u32 kNoLogFlush = 2;

// Where the saver stops for the cut.
enum Point { kWritten, kFileSynced, kClosed, kRenamed, kSaved, kPoints };
int stop_at;
int fsyncs;

void stop_if(Point p) {
    if (stop_at == p) {
        raise(SIGSTOP);
    }
}

bool run(const std::string &cmd) {
    return system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kOld(3000, 'o');
const std::string kNew(5000, 'n');

// One cut at point; returns what the target holds afterwards, or "?" when
// the machinery failed.
std::string cut_at(const std::string &img, const std::string &mnt, int point) {
    std::string opts = "-o loop,noauto_da_alloc,commit=1 ";
    if (!run("mount " + opts + img + " " + mnt)) {
        return "?";
    }
    std::string dir = mnt + "/";
    kuvtest::write_file(dir + "kuvenvrc", kOld);
    sync();
    pid_t saver = fork();
    if (saver == 0) {
        stop_at = point;
        save_syscalls.fsync = [](int fd) {
            if (fsyncs++ == 0) {
                stop_if(kWritten);
                int rc = fsync(fd);
                stop_if(kFileSynced);
                return rc;
            }
            return fsync(fd);
        };
        save_syscalls.close = [](int fd) {
            int rc = close(fd);
            if (fsyncs == 1) {
                stop_if(kClosed);
            }
            return rc;
        };
        save_syscalls.rename = [](const char *a, const char *b) {
            int rc = rename(a, b);
            stop_if(kRenamed);
            return rc;
        };
        int rc = save_settings_file(dir, "kuvenvrc", kNew);
        stop_if(kSaved);
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(saver, &status, WUNTRACED);
    // Let the journal commit what was synced, then cut.
    usleep(1500 * 1000);
    int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
    __u32 flags = kNoLogFlush;
    bool cut = fd >= 0 && ioctl(fd, EXT4_IOC_SHUTDOWN, &flags) == 0;
    if (fd >= 0) {
        close(fd);
    }
    kill(saver, SIGKILL);
    waitpid(saver, &status, 0);
    run("umount " + mnt);
    if (!cut || !run("mount " + opts + img + " " + mnt)) {
        return "?";
    }
    std::string got = kuvtest::file_exists(dir + "kuvenvrc")
                          ? kuvtest::read_file(dir + "kuvenvrc")
                          : "(missing)";
    run("umount " + mnt);
    return got;
}

TEST(PowerCut, OldOrNewAndNewAfterSuccess) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    kuvtest::TempRoot root(false);
    std::string img = root / "fs.img";
    std::string mnt = root / "mnt";
    mkdir(mnt.c_str(), 0755);
    if (!run("truncate -s 32M " + img) || !run("mkfs.ext4 -q -F " + img)) {
        GTEST_SKIP() << "no mkfs.ext4";
    }
    // A mount namespace of its own: nothing stays mounted whatever happens.
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        int failures = 0;
        for (int p = 0; p < kPoints; ++p) {
            std::string got = cut_at(img, mnt, p);
            if (got == "?") {
                _exit(77);
            }
            bool ok = p == kSaved ? got == kNew : got == kOld || got == kNew;
            if (!ok) {
                fprintf(stderr, "cut at step %d: %zu bytes\n", p, got.size());
                ++failures;
            }
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no loop mount or shutdown ioctl here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
