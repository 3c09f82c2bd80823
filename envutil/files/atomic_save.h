#pragma once

// Replacing a settings file so that a failure or a crash at any moment leaves
// either the old file or the complete new one: the new bytes go into a
// temporary file in the target's directory, which is synced, closed and
// renamed over the target, and the directory is synced after the rename.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace kuv::env {

// Writes bytes as dir + name (dir ends in "/"), making the missing
// directories first. An existing file keeps its mode (and, where the system
// lets us, its owner); a new one gets the mode the umask leaves of 0644. A
// symlink stays: the file it leads to is replaced, in that file's
// directory; a hard link breaks. Anything but a regular file is refused. 0
// on success; -1 when any step failed, with the temporary file removed and
// an existing target as it was, except when only the sync of the directory
// after the rename failed (the new file is in place but not known to be on
// disk). The temporary file is made from the file's directory + pattern,
// whose last six characters are "XXXXXX".
int save_settings_file(const std::string &dir, const std::string &name,
                       std::string_view bytes,
                       const char *pattern = "tmpXXXXXX");

// Writes bytes into a new file made from dir + pattern (mode 0644, synced,
// directories made first) and leaves it there for the caller, its path in
// path. 0, or -1 with nothing left behind.
int write_temp_file(const std::string &dir, const char *pattern,
                    std::string_view bytes, std::string &path);

// The bytes a save merges its settings into: the file last opened while it
// still exists, else the one the search finds for name. False when that file
// exists but could not be opened or read to its end, since merging from none
// or part of it would drop its lines; true and nothing when there is none.
// The romaji kinds find their file in the rk/ directory of the one found.
bool read_merge_source(const std::string &current, const char *name, int kind,
                       std::string &out);

// What the last failed save could not do, in EUC-JP: the path, the step and
// the system's text for the error; empty after a save that did not fail.
const std::string &save_settings_error();
// Forgets it, so that a failure that says nothing shows no stale reason.
void clear_save_settings_error();

// The system calls of a save, so that tests can make any of them fail.
struct SaveSysCalls {
    int (*mkstemp)(char *tmpl);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*write)(int fd, const void *buf, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*open_dir)(const char *path);
};
extern SaveSysCalls save_syscalls;
const SaveSysCalls &real_save_syscalls();

} // namespace kuv::env
