// Every state a crash could leave on disk after each call of a real save,
// by the rules a file system may follow: data not yet synced may be missing
// or cut short, directory changes not yet synced may be missing, each on its
// own. In each, the target must be the old file or the new one, and after a
// save that returned success, the new one. Needs no root, unlike the power
// cuts, and calibrated by the same two broken savers.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "envutil/files/atomic_save.h"
#include "tests/reliability/rig.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

const std::string kName = "kuvenvrc";

// What the save did to the disk, in order.
struct Op {
    enum Kind { kCreate, kWrite, kSync, kRename, kDirSync, kDone } kind;
    std::string from, to;
    std::size_t len = 0; // bytes in the temporary file after a write
};

std::vector<Op> trace;
std::map<int, std::string> fd_name;
std::size_t written;
bool skip_file_sync, skip_dir_sync;

std::string base(const char *path) {
    std::string p = path;
    return p.substr(p.rfind('/') + 1);
}

const SaveSysCalls kRecording = {
    [](char *t) {
        int fd = mkstemp(t);
        fd_name[fd] = base(t);
        trace.push_back({Op::kCreate, "", base(t)});
        return fd;
    },
    [](int fd, mode_t m) { return fchmod(fd, m); },
    // Several writes, so that a crash can keep some of them.
    [](int fd, const void *b, size_t n) {
        ssize_t rc = write(fd, b, std::min<size_t>(n, 4096));
        if (rc > 0) {
            written += static_cast<std::size_t>(rc);
            trace.push_back({Op::kWrite, "", fd_name[fd], written});
        }
        return rc;
    },
    [](int fd) {
        bool file = fd_name.count(fd) != 0;
        if (file ? skip_file_sync : skip_dir_sync) {
            return 0;
        }
        trace.push_back({file ? Op::kSync : Op::kDirSync, "", ""});
        return fsync(fd);
    },
    [](int fd) {
        fd_name.erase(fd);
        return close(fd);
    },
    [](const char *a, const char *b) {
        trace.push_back({Op::kRename, base(a), base(b)});
        return rename(a, b);
    },
    [](const char *p) { return open(p, O_RDONLY | O_DIRECTORY); }};

struct Outcome {
    int states = 0, faults = 0;
    std::string first;
};

// Crashes after each prefix of the trace. The directory maps names to
// files: 0 the old one, 1 the temporary one.
Outcome crash_everywhere(bool had_old, const std::string &old_bytes,
                         const std::string &new_bytes) {
    Outcome out;
    for (std::size_t i = 0; i <= trace.size(); ++i) {
        std::map<std::string, int> durable;
        if (had_old) {
            durable[kName] = 0;
        }
        std::vector<const Op *> pending;
        std::vector<std::size_t> ends = {0};
        std::size_t synced = 0, len = 0;
        bool done = false;
        for (std::size_t j = 0; j < i; ++j) {
            const Op &op = trace[j];
            switch (op.kind) {
            case Op::kCreate:
            case Op::kRename:
                pending.push_back(&op);
                break;
            case Op::kWrite:
                // A crash may also cut a write in the middle.
                ends.push_back((len + op.len) / 2);
                ends.push_back(len = op.len);
                break;
            case Op::kSync:
                synced = len;
                break;
            case Op::kDirSync:
                for (const Op *p : pending) {
                    if (p->kind == Op::kCreate) {
                        durable[p->to] = 1;
                    } else {
                        durable.erase(p->from);
                        durable[p->to] = 1;
                    }
                }
                pending.clear();
                break;
            case Op::kDone:
                done = true;
                break;
            }
        }
        for (unsigned mask = 0; mask < (1u << pending.size()); ++mask) {
            std::map<std::string, int> names = durable;
            for (std::size_t k = 0; k < pending.size(); ++k) {
                if (mask & (1u << k)) {
                    if (pending[k]->kind == Op::kRename) {
                        names.erase(pending[k]->from);
                    }
                    names[pending[k]->to] = 1;
                }
            }
            for (std::size_t kept :
                 std::set<std::size_t>(ends.begin(), ends.end())) {
                if (kept < synced || kept > len) {
                    continue;
                }
                ++out.states;
                auto t = names.find(kName);
                std::string why;
                if (t == names.end()) {
                    why = had_old || done ? "target missing" : "";
                } else {
                    std::string bytes =
                        t->second == 0 ? old_bytes : new_bytes.substr(0, kept);
                    if (bytes.empty()) {
                        why = "target empty";
                    } else if (bytes != old_bytes && bytes != new_bytes) {
                        why = "target torn";
                    } else if (done && bytes != new_bytes) {
                        why = "old after success";
                    }
                }
                if (!why.empty() && out.faults++ == 0) {
                    out.first = why + " after " + std::to_string(i) + " calls";
                }
            }
        }
    }
    return out;
}

TEST(CrashStates, OldOrNewInEveryState) {
    struct Case {
        const char *what;
        bool had_old, skip_file_sync, skip_dir_sync, broken;
    } cases[] = {
        {"replacing", true, false, false, false},
        {"creating", false, false, false, false},
        {"no sync of the file", true, true, false, true},
        {"no sync of the file, creating", false, true, false, true},
        {"no sync of the directory", true, false, true, true},
    };
    const std::string old_bytes = rig::content('o', 6000);
    const std::string new_bytes = rig::content('n', 9000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kuvtest::TempRoot root(false);
        std::string dir = root.path() + "/";
        if (c.had_old) {
            kuvtest::write_file(dir + kName, old_bytes);
        }
        trace.clear();
        written = 0;
        skip_file_sync = c.skip_file_sync;
        skip_dir_sync = c.skip_dir_sync;
        save_syscalls = kRecording;
        int rc = save_settings_file(dir, kName, new_bytes);
        save_syscalls = real_save_syscalls();
        ASSERT_EQ(rc, 0);
        trace.push_back({Op::kDone, "", ""});
        Outcome o = crash_everywhere(c.had_old, old_bytes, new_bytes);
        printf("%s: %zu calls, %d crash states, %d bad\n", c.what,
               trace.size() - 1, o.states, o.faults);
        if (c.broken) {
            EXPECT_GT(o.faults, 0);
        } else {
            EXPECT_EQ(o.faults, 0) << o.first;
        }
    }
}

} // namespace
