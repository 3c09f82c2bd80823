#pragma once

// Readings and meanings of a kanji from Debian's kanjidic (EUC-JP, one line
// a kanji: the kanji, its codes, its on readings in katakana, its kun
// readings in hiragana, name readings after T1, {meanings}). The file is
// outside input: a line longer than kKanjidicLineMax is skipped whole, the
// file is read as the programs read their own data files (a regular file
// of at most 16 MiB), and a line costs at most its own length to parse. Read
// and indexed on first need, never at start-up.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kuv::bushu {

// The build's default is Debian's kanjidic.
extern const char *kanjidic_path;

inline constexpr size_t kKanjidicLineMax = 4096;
// Items kept of each kind (readings, meanings) and bytes of the text.
inline constexpr size_t kKanjiInfoItems = 32;
inline constexpr size_t kKanjiInfoMax = 1023;

// What the information line shows of one kanji; texts EUC-JP, every byte a
// whole printable character.
struct KanjiInfo {
    std::vector<std::string> on, kun, meanings;
    int strokes = 0; // the first S field; 0 when there is none
    int grade = 0;   // G: 1 to 6 school years, 8 常用, 9 and 10 人名用
};

// One line without its newline. False for a comment and for a line that
// does not begin with one EUC-JP multibyte character and a space; else the
// character is *key.
bool parse_kanjidic_line(std::string_view line, std::string *key,
                         KanjiInfo *info);

// "カイ　うみ　sea, ocean　9画　小2": on readings, kun readings, meanings,
// stroke count and grade (or 常用, 人名用), each group left out when empty,
// EUC-JP, at most kKanjiInfoMax bytes cut before a character.
std::string kanji_info_text(const KanjiInfo &info);

class KanjiDic {
public:
    // Indexes a file's text by the kanji of each line: the first line of a
    // kanji counts, comments and lines that are too long or have no kanji
    // are skipped. Returns the number of kanji.
    size_t build(std::string text);
    // Reads and indexes a file. False with *error and *err when it cannot
    // be opened or read (ENOENT when there is none), is a directory
    // (EISDIR), no regular file (EINVAL) or larger than 16 MiB (EFBIG).
    bool load(const char *path, std::string *error, int *err);
    // The information of one kanji (EUC-JP); false when the file has none.
    bool find(std::string_view euc, KanjiInfo *info) const;
    size_t size() const { return index_.size(); }
    // Lines that were not comments and were not indexed.
    size_t skipped() const { return skipped_; }

private:
    struct Span {
        uint32_t offset, length;
    };
    std::string text_;
    std::unordered_map<uint32_t, Span> index_;
    size_t skipped_ = 0;
};

// The information line of a candidate (EUC-JP), or "" when there is no
// candidate, no file or no line for it. kanjidic_path is read on the first
// call; a file that is there but cannot be read is said once on standard
// error, a missing one quietly leaves every line empty.
std::string kanji_info_line(const char *euc);
// Forgets the file read by kanji_info_line, so that the next call reads
// kanjidic_path again; for tests.
void forget_kanji_info();

} // namespace kuv::bushu
