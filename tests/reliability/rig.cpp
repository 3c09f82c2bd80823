/*
 * Sets up the ground for a crash test, drives the saver child through it, and judges what is left
 * on disk. The set-up functions return an empty string on success and the reason as text
 * otherwise, so a test can print why it cannot run. A Saver from start_saver carries the child's
 * pid and the read end of its pipe to stopped or ready, and ends in finish or kill_saver, which
 * reap the child and reset the Saver. After that, look takes a snapshot of the directory and fault
 * judges the snapshot alone, without going back to the disk.
 */
#include "tests/reliability/rig.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/kuvtest.h"

namespace rig {

namespace {

std::string run(const std::string &cmd) {
    int rc = system((cmd + " >/dev/null 2>&1").c_str());
    return rc == 0 ? "" : "'" + cmd + "' failed";
}

} // namespace

std::string private_mounts() {
    // The lambda runs on the first call only; later calls get the same stored answer, a failure
    // included.
    static std::string why = [] {
        if (unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace: ") + strerror(errno);
        }
        // A new namespace can still pass mounts on to the one it was copied from. Making the whole
        // tree private stops that, and MS_REC takes in the mounts below the root.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("cannot make mounts private: ") +
                   strerror(errno);
        }
        return std::string();
    }();
    return why;
}

std::string mount_tmpfs(const std::string &dir, const std::string &opts) {
    std::string why = private_mounts();
    if (!why.empty()) {
        return why;
    }
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
        return "cannot mount tmpfs: " + std::string(strerror(errno));
    }
    return "";
}

std::string make_ext4(const std::string &image) {
    std::string why = run("truncate -s 32M " + image);
    return why.empty() ? run("mkfs.ext4 -q -F " + image) : why;
}

std::string mount_ext4(const std::string &image, const std::string &dir) {
    std::string why = private_mounts();
    if (!why.empty()) {
        return why;
    }
    // The mount command sets up the loop device for the image, which the bare system call would
    // not do.
    return run("mount -t ext4 -o loop,noauto_da_alloc,commit=1 " + image + " " +
               dir);
}

std::string unmount(const std::string &dir) {
    return umount(dir.c_str()) == 0
               ? ""
               : "cannot unmount " + dir + ": " + strerror(errno);
}

MountGuard::~MountGuard() {
    if (!dir.empty()) {
        // A lazy unmount succeeds even while something still holds a file open below dir.
        umount2(dir.c_str(), MNT_DETACH);
    }
}

Saver start_saver(const std::vector<std::string> &args) {
    int p[2];
    if (pipe(p) != 0) {
        return {};
    }
    std::string prog = KUV_SAVER;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
        std::vector<char *> argv = {prog.data()};
        for (const auto &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        // _exit leaves alone the stdio buffers and exit handlers copied from the parent by fork.
        _exit(127);
    }
    // While the parent held the write end, ready could never see end of file from a dead child.
    close(p[1]);
    return {pid, p[0]};
}

bool stopped(const Saver &s) {
    int status = 0;
    // If the child ended instead of stopping, this call has already reaped it, and a later finish
    // returns -1.
    return waitpid(s.pid, &status, WUNTRACED) == s.pid && WIFSTOPPED(status);
}

int finish(Saver &s) {
    int status = 0;
    pid_t got = waitpid(s.pid, &status, 0);
    close(s.out);
    s = {};
    return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void kill_saver(Saver &s) {
    // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
    kill(s.pid, SIGKILL);
    finish(s);
}

bool ready(const Saver &s) {
    char c;
    return read(s.out, &c, 1) == 1;
}

Look look(const std::string &dir, const std::string &name) {
    Look l;
    struct stat st;
    // Plain joining, so dir must end in a slash.
    std::string path = dir + name;
    if (lstat(path.c_str(), &st) == 0) {
        l.exists = true;
        l.mode = st.st_mode;
        l.bytes = kuvtest::read_file(path);
    }
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename() != name) {
            l.others.push_back(e.path().filename());
        }
    }
    return l;
}

bool is_temp_name(const std::string &name) {
    // Three letters plus six characters: "tmpA1b2C3" passes, "tmpA1b2C" does not.
    if (name.size() != 9 || name.compare(0, 3, "tmp") != 0) {
        return false;
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

std::string fault(const Look &l, const std::string &old_bytes,
                  const std::string &new_bytes, std::size_t max_temps) {
    if (!l.exists) {
        return "target missing";
    }
    if (l.bytes.empty()) {
        return "target empty";
    }
    if (l.bytes != old_bytes && l.bytes != new_bytes) {
        return "target torn (" + std::to_string(l.bytes.size()) + " bytes)";
    }
    if (!S_ISREG(l.mode) || (l.mode & 07777) != 0644) {
        return "target mode " + std::to_string(l.mode);
    }
    for (const auto &n : l.others) {
        if (!is_temp_name(n)) {
            return "stray file " + n;
        }
    }
    if (l.others.size() > max_temps) {
        return std::to_string(l.others.size()) + " temporary files";
    }
    return "";
}

std::string content(char tag, std::size_t size) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) {
        s += tag;
        s += " line " + std::to_string(i) + "\n";
    }
    s.resize(size);
    s.back() = '\n';
    return s;
}

} // namespace rig
