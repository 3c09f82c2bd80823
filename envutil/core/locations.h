#pragma once

// Where the settings files live, the search that finds the one in force, the
// small path helpers the readers and writers share, and the path expressions
// ("@HOME", "@LIBDIR", "@ETCDIR", "@VARDIR", "@LANG", "@USR") that settings
// files use to name files independently of the machine.
//
// The directory buffers are process-wide and hold at most 1023 bytes, like
// every path of the utility; every directory name ends in "/". The fixed
// trees follow KUV7_ROOT (common/base/kuv_root.h), and so does the home
// directory taken from the user database.

#include <cstddef>
#include <string>
#include <string_view>

namespace kuv::env {

// Room of every path and text buffer of the utility, terminator included.
inline constexpr std::size_t kPathBufSize = 1024;

// The language directory of every system path; fixed, never from the locale.
inline constexpr const char *kLangDir = "ja_JP";

// 1 in system mode (the program was started as kuvsysenv_client).
extern int system_flg;

extern std::string deflib_path;  // <lib tree>/ja_JP/
extern std::string defetc_path;  // <etc tree>/ja_JP/
extern std::string libdir_path;  // <lib tree>/
extern std::string etcdir_path;  // <etc tree>/
extern std::string homedir_path; // <home>/.Kuv7/
extern std::string home_path;    // <home>, no trailing "/"
extern std::string user_dir;     // the login name, despite the name

// Kind numbers of the settings search.
enum RcKind : int {
    kRcOrbimrc = 3,  // language-independent directories
    kRcFeprc = 5,    // language directories
    kRcFepkey = 6,   // language directories; user/etc test the name up to "."
    kRcMode = 7,     // "rk/" below each directory
    kRcKanamap = 10, // "rk/" below each directory
    kRcKuvenvrc = 14 // language directories
};

// Result codes of get_user_id.
inline constexpr int kUserIsRoot = 0;
inline constexpr int kUserNotRoot = 100;

// Fills homedir_path, home_path and user_dir from the user database entry of
// the real user id and returns kUserIsRoot when the login name is exactly
// "root", else kUserNotRoot. Without an entry the program cannot run: one
// line on standard error and exit status 1.
int get_user_id();

// The part of get_user_id after the lookup: sets the three user buffers from
// a login name and a home directory (as the program sees it, already under
// KUV7_ROOT) and returns the result code. The test is by name, not by user
// id 0.
int set_user_dirs(std::string_view login, std::string_view home);

// Sets deflib_path, defetc_path, libdir_path and etcdir_path from the fixed
// trees.
void set_default_dirs();

// The directory buffer in which name of the given kind is in force (one of
// homedir_path, defetc_path, etcdir_path, deflib_path, libdir_path; the
// buffer itself, not a copy), or nullptr. For kinds 7 and 10 it is the
// parent of the "rk/" directory that holds the file.
const std::string *cl_search_rc_file(std::string_view name, int kind);

// The same without the user directory: in system mode the configuration
// directory (whole name) and then the library directory, in user mode only
// the library directory.
const std::string *cl_search_rc_file_not_savedir(std::string_view name,
                                                 int kind);

// 0 when dir + name exists, -1 otherwise. The joined path is cut to 255
// bytes, as the settings files have always been looked up.
int exist_file(std::string_view dir, std::string_view name);

// Splits path at its last "/": dir keeps the "/" (at most dir_size - 1
// bytes of the path are looked at), name is what follows (cut to
// name_size - 1). -1 when the path is empty or the looked-at part holds no
// "/"; both outputs are cleared first.
int get_file_path_name(std::string_view path, std::string &dir,
                       std::size_t dir_size, std::string &name,
                       std::size_t name_size);

// Makes every missing directory on the way to the file path (never the last
// component), each with mode 0775 whatever the umask. 0, or -1 at the first
// directory that cannot be made or whose path is longer than 1023 bytes.
int env_mkdir(std::string_view path);

// Turns a path expression into a path in place; size is the room of the
// buffer the text must fit (terminator included). 0, or -1 with the text in
// an unspecified state.
int expand_expr(std::string &buf, std::size_t size = kPathBufSize);
int expand_expr(char *buf, std::size_t size);

// The inverse for paths under the etc tree, the lib tree or the home
// directory; other paths give -1. "@VARDIR" is never produced.
int normalize_expr(std::string &buf, std::size_t size = kPathBufSize);
int normalize_expr(char *buf, std::size_t size);

} // namespace kuv::env
