#pragma once

#include <string>
#include <string_view>

namespace kuvtest {

// A fresh directory under $TMPDIR that is removed with everything in it at the
// end of the scope. With relocate, KUV7_ROOT points at it for that time, so the
// programs' fixed trees, socket and home land inside it.
class TempRoot {
public:
    explicit TempRoot(bool relocate = true);
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return path_; }
    // path() + "/" + rel
    std::string operator/(std::string_view rel) const;

private:
    std::string path_;
    bool relocate_;
    std::string old_root_;
    bool had_old_root_ = false;
};

// Whole-file helpers; write_file makes missing parent directories.
std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view bytes);
bool file_exists(const std::string &path);

// A parameterised case's name from its description: letters and digits kept,
// every run of anything else one underscore, so names stay readable and the
// same at every discovery.
std::string case_name(std::string_view what);

// What a program wrote to its standard error without the toolkit's log
// messages ("(process:N): Gtk-WARNING **: ..." and their continuation
// lines), which depend on the caller's locale and not on the program.
std::string own_lines(std::string_view err);

// What a hostile or careless user may put where a program reads one of its
// data files: a FIFO nobody writes to, a link to /dev/zero, a directory, a
// sparse file a byte over 16 MiB that begins with head (so that only its
// size can refuse it). Makes missing parent directories.
enum class OddFile { fifo, dev_zero, directory, huge };
void make_odd_file(const std::string &path, OddFile kind,
                   std::string_view head = {});
const char *odd_file_name(OddFile kind);
inline constexpr OddFile kOddFiles[] = {OddFile::fifo, OddFile::dev_zero,
                                        OddFile::directory, OddFile::huge};

// The source tree and build tree of the project (set by CTest).
std::string source_dir();
std::string binary_dir();

} // namespace kuvtest
