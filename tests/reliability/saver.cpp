// Saves a settings file the way kuvenvutil does, for tests that kill it or
// cut the power under it at a chosen moment.
//
//   kuv_saver [--stop STEP] [--mode MODE] [--loop] DIR NAME FILE [FILE2]
//
// Saves the bytes of FILE as DIR NAME. With --stop, raises SIGSTOP when the
// save reaches STEP, so that the caller can kill it there (see kSteps). With
// --loop, saves FILE and FILE2 in turn until killed, writing one byte to
// stdout after the first save. MODE picks a broken saver whose faults the
// tests must see: "trunc" writes the target in place, "nofsync" skips the
// sync of the file, "nodirsync" that of the directory.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "envutil/files/atomic_save.h"
#include "tests/reliability/steps.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

int stop_at = -1;
std::string mode = "real";
int tmp_fd = -1;
std::size_t to_write, written;

void reached(Step s) {
    if (stop_at == s) {
        raise(SIGSTOP);
    }
}

int on_mkstemp(char *tmpl) {
    tmp_fd = mkstemp(tmpl);
    reached(kCreated);
    return tmp_fd;
}

int on_fchmod(int fd, mode_t m) {
    int rc = fchmod(fd, m);
    reached(kChmod);
    return rc;
}

// The first write takes only half, so that a kill can land between writes.
ssize_t on_write(int fd, const void *buf, size_t n) {
    size_t part = written == 0 && n > 1 ? n / 2 : n;
    ssize_t rc = write(fd, buf, part);
    if (rc > 0) {
        bool first = written == 0;
        written += static_cast<std::size_t>(rc);
        if (first) {
            reached(kPartial);
        }
        if (written == to_write) {
            reached(kWritten);
        }
    }
    return rc;
}

int on_fsync(int fd) {
    bool file = fd == tmp_fd;
    int rc = 0;
    if (!(file ? mode == "nofsync" : mode == "nodirsync")) {
        rc = fsync(fd);
    }
    reached(file ? kSynced : kDirSynced);
    return rc;
}

int on_close(int fd) {
    int rc = close(fd);
    if (fd == tmp_fd) {
        tmp_fd = -1;
        reached(kClosed);
    }
    return rc;
}

int on_rename(const char *from, const char *to) {
    int rc = rename(from, to);
    reached(kRenamed);
    return rc;
}

int open_dir(const char *path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The saver that atomic replacement exists to avoid.
int save_in_place(const std::string &path, std::string_view bytes) {
    tmp_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    reached(kCreated);
    if (tmp_fd < 0) {
        return -1;
    }
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = on_write(tmp_fd, p, left);
        if (n <= 0) {
            return -1;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    int fd = tmp_fd;
    return on_fsync(fd) == 0 && on_close(fd) == 0 ? 0 : -1;
}

int save(const std::string &dir, const std::string &name,
         std::string_view bytes) {
    to_write = bytes.size();
    written = 0;
    int rc = mode == "trunc" ? save_in_place(dir + name, bytes)
                             : save_settings_file(dir, name, bytes);
    if (rc != 0) {
        fprintf(stderr, "kuv_saver: %s\n", save_settings_error().c_str());
        return rc;
    }
    reached(kReturned);
    return 0;
}

int usage() {
    fprintf(stderr, "usage: kuv_saver [--stop STEP] [--mode "
                    "real|trunc|nofsync|nodirsync] [--loop] DIR NAME FILE "
                    "[FILE2]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool loop = false;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string opt = argv[i];
        if (opt == "--loop") {
            loop = true;
        } else if (opt == "--stop" && i + 1 < argc) {
            stop_at = step_by_name(argv[++i]);
            if (stop_at < 0) {
                return usage();
            }
        } else if (opt == "--mode" && i + 1 < argc) {
            mode = argv[++i];
        } else {
            return usage();
        }
    }
    if (argc - i < 3 || (loop && argc - i < 4)) {
        return usage();
    }
    std::string dir = argv[i], name = argv[i + 1];
    std::string bytes[2] = {kuvtest::read_file(argv[i + 2]),
                            loop ? kuvtest::read_file(argv[i + 3]) : ""};
    save_syscalls = {on_mkstemp, on_fchmod, on_write, on_fsync,
                     on_close,   on_rename, open_dir};
    if (!loop) {
        return save(dir, name, bytes[0]) == 0 ? 0 : 1;
    }
    for (int n = 0;; ++n) {
        if (save(dir, name, bytes[n % 2]) != 0) {
            return 1;
        }
        if (n == 0 && write(1, "r", 1) != 1) {
            return 1;
        }
    }
}
