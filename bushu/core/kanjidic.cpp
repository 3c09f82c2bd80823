/*
 * Turns a kanji into one line of readings, meanings, stroke count and grade. The whole file is
 * held as one string with an index from packed kanji to the offset and length of its line; a
 * lookup parses just that line again, so building the index costs little per line. kanji_info_line
 * ties this together: it loads the process's one dictionary on first use, finds the kanji and
 * formats the result. Text from the file passes through clean before it is kept, so the formatter
 * can join and cut by whole characters.
 */
#include "bushu/core/kanjidic.h"

#include <errno.h>
#include <stdio.h>

#include <memory>

#include "common/base/euc_utf8.h"
#include "common/base/whole_file.h"

namespace kuv::bushu {

#ifndef KUV_KANJIDIC
#define KUV_KANJIDIC "/usr/share/edict/kanjidic"
#endif
const char *kanjidic_path = KUV_KANJIDIC;

namespace {

bool in(unsigned char c, unsigned lo, unsigned hi) {
    return c >= lo && c <= hi;
}

// Length of the whole EUC-JP character at s[i] (printable ASCII, JIS X
// 0208, half-width katakana, JIS X 0212), or 0 when none begins there.
size_t euc_char_at(std::string_view s, size_t i) {
    // Reads past the end give 0, which lies in none of the ranges below, so a character cut short
    // by the end of the text counts as none.
    auto b = [&](size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    unsigned char c = b(0);
    if (in(c, 0x20, 0x7E)) {
        return 1;
    }
    if (in(c, 0xA1, 0xFE)) {
        return in(b(1), 0xA1, 0xFE) ? 2 : 0;
    }
    if (c == 0x8E) {
        return in(b(1), 0xA1, 0xDF) ? 2 : 0;
    }
    if (c == 0x8F) {
        return in(b(1), 0xA1, 0xFE) && in(b(2), 0xA1, 0xFE) ? 3 : 0;
    }
    return 0;
}

// The whole characters of a piece, bytes that begin none dropped.
std::string clean(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = euc_char_at(s, i);
        // Stepping a single byte lets the scan pick up again: in B0 20 41 the lone B0 is dropped
        // and the space and "A" stay.
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

// The line's kanji: one multibyte character before the first space.
bool line_key(std::string_view line, std::string_view *key) {
    size_t n = euc_char_at(line, 0);
    // A length below 2 means plain ASCII or no character, which also rules out "#" comment lines.
    if (n < 2 || line.size() <= n || line[n] != ' ') {
        return false;
    }
    *key = line.substr(0, n);
    return true;
}

// The length goes in above the bytes, so keys of different lengths cannot collide: B0 A1 gives
// 0x0002B0A1, 8F B0 A1 gives 0x038FB0A1. A key may have at most 3 bytes, or the length would be
// shifted out of the 32 bits.
uint32_t pack(std::string_view key) {
    uint32_t v = static_cast<uint32_t>(key.size());
    for (char c : key) {
        v = v << 8 | static_cast<unsigned char>(c);
    }
    return v;
}

// The number after a code letter: 1 to 3 digits, nothing else.
int code_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) {
        return 0;
    }
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Drops text that clean left empty and whatever comes after the first kKanjiInfoItems.
void keep(std::vector<std::string> &items, std::string text) {
    if (!text.empty() && items.size() < kKanjiInfoItems) {
        items.push_back(std::move(text));
    }
}

// The EUC-JP texts of the line, made once from the source's UTF-8.
struct Words {
    std::string space, comma, kaku, sho, joyo, jinmei;
};

// Converted on the first call and then kept for the life of the process.
const Words &words() {
    static const Words w = [] {
        auto e = [](const char *utf8) { return utf8_to_euc(utf8).value(); };
        return Words{e("　"), e("、"),   e("画"),
                     e("小"), e("常用"), e("人名用")};
    }();
    return w;
}

std::string join(const std::vector<std::string> &items,
                 std::string_view between) {
    std::string out;
    for (const std::string &s : items) {
        if (!out.empty()) {
            out += between;
        }
        out += s;
    }
    return out;
}

// At most max bytes, cut before a character that would not fit whole.
std::string head(std::string s, size_t max) {
    size_t end = 0;
    while (end < s.size()) {
        // With max 1023 and 1022 bytes taken, a two-byte character would end at 1024, so the cut
        // falls at 1022.
        size_t n = euc_char_at(s, end);
        if (n == 0 || end + n > max) {
            break;
        }
        end += n;
    }
    s.resize(end);
    return s;
}

} // namespace

bool parse_kanjidic_line(std::string_view line, std::string *key,
                         KanjiInfo *info) {
    std::string_view k;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!line_key(line, &k)) {
        return false;
    }
    *key = std::string(k);
    *info = KanjiInfo{};
    bool names = false; // after T1 or T2: name readings, radical names
    size_t i = k.size();
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        // Tested before the line is split at spaces, because a meaning may contain spaces itself.
        if (line[i] == '{') {
            size_t close = line.find('}', i + 1);
            if (close == std::string_view::npos) {
                break; // a meaning cut short ends the line
            }
            keep(info->meanings, clean(line.substr(i + 1, close - i - 1)));
            i = close + 1;
            continue;
        }
        size_t end = line.find(' ', i);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        std::string_view word = line.substr(i, end - i);
        i = end;
        auto lead = static_cast<unsigned char>(word[0]);
        // A reading may carry a hyphen in front; the byte after it then tells the kind.
        if (lead == '-' && word.size() > 1) {
            lead = static_cast<unsigned char>(word[1]);
        }
        // In EUC-JP the katakana row begins with A5 and the hiragana row with A4, so this one byte
        // separates on from kun readings.
        if (lead == 0xA5 || lead == 0xA4) {
            if (!names) {
                keep(lead == 0xA5 ? info->on : info->kun, clean(word));
            }
            continue;
        }
        // The word holds at least one byte here, so substr(1) is valid; "S9" gives 9, while "S" or
        // "Sx" gives 0.
        int n = code_number(word.substr(1));
        switch (word[0]) {
        case 'S':
            // Zero stands for "not seen yet", so a later S field does not replace the first.
            if (info->strokes == 0) {
                info->strokes = n;
            }
            break;
        case 'G':
            if (info->grade == 0 && n <= 10) {
                info->grade = n;
            }
            break;
        case 'T':
            // Once set it stays set: all readings after T1 or T2 are left out, while meanings are
            // still taken.
            names = names || n == 1 || n == 2;
            break;
        default:
            break; // the other codes, and what is not kanjidic's
        }
    }
    return true;
}

