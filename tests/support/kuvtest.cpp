/*
 * Gives tests a directory of their own, plain file access and the project's paths. A relocating
 * TempRoot changes KUV7_ROOT for the whole process and puts the old value back at its end, so
 * nested ones work as long as they end in reverse order, as scopes do.
 */
#include "tests/support/kuvtest.h"

#include <stdlib.h>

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
    // mkdtemp fills in the X's in place, so tmpl is the real path afterwards. An empty TMPDIR
    // counts as unset.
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
        if (it->is_directory(ec)) {
            // This runs before the iterator steps into the directory, so a closed one can be
            // entered and emptied.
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
    // A missing file reads as an empty string, not as an error.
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
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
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
