// The memory a settings file costs while it is read and written: the peak of
// the heap in use above what was in use before, counted by operator new of
// this binary, for a file of 16 MiB of dictionary lines.
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "files_fixture.h"

#include "envutil/files/fepkey.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kanamap.h"
#include "envutil/files/kuvenvrc.h"

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front, so that delete can count it off.
constexpr std::size_t kHead = alignof(std::max_align_t);

void *counted_new(std::size_t n) {
    void *p = malloc(n + kHead);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t *>(p) = n;
    std::size_t now = in_use += n;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char *>(p) + kHead;
}

void counted_delete(void *p) {
    if (p == nullptr) {
        return;
    }
    char *block = static_cast<char *>(p) - kHead;
    in_use -= *reinterpret_cast<std::size_t *>(block);
    free(block);
}

// The peak above the heap in use when it starts.
class PeakMeter {
public:
    PeakMeter() : base_(in_use.load()) { peak = base_; }
    std::size_t peak_above() const { return peak.load() - base_; }

private:
    std::size_t base_;
};

} // namespace

void *operator new(std::size_t n) {
    return counted_new(n);
}
void *operator new[](std::size_t n) {
    return counted_new(n);
}
void operator delete(void *p) noexcept {
    counted_delete(p);
}
void operator delete[](void *p) noexcept {
    counted_delete(p);
}
void operator delete(void *p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    counted_delete(p);
}

using namespace kuv::env;

namespace {

// The key file and romaji table as their own readers and writers take them.
int read_fepkey(EnvUtilRecord *r, const char *dir, const char *name) {
    return x_fk_custom_readfile(r, dir, name, 1);
}
int write_fepkey(EnvUtilRecord *r, const char *dir, const char *name) {
    r->key->base_label = fepkeylist[1].label;
    return x_fi_fk_custom_savefile(r, dir, name);
}
int read_kanamap(EnvUtilRecord *r, const char *dir, const char *name) {
    return x_fihs_openfile(r, dir, name, 0, 1);
}
int write_kanamap(EnvUtilRecord *r, const char *dir, const char *name) {
    return x_fihs_savefile(r, dir, name, nullptr);
}

class SettingsMemory : public FilesTest {};

// 16 MiB of line, each numbered.
std::string file_of(const std::string &start, const std::string &end) {
    std::string f;
    for (int i = 0; f.size() < (16u << 20) - 128; ++i) {
        f += start + std::to_string(i) + end;
    }
    return f;
}

// Each kind of settings file, 16 MiB of the lines its reader keeps most of
// (a dictionary each for kuvenvrc), read and written again.
TEST_F(SettingsMemory, ReadingAndWritingCostAtMostFourTimesTheFile) {
    using Io = int (*)(EnvUtilRecord *, const char *, const char *);
    struct Case {
        const char *name;
        std::string file;
        Io read, write;
    } cases[] = {
        {"kuvenvrc", file_of("setdic\tsys/d", ".dic\tusr/d.frq 5 1 0 - - 0\n"),
         x_fi_wr_openfile, x_fi_wr_savefile},
        {"feprc", file_of("zz_option_", " value 7\n"), x_fr_openfile,
         x_fr_savefile},
        {"orbimrc", file_of("zz_option_", " value 7\n"), x_xr_openfile,
         x_xr_savefile},
        {"fepkey", file_of("henkan ^M 0x", "\n"), read_fepkey, write_fepkey},
        {"KANAMAP", file_of("k", " \xa4\xab\n"), read_kanamap, write_kanamap},
    };
    const std::string dir = root / "etc/";
    const double size = static_cast<double>(16u << 20);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        kuvtest::write_file(dir + c.name, c.file);
        c.file = std::string();
        double read_ratio = 0, write_ratio = 0;
        {
            PeakMeter m;
            ASSERT_EQ(c.read(&r, dir.c_str(), c.name), 0);
            read_ratio = static_cast<double>(m.peak_above()) / size;
        }
        {
            PeakMeter m;
            ASSERT_EQ(c.write(&r, dir.c_str(), "out"), 0);
            write_ratio = static_cast<double>(m.peak_above()) / size;
        }
        printf("%s: peak over the file's size: read %.2f, write %.2f\n", c.name,
               read_ratio, write_ratio);
        EXPECT_LE(read_ratio, 4.0);
        EXPECT_LE(write_ratio, 4.0);
    }
    EXPECT_GT(r.jisho->list.size(), 300000u);
}

} // namespace
