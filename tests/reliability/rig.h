#pragma once

// What the kill, power-cut and full-disk tests share: mounts that vanish with
// the test process, the kuv_saver driver, and the look of a settings
// directory after something went wrong.

#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/reliability/steps.h"

namespace rig {

// Moves this process into a mount namespace of its own, once, so that
// whatever it mounts goes away when it exits. "" or why it cannot.
std::string private_mounts();

// "" or why not.
std::string mount_tmpfs(const std::string &dir, const std::string &opts);
std::string make_ext4(const std::string &image);
// ext4 options that let no rename stand in for a missing sync.
std::string mount_ext4(const std::string &image, const std::string &dir);
std::string unmount(const std::string &dir);

// Unmounts dir, if set, at the end of the scope.
struct MountGuard {
    std::string dir;
    ~MountGuard();
};

// A running kuv_saver with its stdout on a pipe.
struct Saver {
    pid_t pid = -1;
    int out = -1;
};
Saver start_saver(const std::vector<std::string> &args);
// Waits until it stops at its step; false when it ended instead.
bool stopped(const Saver &s);
// Waits for its exit; its status as exit code, or -1 when it did not exit.
int finish(Saver &s);
void kill_saver(Saver &s);
// The first save of a --loop saver is done.
bool ready(const Saver &s);

// A directory as a crash left it.
struct Look {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;
    std::vector<std::string> others; // every other name in the directory
};
Look look(const std::string &dir, const std::string &name);

// The names save_settings_file gives its temporary files.
bool is_temp_name(const std::string &name);

// "" when the target is byte for byte one of the two contents with the mode
// of a settings file, and the other names are at most max_temps temporary
// files; otherwise what is wrong.
std::string fault(const Look &l, const std::string &old_bytes,
                  const std::string &new_bytes, std::size_t max_temps);

// Lines of a settings file, size bytes in all, each naming tag and its
// number, so that no two contents or pieces of them look alike.
std::string content(char tag, std::size_t size);

} // namespace rig
