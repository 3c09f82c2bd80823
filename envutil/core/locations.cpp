/*
 * Finds where settings files live and translates between real paths and the "@" expressions stored
 * in those files. get_user_id and set_default_dirs fill the process-wide directory strings; they
 * have to run before any search or translation, because the searches join those strings with a
 * file name and test the result with stat. A search tries the user, configuration and library
 * trees in that order and hands back the address of the matching string. expand_expr and
 * normalize_expr work on the same trees, one turning words into directories and the other
 * directories into words.
 */
#include "envutil/core/locations.h"

#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include "common/base/kuv_root.h"

namespace kuv::env {

int system_flg = 0;

std::string deflib_path;
std::string defetc_path;
std::string libdir_path;
std::string etcdir_path;
std::string homedir_path;
std::string home_path;
std::string user_dir;

namespace {

// Every buffer of the utility holds at most this many bytes of text.
constexpr std::size_t kMaxText = kPathBufSize - 1;

// exist_file joins into a 256-byte buffer.
constexpr std::size_t kExistMax = 255;

// Counts bytes, not characters, so a multibyte character at the limit can be split.
std::string cut(std::string s, std::size_t max = kMaxText) {
    if (s.size() > max) {
        s.resize(max);
    }
    return s;
}

std::string join_rk(const std::string &dir) {
    return cut(dir + "rk/");
}

bool rk_kind(int kind) {
    return kind == kRcMode || kind == kRcKanamap;
}

// Key-style files are named after fepkey (fepkey.atok8, ...); in the user's
// and the configuration directory only the plain fepkey counts.
std::string_view name_for(std::string_view name, int kind, bool cut_at_dot) {
    // With cut_at_dot, "fepkey.atok8" is looked up as "fepkey"; without it, or for another kind,
    // the name stays whole.
    if (kind == kRcFepkey && cut_at_dot) {
        std::size_t dot = name.find('.');
        if (dot != std::string_view::npos) {
            return name.substr(0, dot);
        }
    }
    return name;
}

// name in one tree: orbimrc at its top, the other files in its language
// directory (the romaji ones in its rk/). The directory it is in, or nullptr.
const std::string *search_tree(const std::string &top, const std::string &lang,
                               std::string_view name, int kind) {
    // The result is base even when the file was found in base + "rk/", so a caller opening a
    // romaji file has to add "rk/" itself.
    const std::string &base = kind == kRcOrbimrc ? top : lang;
    std::string dir = rk_kind(kind) ? join_rk(base) : base;
    return exist_file(dir, name) == 0 ? &base : nullptr;
}

const std::string *search_user(std::string_view name, int kind) {
    // The user's directory has no language level, so it serves as both top and language directory.
    return search_tree(homedir_path, homedir_path, name_for(name, kind, true),
                       kind);
}

const std::string *search_etc(std::string_view name, int kind,
                              bool cut_at_dot) {
    return search_tree(etcdir_path, defetc_path,
                       name_for(name, kind, cut_at_dot), kind);
}

const std::string *search_lib(std::string_view name, int kind) {
    // The library tree is searched by the whole name, so "fepkey.atok8" and "fepkey" are different
    // files here.
    return search_tree(libdir_path, deflib_path, name, kind);
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

int set_user_dirs(std::string_view login, std::string_view home) {
    int code = login == "root" ? kUserIsRoot : kUserNotRoot;
    // For the home "/home/ann" this gives "/home/ann/.Kuv7/", while home_path stays "/home/ann"
    // because the expressions add their own "/".
    homedir_path = cut(std::string(home) + "/.Kuv7/");
    home_path = cut(std::string(home));
    user_dir = cut(std::string(login));
    return code;
}

int get_user_id() {
    // getpwuid returns null both for a missing entry and for a failed lookup; only an errno
    // cleared beforehand tells them apart in the message.
    errno = 0;
    const struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr) {
        // Saved before endpwent, which may change errno.
        int err = errno;
        endpwent();
        fprintf(stderr, "%s: no user database entry for user id %u%s%s\n",
                program_invocation_short_name, static_cast<unsigned>(getuid()),
                err != 0 ? ": " : "", err != 0 ? strerror(err) : "");
        exit(1);
    }
    // The strings are copied before endpwent because pw points to storage owned by the user
    // database functions.
    std::string login = pw->pw_name != nullptr ? pw->pw_name : "";
    std::string home = kuv_rooted(pw->pw_dir != nullptr ? pw->pw_dir : "");
    endpwent();
    return set_user_dirs(login, home);
}

void set_default_dirs() {
    std::string lib = kuv_lib_tree();
    std::string etc = kuv_etc_tree();
    deflib_path = cut(lib + "/" + kLangDir + "/");
    defetc_path = cut(etc + "/" + kLangDir + "/");
    libdir_path = cut(lib + "/");
    etcdir_path = cut(etc + "/");
}

const std::string *cl_search_rc_file(std::string_view name, int kind) {
    // System mode skips the user's own files, so a personal setting never hides the shared one.
    if (system_flg == 0) {
        if (const std::string *dir = search_user(name, kind)) {
            return dir;
        }
    }
    if (const std::string *dir = search_etc(name, kind, true)) {
        return dir;
    }
    return search_lib(name, kind);
}

const std::string *cl_search_rc_file_not_savedir(std::string_view name,
                                                 int kind) {
    if (system_flg != 0) {
        // Here the whole name must exist in the configuration directory: a plain "fepkey" there
        // does not answer for "fepkey.atok8", unlike in cl_search_rc_file.
        if (const std::string *dir = search_etc(name, kind, false)) {
            return dir;
        }
    }
    return search_lib(name, kind);
}

int exist_file(std::string_view dir, std::string_view name) {
    std::string path = cut(std::string(dir).append(name), kExistMax);
    struct stat st;
    // Anything stat can reach counts, a directory included; a failure of stat for any reason reads
    // as absent.
    return stat(path.c_str(), &st) == 0 ? 0 : -1;
}

int get_file_path_name(std::string_view path, std::string &dir,
                       std::size_t dir_size, std::string &name,
                       std::size_t name_size) {
    if (path.empty()) {
        return -1;
    }
    dir.clear();
    name.clear();
    if (dir_size == 0) {
        return -1;
    }
    // The path is cut before the last "/" is sought. With dir_size 5, "/a/b/c" is seen as "/a/b"
    // and splits into "/a/" and "b".
    std::string copy(path.substr(0, dir_size - 1));
    std::size_t slash = copy.rfind('/');
    if (slash == std::string::npos) {
        return -1;
    }
    if (name_size > 0) {
        name = copy.substr(slash + 1, name_size - 1);
    }
    copy.resize(slash + 1);
    dir = std::move(copy);
    return 0;
}

int env_mkdir(std::string_view path) {
    // Starting at 1 skips the root "/". For "/a/b/file" the prefixes tried are "/a" and "/a/b"; a
    // path ending in "/" has its last directory made too.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') {
            continue;
        }
        if (i > kMaxText) {
            return -1;
        }
        std::string prefix(path.substr(0, i));
        struct stat st;
        // An existing prefix is left alone, so its mode is not changed.
        if (stat(prefix.c_str(), &st) == 0) {
            continue;
        }
        // The umask would narrow 0775; the directories are shared with the
        // other programs of the product.
        if (mkdir(prefix.c_str(), 0775) != 0 && errno != EEXIST) {
            return -1;
        }
        // Reached also when mkdir reports EEXIST, that is when another process made the directory
        // after the stat above.
        if (chmod(prefix.c_str(), 0775) != 0) {
            return -1;
        }
    }
    return 0;
}

