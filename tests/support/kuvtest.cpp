/*
 * Provides scratch directories, whole-file reading and writing, files that are awkward to read,
 * and clean-up of names and error output. A TempRoot may point KUV7_ROOT at itself in the process
 * environment, which child processes inherit, and puts the old value back at its end, so nested
 * ones must end in reverse order. Failing to create or write something throws, while read_file()
 * gives an empty string for a file it cannot open.
 */
#include "tests/support/kuvtest.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace kuvtest {

TempRoot::TempRoot(bool relocate) : relocate_(relocate) {
    const char *tmp = getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/kuvtest.XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = tmpl;
    if (relocate_) {
        if (const char *old = getenv("KUV7_ROOT")) {
            had_old_root_ = true;
            old_root_ = old;
        }
        setenv("KUV7_ROOT", path_.c_str(), 1);
    }
}

TempRoot::~TempRoot() {
    if (relocate_) {
        // The flag tells a variable that was unset from one that was set to an empty string.
        if (had_old_root_) {
            setenv("KUV7_ROOT", old_root_.c_str(), 1);
        } else {
            unsetenv("KUV7_ROOT");
        }
    }
    std::error_code ec;
    // Tests may leave read-only directories behind; open them up before
    // removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        // The iterator yields a directory before it descends into it, so the chmod comes in time
        // for the next increment.
        if (it->is_directory(ec)) {
            chmod(it->path().c_str(), 0755);
        }
    }
    chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
}

std::string TempRoot::operator/(std::string_view rel) const {
    std::string p = path_;
    p += '/';
    p.append(rel);
    return p;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, std::string_view bytes) {
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool file_exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string case_name(std::string_view what) {
    std::string name;
    bool gap = false;
    for (char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            // The underscore is written only when a kept character follows, so none stands at
            // either end: " a--b!" becomes "a_b".
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

std::string own_lines(std::string_view err) {
    std::string kept;
    bool in_message = false;
    while (!err.empty()) {
        std::size_t end = err.find('\n');
        std::string_view line =
            err.substr(0, end == std::string_view::npos ? err.size() : end + 1);
        err.remove_prefix(line.size());
        // GLib starts a message with "(prgname:pid): Domain-LEVEL **: " and
        // an empty line before it; its further lines are indented by a tab.
        bool head = line.starts_with('(') &&
                    line.find("): ") != std::string_view::npos &&
                    line.find(" **: ") != std::string_view::npos;
        if (head) {
            in_message = true;
            // Takes back the empty line that GLib put before the message: "x\n\n" becomes "x\n",
            // and a lone "\n" becomes nothing.
            if (kept.ends_with("\n\n") || kept == "\n") {
                kept.pop_back();
            }
            continue;
        }
        if (in_message && line.starts_with('\t')) {
            continue;
        }
        // Another line ends the message, so an indented line after it is the program's own and is
        // kept.
        in_message = false;
        kept += line;
    }
    return kept;
}

void make_odd_file(const std::string &path, OddFile kind,
                   std::string_view head) {
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    bool ok = false;
    switch (kind) {
    case OddFile::fifo:
        ok = mkfifo(path.c_str(), 0644) == 0;
        break;
    case OddFile::dev_zero:
        ok = symlink("/dev/zero", path.c_str()) == 0;
        break;
    case OddFile::directory:
        ok = mkdir(path.c_str(), 0755) == 0;
        break;
    case OddFile::huge: {
        write_file(path, head);
        // Grows the file to 16777217 bytes; the added part is a hole that reads as zeros.
        ok = truncate(path.c_str(), (16 << 20) + 1) == 0;
        break;
    }
    }
    if (!ok) {
        throw std::runtime_error("cannot make " + path);
    }
}

const char *odd_file_name(OddFile kind) {
    switch (kind) {
    case OddFile::fifo:
        return "FIFO";
    case OddFile::dev_zero:
        return "link to /dev/zero";
    case OddFile::directory:
        return "directory";
    case OddFile::huge:
        return "over 16 MiB";
    }
    return "";
}

std::string source_dir() {
    const char *s = getenv("KUV_SOURCE_DIR");
    return s ? s : ".";
}

std::string binary_dir() {
    const char *s = getenv("KUV_BINARY_DIR");
    return s ? s : ".";
}

} // namespace kuvtest
