#include "envutil/files/atomic_save.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

namespace {

int open_dir_real(const char *path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

const SaveSysCalls kReal = {::mkstemp, ::fchmod, ::write,      ::fsync,
                            ::close,   ::rename, open_dir_real};

std::string last_error;

int fail(const std::string &path, const char *step, int err) {
    last_error = path + ": " + step + ": " + euc_strerror(err);
    return -1;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// The file a settings path names: the path itself, or where its symlinks
// lead (a dangling one names the file it would make). False with errno set
// when a link cannot be read or they go round.
bool follow_links(const std::string &path, std::string &file) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            file = std::move(p);
            return true;
        }
        char to[4096];
        ssize_t n = readlink(p.c_str(), to, sizeof to);
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) == sizeof to) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(to, static_cast<std::size_t>(n));
        p = link[0] == '/' ? link : p.substr(0, p.rfind('/') + 1) + link;
    }
    errno = ELOOP;
    return false;
}

bool write_all(int fd, std::string_view bytes, int &err) {
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = save_syscalls.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return false;
        }
        if (n == 0) {
            err = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a temporary file from dir + pattern and writes bytes into it,
// synced and closed; with owner, it gets that file's owner where we may.
// The failed step, with err set, or nullptr; the temporary file is gone
// again after a failure.
const char *write_new_file(const std::string &dir, const char *pattern,
                           mode_t mode, const struct stat *owner,
                           std::string_view bytes, std::string &tmp, int &err) {
    tmp = dir + pattern;
    int fd = save_syscalls.mkstemp(tmp.data());
    if (fd < 0) {
        err = errno;
        return "mkstemp";
    }
    // Root editing someone's file leaves it theirs; where we may not, it is
    // ours, as a new file would be. The owner first, since a change of
    // owner clears the set-id bits.
    if (owner != nullptr &&
        (owner->st_uid != geteuid() || owner->st_gid != getegid()) &&
        fchown(fd, owner->st_uid, owner->st_gid) != 0) {
        errno = 0;
    }
    const char *step = nullptr;
    if (save_syscalls.fchmod(fd, mode) != 0) {
        err = errno;
        step = "chmod";
    } else if (!write_all(fd, bytes, err)) {
        step = "write";
    } else if (save_syscalls.fsync(fd) != 0) {
        err = errno;
        step = "fsync";
    }
    // A failed close can mean lost data (NFS, quotas): it counts like a
    // failed write.
    if (save_syscalls.close(fd) != 0 && step == nullptr) {
        err = errno;
        step = "close";
    }
    if (step != nullptr) {
        unlink(tmp.c_str());
    }
    return step;
}

} // namespace

SaveSysCalls save_syscalls = kReal;

const SaveSysCalls &real_save_syscalls() {
    return kReal;
}

const std::string &save_settings_error() {
    return last_error;
}

void clear_save_settings_error() {
    last_error.clear();
}

int save_settings_file(const std::string &dir, const std::string &name,
                       std::string_view bytes, const char *pattern) {
    clear_save_settings_error();
    std::string target = dir + name;
    if (target.size() > kPathBufSize - 1) {
        return fail(target, "path", ENAMETOOLONG);
    }
    // Through a symlink (a dotfile manager's) the file it leads to is
    // replaced, in its own directory, so that the link stays. A hard link
    // still breaks, as with every replacement by rename.
    std::string file;
    if (!follow_links(target, file)) {
        return fail(target, "symlink", errno);
    }
    std::string fdir =
        file == target ? dir : file.substr(0, file.rfind('/') + 1);
    std::string who = file == target ? target : target + " -> " + file;
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return fail(who, "not a regular file",
                    S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (!exists && env_mkdir(file) != 0) {
        return fail(who, "mkdir", errno);
    }
    // The file keeps what the user gave it: its permissions and owner.
    std::string tmp;
    int err = 0;
    const char *step = write_new_file(
        fdir, pattern, exists ? st.st_mode & 07777 : new_file_mode(),
        exists ? &st : nullptr, bytes, tmp, err);
    if (step != nullptr) {
        return fail(who, step, err);
    }
    if (env_mkdir(file) != 0) {
        err = errno;
        step = "mkdir";
    }
    if (step == nullptr &&
        save_syscalls.rename(tmp.c_str(), file.c_str()) != 0) {
        err = errno;
        step = "rename";
    }
    if (step != nullptr) {
        // The user knows the settings file, not the temporary one, which
        // is gone by now.
        unlink(tmp.c_str());
        return fail(who, step, err);
    }
    // Without this the rename may not survive a power cut, although the
    // save was reported.
    // The new file is in place then, but not known to be on disk.
    int dfd = save_syscalls.open_dir(fdir.c_str());
    if (dfd < 0) {
        return fail(who, "open directory (file replaced)", errno);
    }
    if (save_syscalls.fsync(dfd) != 0) {
        err = errno;
        save_syscalls.close(dfd);
        return fail(who, "fsync directory (file replaced)", err);
    }
    save_syscalls.close(dfd);
    return 0;
}

bool read_merge_source(const std::string &current, const char *name, int kind,
                       std::string &out) {
    clear_save_settings_error();
    std::string path = current;
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        const std::string *found = cl_search_rc_file(name, kind);
        if (found == nullptr) {
            return true;
        }
        bool rk = kind == kRcMode || kind == kRcKanamap;
        path = *found + (rk ? "rk/" : "") + name;
    }
    // A file that is there but cannot be read would be replaced by one
    // without its lines; refuse instead, as for a read cut short. A
    // directory is no source at all.
    ReadResult got = read_whole_file(path, out);
    if (got == ReadResult::ok || got == ReadResult::directory) {
        return true;
    }
    last_error = path + ": read: " + read_failure_text(got, errno);
    return false;
}

int write_temp_file(const std::string &dir, const char *pattern,
                    std::string_view bytes, std::string &path) {
    std::string tmp = dir + pattern;
    if (tmp.size() > kPathBufSize - 1) {
        return fail(tmp, "path", ENAMETOOLONG);
    }
    if (env_mkdir(tmp) != 0) {
        return fail(tmp, "mkdir", errno);
    }
    int err = 0;
    if (const char *step =
            write_new_file(dir, pattern, 0644, nullptr, bytes, tmp, err)) {
        return fail(dir + pattern, step, err);
    }
    path = std::move(tmp);
    return 0;
}

} // namespace kuv::env