// Works in two stages: a leading "@" word is replaced by a directory, then "@LANG" and "@USR" are
// replaced in what follows. "@LIBDIR/@LANG/rk/x" becomes the library tree followed by
// "/ja_JP/rk/x".
int expand_expr(std::string &buf, std::size_t size) {
    std::string out;
    std::string rest;
    if (buf.empty() || buf[0] != '@') {
        rest = cut(buf);
    } else {
        if (buf.size() >= size) {
            return -1;
        }
        std::size_t slash = buf.find('/');
        std::string word = buf.substr(
            1, slash == std::string::npos ? std::string::npos : slash - 1);
        rest = slash == std::string::npos ? std::string() : buf.substr(slash);
        std::string dir;
        bool known = true;
        // Only the start of the word is compared, so "@HOMEX/f" expands like "@HOME/f". VARDIR
        // shares the library tree.
        if (starts_with(word, "LIBDIR") || starts_with(word, "VARDIR")) {
            dir = kuv_lib_tree();
        } else if (starts_with(word, "ETCDIR")) {
            dir = kuv_etc_tree();
        } else if (starts_with(word, "HOME")) {
            dir = home_path;
        } else {
            known = false;
        }
        if (known) {
            if (rest.size() + dir.size() >= size) {
                return -1;
            }
            out = dir;
        } else {
            // An unknown word is kept as written and is not scanned again, so a leading "@LANG" or
            // "@USR" stays unexpanded.
            out = "@" + word;
        }
    }

    for (std::size_t i = 0; i < rest.size();) {
        std::string_view tail = std::string_view(rest).substr(i);
        if (starts_with(tail, "@LANG")) {
            // "@LANG" and "ja_JP" are both five bytes long, so the unexpanded tail already gives
            // the length after this replacement.
            if (tail.size() + out.size() >= size) {
                return -1;
            }
            out += kLangDir;
            i += 5;
        } else if (starts_with(tail, "@USR")) {
            if (out.size() + user_dir.size() + tail.size() - 4 >= size) {
                return -1;
            }
            out += user_dir;
            i += 4;
        } else {
            // Keeps one byte free for the terminator. Plain text that does not fit is dropped
            // without an error, whereas an expansion that does not fit returns -1.
            if (out.size() + 2 <= size) {
                out += tail[0];
            }
            ++i;
        }
    }
    buf = cut(std::move(out), size == 0 ? 0 : size - 1);
    return 0;
}

