// A saver killed at any moment leaves the old file or the new one byte for
// byte, never an empty one, at most one temporary file per kill, and a
// directory in which the next save works.
#include <stdio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/reliability/rig.h"
#include "tests/support/kuvtest.h"

namespace {

const std::string kName = "kuvenvrc";

// Kills savers of one mode in dir and checks what each kill left.
class Campaign {
public:
    Campaign(const std::string &dir, const std::string &scratch,
             const std::string &mode)
        : dir_(dir), mode_(mode) {
        for (int i = 0; i < 2; ++i) {
            bytes_[i] = rig::content("on"[i], 6000 + 3000 * i);
            files_[i] = scratch + "/content" + std::to_string(i);
            kuvtest::write_file(files_[i], bytes_[i]);
        }
        kuvtest::write_file(dir_ + kName, bytes_[0]);
        chmod((dir_ + kName).c_str(), 0644);
    }

    // reps kills at each step the saver reaches.
    void at_steps(int reps) {
        for (int s = 0; s < kSteps; ++s) {
            for (int r = 0; r < reps; ++r) {
                int other = 1 - cur_;
                rig::Saver sv = rig::start_saver(
                    {"--stop", std::string(kStepNames[s]), "--mode", mode_,
                     dir_, kName, files_[other]});
                if (!rig::stopped(sv)) {
                    // The broken savers have no rename.
                    int rc = rig::finish(sv);
                    EXPECT_NE(mode_, "real")
                        << "ended with " << rc << " before " << kStepNames[s];
                    next_save();
                    continue;
                }
                rig::kill_saver(sv);
                std::string why = check(cur_, other);
                // Before the rename the old file must stand, after it the
                // new one.
                bool renamed = s >= kRenamed;
                if (why.empty() && mode_ == "real" &&
                    last_.bytes != bytes_[renamed ? other : cur_]) {
                    why = renamed ? "old after the rename" : "new too early";
                }
                note(why, kStepNames[s]);
                next_save();
            }
        }
    }

    // Kills a saver that saves the two contents in turn, after a random
    // delay once its first save is done.
    void at_random(int count, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> delay_us(0, 2000);
        for (int k = 0; k < count; ++k) {
            rig::Saver sv =
                rig::start_saver({"--loop", "--mode", mode_, dir_, kName,
                                  files_[1 - cur_], files_[cur_]});
            if (!rig::ready(sv)) {
                note("loop saver failed: " + std::to_string(rig::finish(sv)),
                     "random");
                continue;
            }
            usleep(static_cast<useconds_t>(delay_us(rng)));
            rig::kill_saver(sv);
            note(check(0, 1), "random");
            next_save();
        }
    }

    int kills = 0, faults = 0, temps_left = 0;
    std::string first_fault;

private:
    std::string check(int old_i, int new_i) {
        ++kills;
        last_ = rig::look(dir_, kName);
        std::string why =
            rig::fault(last_, bytes_[old_i], bytes_[new_i], temps_ + 1);
        if (last_.others.size() > temps_) {
            ++temps_left;
        }
        temps_ = last_.others.size();
        return why;
    }

    void note(const std::string &why, std::string_view where) {
        if (!why.empty() && faults++ == 0) {
            first_fault = std::string(where) + ": " + why;
        }
    }

    // A save with nothing in its way works among what the kill left.
    void next_save() {
        int next = rig::look(dir_, kName).bytes == bytes_[0] ? 1 : 0;
        rig::Saver sv = rig::start_saver({dir_, kName, files_[next]});
        int rc = rig::finish(sv);
        rig::Look l = rig::look(dir_, kName);
        std::string why = rig::fault(l, bytes_[next], bytes_[next], temps_);
        if (rc != 0 || !why.empty()) {
            note("save after the kill: exit " + std::to_string(rc) + ", " + why,
                 "next");
        }
        temps_ = l.others.size();
        cur_ = next;
    }

    std::string dir_, mode_;
    std::string bytes_[2], files_[2];
    int cur_ = 0;
    std::size_t temps_ = 0;
    rig::Look last_;
};

void report(const char *where, const Campaign &c) {
    printf("%s: %d kills, %d faults, %d left a temporary file\n", where,
           c.kills, c.faults, c.temps_left);
}

// A fresh tmpfs, or where it cannot be mounted, a directory in $TMPDIR.
struct Scratch {
    Scratch() {
        std::string mnt = root / "mnt";
        mkdir(mnt.c_str(), 0755);
        std::string why = rig::mount_tmpfs(mnt, "size=16m");
        if (why.empty()) {
            guard.dir = mnt;
        } else {
            printf("on %s: %s\n", root.path().c_str(), why.c_str());
        }
        dir = mnt + "/conf/";
        mkdir(dir.c_str(), 0755);
    }
    kuvtest::TempRoot root{false};
    rig::MountGuard guard;
    std::string dir;
};

TEST(KillDuringSave, TmpfsOrTmpdir) {
    Scratch s;
    Campaign c(s.dir, s.root.path(), "real");
    c.at_steps(10);
    c.at_random(1000, 1);
    report("tmpfs", c);
    EXPECT_EQ(c.faults, 0) << c.first_fault;
    // Random kills that never land inside a save test nothing.
    EXPECT_GT(c.temps_left, 30);
}

TEST(KillDuringSave, Ext4) {
    kuvtest::TempRoot root(false);
    std::string img = root / "fs.img", mnt = root / "mnt";
    mkdir(mnt.c_str(), 0755);
    std::string why = rig::make_ext4(img);
    if (why.empty()) {
        why = rig::mount_ext4(img, mnt);
    }
    if (!why.empty()) {
        GTEST_SKIP() << "no loop-mounted ext4: " << why;
    }
    rig::MountGuard guard{mnt};
    std::string dir = mnt + "/conf/";
    mkdir(dir.c_str(), 0755);
    Campaign c(dir, root.path(), "real");
    c.at_steps(10);
    c.at_random(1000, 2);
    report("ext4", c);
    EXPECT_EQ(c.faults, 0) << c.first_fault;
    EXPECT_GT(c.temps_left, 30);
}

TEST(KillDuringSave, WritingInPlaceIsCaught) {
    Scratch s;
    Campaign c(s.dir, s.root.path(), "trunc");
    c.at_steps(1);
    c.at_random(100, 3);
    report("in place", c);
    EXPECT_GT(c.faults, 0);
}

} // namespace