std::string kanji_info_text(const KanjiInfo &info) {
    const Words &w = words();
    std::vector<std::string> groups;
    groups.push_back(join(info.on, w.comma));
    groups.push_back(join(info.kun, w.comma));
    groups.push_back(join(info.meanings, ", "));
    if (info.strokes > 0) {
        groups.push_back(std::to_string(info.strokes) + w.kaku);
    }
    // Grade 2 gives 小2; a grade outside these cases, such as 7, adds no group.
    if (info.grade >= 1 && info.grade <= 6) {
        groups.push_back(w.sho + std::to_string(info.grade));
    } else if (info.grade == 8) {
        groups.push_back(w.joyo);
    } else if (info.grade == 9 || info.grade == 10) {
        groups.push_back(w.jinmei);
    }
    std::string out;
    for (const std::string &g : groups) {
        if (g.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += w.space;
        }
        out += g;
        // Already over the limit, so head would cut off anything added from here on.
        if (out.size() > kKanjiInfoMax) {
            break;
        }
    }
    return head(std::move(out), kKanjiInfoMax);
}

// The spans are offsets into text_, so text and index must be replaced together. emplace refuses a
// kanji already present, which keeps its first line and counts the repeat as skipped.
size_t KanjiDic::build(std::string text) {
    text_ = std::move(text);
    index_.clear();
    skipped_ = 0;
    std::string_view all(text_);
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        size_t end = nl == std::string_view::npos ? all.size() : nl;
        std::string_view line = all.substr(start, end - start);
        std::string_view key;
        if (line.empty() || line[0] == '#') {
            // a comment, or nothing
        } else if (line.size() > kKanjidicLineMax || !line_key(line, &key) ||
                   !index_
                        .emplace(pack(key),
                                 Span{static_cast<uint32_t>(start),
                                      static_cast<uint32_t>(line.size())})
                        .second) {
            ++skipped_;
        }
        start = end + 1;
    }
    return index_.size();
}

bool KanjiDic::load(const char *path, std::string *error, int *err) {
    std::string text;
    ReadResult r =
        path != nullptr ? read_whole_file(path, text) : ReadResult::cannot_open;
    // On failure the dictionary keeps what it held before, as build is not reached.
    if (r != ReadResult::ok) {
        // errno is taken before the message is put together, since later calls could change it.
        int e = path != nullptr ? errno : ENOENT;
        switch (r) {
        case ReadResult::directory:
            e = EISDIR;
            break;
        case ReadResult::not_regular:
            e = EINVAL;
            break;
        case ReadResult::too_large:
            e = EFBIG;
            break;
        default:
            break;
        }
        *err = e;
        *error = std::string(path != nullptr ? path : "kanjidic") + ": " +
                 read_failure_text(r, e);
        return false;
    }
    build(std::move(text));
    return true;
}

bool KanjiDic::find(std::string_view euc, KanjiInfo *info) const {
    // Keeps pack within its 3 bytes; a string of two kanji is simply not found.
    if (euc.empty() || euc.size() > 3) {
        return false;
    }
    auto it = index_.find(pack(euc));
    if (it == index_.end()) {
        return false;
    }
    std::string key;
    return parse_kanjidic_line(
        std::string_view(text_).substr(it->second.offset, it->second.length),
        &key, info);
}

namespace {

// Null means no load was tried yet. After a failed load it holds an empty dictionary, so the file
// is not read again and the error is not repeated.
std::unique_ptr<KanjiDic> process_dic;

} // namespace

std::string kanji_info_line(const char *euc) {
    if (euc == nullptr || euc[0] == '\0') {
        return "";
    }
    if (!process_dic) {
        process_dic = std::make_unique<KanjiDic>();
        std::string error;
        int err = 0;
        if (!process_dic->load(kanjidic_path, &error, &err) && err != ENOENT) {
            fprintf(stderr, "kuvbushu: %s\n", error.c_str());
        }
    }
    KanjiInfo info;
    if (!process_dic->find(euc, &info)) {
        return "";
    }
    return kanji_info_text(info);
}

void forget_kanji_info() {
    process_dic.reset();
}

} // namespace kuv::bushu