int expand_expr(char *buf, std::size_t size) {
    if (buf == nullptr || size == 0) {
        return -1;
    }
    // strnlen keeps the read inside the buffer even when no terminator is there.
    std::string s(buf, strnlen(buf, size));
    if (expand_expr(s, size) != 0) {
        return -1;
    }
    // The string version leaves at most size - 1 bytes, so the terminator fits. On failure this
    // copy is not reached and the caller's buffer keeps its text.
    memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

// Replaces a known tree at the front by its word, then looks for the language directory and login
// name in the remainder. The library tree followed by "/ja_JP/rk/x" becomes "@LIBDIR/@LANG/rk/x".
int normalize_expr(std::string &buf, std::size_t size) {
    if (buf.empty() || buf[0] != '/' || buf.size() >= size) {
        return -1;
    }
    std::string out;
    std::string_view rest;
    bool walk = true;
    // The closing "/" makes each prefix match whole components only, so a sibling directory whose
    // name merely begins like a tree is not taken for it.
    std::string etc = kuv_etc_tree() + "/";
    std::string lib = kuv_lib_tree() + "/";
    std::string home = home_path + "/";
    if (starts_with(buf, etc)) {
        out = "@ETCDIR/";
        rest = std::string_view(buf).substr(etc.size());
    } else if (starts_with(buf, lib)) {
        out = "@LIBDIR/";
        rest = std::string_view(buf).substr(lib.size());
    } else if (starts_with(buf, home)) {
        out = "@HOME/";
        rest = std::string_view(buf).substr(home.size());
        // Below the home directory the remainder is copied unchanged, without "@LANG" or "@USR".
        walk = false;
    } else {
        return -1;
    }

    if (!walk) {
        out.append(rest);
    } else {
        const std::string lang = std::string(kLangDir) + "/";
        const std::string usr = user_dir + "/";
        // A match can begin at any byte, not just after a "/": for the login "ann", "joann/x"
        // becomes "jo@USR/x".
        for (std::size_t i = 0; i < rest.size();) {
            std::string_view tail = rest.substr(i);
            if (starts_with(tail, lang)) {
                if (out.size() + 5 >= size) {
                    return -1;
                }
                out += "@LANG";
                // Stops one byte short so that the "/" ending the match is copied by the next
                // round.
                i += lang.size() - 1;
            } else if (!user_dir.empty() && starts_with(tail, usr)) {
                // An empty login name would match before every "/" and
                // never move on.
                if (out.size() + 4 >= size) {
                    return -1;
                }
                out += "@USR";
                i += usr.size() - 1;
            } else {
                out += tail[0];
                ++i;
            }
        }
    }
    // rest is a view into buf, so buf may be overwritten only now that the walk is over.
    buf = cut(std::move(out), size - 1);
    return 0;
}

int normalize_expr(char *buf, std::size_t size) {
    if (buf == nullptr || size == 0) {
        return -1;
    }
    std::size_t len = strnlen(buf, size);
    // Text without a terminator inside the buffer is refused, not cut.
    if (len >= size) {
        return -1;
    }
    std::string s(buf, len);
    if (normalize_expr(s, size) != 0) {
        return -1;
    }
    memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

} // namespace kuv::env
