#include "envutil/files/kuvenvrc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/header.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

std::string current_kuvenvrc_path;

namespace {

// How a keyword's line is read and written.
enum class Kind {
    combo,    // "kw value", the value through a combo's table
    check,    // "kw TRUE|FALSE" from a check button
    plain,    // "kw value", the model value as it is
    learn5,   // kw and five fields, the value the second
    learn3,   // kw and three fields, the value the second
    setdic,   // a dictionary: kw and eight fields
    fuzokugo, // the attached-word file
    create,   // the dictionary-creation word alone
    unuse     // the part-of-speech names excluded from conversion
};

// The page whose model holds a setting; as a filter, kOther is every page.
// Each value its own: the resets filter by it.
enum class Page { kHenkan, kNyuryoku, kGakusyu, kJisho, kOther };
using enum Page;

struct Key {
    std::string_view word;
    Kind kind;
    Page page;
    int slot;
    const ItemPtn *table;
};

// The order is the order in which missing settings are appended; the
// dictionaries come last, and the creation words share one entry (kCreate).
constexpr Key kKeys[] = {
    {"bunsetsugiri_gakusyuu", Kind::learn5, kGakusyu, kGkBunsetsugiri,
     item_ptn2},
    {"confirm", Kind::create, kJisho, 0, item_ptn13},
    {"fi_hindo_kakuritu", Kind::combo, kGakusyu, kGkFiHindo, item_ptn3},
    {"fukugou_yuusen", Kind::check, kHenkan, kHkFukugouYuusen, nullptr},
    {"giji_number", Kind::combo, kHenkan, kHkGijiNumber, item_ptn4},
    {"giji_eisuu", Kind::combo, kHenkan, kHkGijiEisuu, item_ptn5},
    {"giji_kigou", Kind::combo, kHenkan, kHkGijiKigou, item_ptn15},
    {"hindo_kakuritu", Kind::combo, kGakusyu, kGkHindo, item_ptn3},
    {"hanyou_gakusyu", Kind::check, kGakusyu, kGkHanyou, nullptr},
    {"kutouten", Kind::combo, kNyuryoku, kNyKutouten, item_ptn8},
    {"kakko", Kind::combo, kNyuryoku, kNyKakko, item_ptn9},
    {"kigou", Kind::combo, kNyuryoku, kNyKigou, item_ptn10},
    {"muhenkan_gakusyuu", Kind::learn5, kGakusyu, kGkMuhenkan, item_ptn2},
    {"boin_kabusoku", Kind::plain, kHenkan, kHkBoinKabusoku, nullptr},
    {"shiin_choka", Kind::plain, kHenkan, kHkShiinChoka, nullptr},
    {"n_choka", Kind::plain, kHenkan, kHkNChoka, nullptr},
    {"nihongo_kousei", Kind::check, kHenkan, kHkNihongoKousei, nullptr},
    {"okuri_gakusyu", Kind::check, kGakusyu, kGkOkuri, nullptr},
    {"okuri_kijun", Kind::combo, kHenkan, kHkOkuriKijun, item_ptn6},
    {"rendaku", Kind::check, kHenkan, kHkRendaku, nullptr},
    {"unuse_hinsi", Kind::unuse, kHenkan, kHkTankan, nullptr},
    {"setfuzokugo", Kind::fuzokugo, kJisho, 0, nullptr},
    {"saisyu_siyou", Kind::check, kGakusyu, kGkSaisyuSiyou, nullptr},
    {"settou_kouho", Kind::combo, kHenkan, kHkSettouKouho, item_ptn7},
    {"settou_gakusyu", Kind::check, kGakusyu, kGkSettou, nullptr},
    {"setubi_gakusyu", Kind::check, kGakusyu, kGkSetubi, nullptr},
    {"set_fi_user_dic", Kind::learn3, kGakusyu, kGkFiUserDic, item_ptn2},
    {"yuragi", Kind::check, kHenkan, kHkYuragi, nullptr},
    {"yosoku_use", Kind::plain, kNyuryoku, kNyYosokuUse, nullptr},
    {"yosoku_learn", Kind::plain, kNyuryoku, kNyYosokuLearn, nullptr},
    {"yosoku_max_disp", Kind::plain, kNyuryoku, kNyMaxDisp, nullptr},
    {"yosoku_last_is_first", Kind::plain, kNyuryoku, kNyYosokuLastIsFirst,
     nullptr},
    {"yosoku_realtime", Kind::plain, kNyuryoku, kNyYosokuRealtime, nullptr},
    {"setdic", Kind::setdic, kJisho, 0, nullptr},
};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr std::size_t kCreate = 1;

constexpr std::string_view kCreateWords[] = {
    "confirm", "confirm1", "create_without_confirm", "no_create"};

// No keyword is longer than this.
constexpr std::size_t kLongestWord = [] {
    std::size_t n = 0;
    for (const Key &k : kKeys) {
        n = std::max(n, k.word.size());
    }
    for (std::string_view w : kCreateWords) {
        n = std::max(n, w.size());
    }
    return n;
}();

// Index into kKeys of a known keyword, or -1.
int find_key(std::string_view word) {
    for (std::string_view w : kCreateWords) {
        if (word == w) {
            return kCreate;
        }
    }
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (i != kCreate && word == kKeys[i].word) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

using Tokens = EnvTokens<21>;

// The keyword of a line the readers look at, else -1. Only its first word
// decides, so that the lines of someone else's, most of a large file, are
// not split into words.
int line_key(std::string_view text) {
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] < 'b' || text[i] > 'y') {
        return -1;
    }
    // A word longer than any keyword is looked at no further.
    std::size_t start = i;
    std::size_t stop = std::min(text.size(), start + kLongestWord + 1);
    while (i < stop && !blank(text[i])) {
        ++i;
    }
    return i - start > kLongestWord ? -1
                                    : find_key(text.substr(start, i - start));
}

SettingSlot &slot_of(EnvUtilRecord *r, Page page, int slot) {
    switch (page) {
    case kHenkan:
        return r->henkan->slot[slot];
    case kNyuryoku:
        return r->nyuryoku->slot[slot];
    default:
        return r->gakusyu->slot[slot];
    }
}

// Exactly eight fields make a dictionary.
std::optional<DicRow> dic_row(const Tokens &tk) {
    if (tk.count != 9) {
        return std::nullopt;
    }
    DicRow row;
    for (std::size_t i = 0; i < 8; ++i) {
        row[i].assign(tk[i + 1]);
    }
    return row;
}

// Stores one line's values; only keywords of the given page when one is
// given (the resets), else all of them.
void store_line(EnvUtilRecord *r, const Tokens &tk, int k, Page only) {
    const Key &key = kKeys[k];
    if (only != kOther && key.page != only) {
        return;
    }
    switch (key.kind) {
    case Kind::combo:
    case Kind::check:
    case Kind::plain:
        slot_set(slot_of(r, key.page, key.slot), tk[1]);
        break;
    case Kind::learn5:
    case Kind::learn3:
        slot_set(slot_of(r, key.page, key.slot), tk[2]);
        break;
    case Kind::unuse:
        for (std::size_t i = 1; i < tk.count; ++i) {
            if (tk[i] == kHinsiTankan) {
                slot_set(r->henkan->slot[kHkTankan], "TRUE");
            } else if (tk[i] == kHinsiJinmei) {
                slot_set(r->henkan->slot[kHkJinmei], "TRUE");
            }
        }
        break;
    case Kind::setdic:
        if (std::optional<DicRow> row = dic_row(tk)) {
            r->jisho->list.push_back(std::move(*row));
        }
        break;
    case Kind::fuzokugo:
        text_set(r->jisho->fuzokugo, tk[1]);
        break;
    case Kind::create:
        text_set(r->jisho->create_mode, tk[0]);
        break;
    }
}

void parse_lines(EnvUtilRecord *r, std::string_view bytes, Page only) {
    EnvLineReader rd(bytes);
    EnvLine ln;
    for (;;) {
        std::string_view text, raw;
        if (!rd.next_plain(text, raw)) {
            if (!rd.next(ln)) {
                break;
            }
            text = ln.text;
        }
        int k = line_key(text);
        if (k >= 0) {
            store_line(r, env_split<21>(text), k, only);
        }
    }
}

// Every word of a text, however many.
std::vector<std::string_view> split_all(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !blank(text[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

std::string_view field(std::string_view t) {
    return t.empty() ? std::string_view("-") : t;
}

std::string join(std::initializer_list<std::string_view> parts, char sep) {
    std::string out;
    for (std::string_view p : parts) {
        if (!out.empty()) {
            out += sep;
        }
        out.append(p);
    }
    return out;
}

// Row i of the list as its setdic line, into line (its room kept from one
// row to the next).
void dic_line(const DicList &list, std::size_t i, std::string &line) {
    std::array<std::string_view, 8> f = list.fields(i);
    line.assign("setdic\t");
    line.append(f[0]);
    line += '\t';
    line.append(f[1]);
    for (std::size_t k = 2; k < 8; ++k) {
        line += ' ';
        line.append(f[k]);
    }
}

// The attached-word line: the keyword, two tabs and the path, or one blank
// where the tabs would push a long path past the reader's piece (the reader
// takes the path from the first piece and reads a second as a line of its
// own). A path longer than any line holds (only the entry gives one) is
// written as far as it reads back.
std::string fuzokugo_line(const std::string &path) {
    const std::string_view word = "setfuzokugo";
    bool fits = word.size() + 2 + path.size() <= kPieceMax;
    std::string line = std::string(word) + (fits ? "\t\t" : " ") + path;
    line.resize(std::min(line.size(), kPieceMax));
    return line;
}

// Where the rows of the dictionary list go: at the place of the first
// setdic line. A line the writer keeps as it is may give the reader a row
// too (a later piece of a long line of someone else's: a pin), which stays
// where it is; the other rows go before it and after it (at the next setdic
// line, or at the end), so that the file reads back as the list, in its
// order, and no row twice.
class DicRows {
public:
    // pins: the rows kept lines give, in the order of the file.
    DicRows(const DicList &list, const std::vector<DicRow> &pins)
        : list_(list), seg_(list.size(), kPinned), after_(pins.size(), -1) {
        std::vector<bool> taken(pins.size(), false);
        std::size_t next = 0;
        int seg = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (next < pins.size() && list[i] == pins[next]) {
                // A pin in its order: the rows after it go after its line.
                taken[next] = true;
                after_[next++] = ++seg;
                continue;
            }
            // One moved in the list (or the same row again): the file has it.
            bool moved = false;
            for (std::size_t p = next; p < pins.size() && !moved; ++p) {
                moved = !taken[p] && list[i] == pins[p];
                taken[p] = taken[p] || moved;
            }
            if (!moved) {
                seg_[i] = seg;
            }
        }
        last_ = seg;
    }
    // A setdic line: the rows between the pins passed and the next.
    void at_place(CopyOut &out) { write_until(out, passed_); }
    // Before the kept line that gives the next pin: the rows before it.
    void before_pin(CopyOut &out) {
        if (pins_seen_ < after_.size()) {
            int after = after_[pins_seen_++];
            if (after >= 0) {
                write_until(out, after - 1);
                passed_ = after;
            }
        }
    }
    void at_end(CopyOut &out) { write_until(out, last_); }

private:
    static constexpr int kPinned = -1;

    // The segments up to last not written yet.
    void write_until(CopyOut &out, int last) {
        for (; next_ <= last; ++next_) {
            for (std::size_t i = 0; i < list_.size(); ++i) {
                if (seg_[i] == next_) {
                    dic_line(list_, i, line_);
                    out.line(line_);
                }
            }
        }
    }

    const DicList &list_;
    std::string line_;
    std::vector<int> seg_;   // per row: its segment, kPinned for a pin
    std::vector<int> after_; // per pin: the segment after it, or -1
    std::size_t pins_seen_ = 0;
    int next_ = 0; // the first segment not written
    int passed_ = 0;
    int last_ = 0;
};

// The writer's state over one merge.
struct Merge {
    EnvUtilRecord *r;
    CopyOut out;
    std::array<bool, kKeyCount> written{};
    bool tankan; // still to be written into an unuse_hinsi line
    bool jinmei;
    DicRows dics;

    std::string value_of(const Key &key) {
        std::string_view v = slot_text(slot_of(r, key.page, key.slot));
        switch (key.kind) {
        case Kind::combo:
        case Kind::learn5:
        case Kind::learn3:
            return combo_value(v, key.table);
        case Kind::check:
            return check_value(v);
        default:
            return std::string(v);
        }
    }

    // One line of ours. One longer than a piece (a part-of-speech name that
    // long, long learning fields) reads on as lines of its own: a setting
    // one of them gives must come again after it.
    void emit(const std::string &text) {
        out.line(text);
        if (text.size() < kPieceMax) {
            return;
        }
        std::string bytes = text + "\n";
        EnvLineReader rd(bytes);
        EnvLine ln;
        rd.next(ln);
        while (rd.next(ln)) {
            int k = line_key(std::string_view(ln.text));
            if (k >= 0 && kKeys[k].kind != Kind::setdic) {
                written[k] = false;
            }
        }
    }

    void simple(const Key &key) {
        emit(std::string(key.word) + " " + value_of(key));
    }

    // A piece of a line kept as it is gives the reader this setting. A
    // dictionary there stays in the file; another setting's value must come
    // again after it.
    void shadowed(int k) {
        if (kKeys[k].kind == Kind::setdic) {
            dics.before_pin(out);
        } else {
            written[k] = false;
        }
    }

    // The names of an unuse_hinsi line (all of them, also past the words
    // the reader looks at). Other names keep their order. Of 単漢字 and 人名
    // only a checked one not yet written stays, once, at the place of its
    // first occurrence, or at the end; always among the first 20 names, where
    // the reader finds it.
    void unuse(const std::vector<std::string_view> &names) {
        struct Want {
            const char *name;
            std::size_t pos; // among the other names; npos: at the end
            std::size_t seen;
        };
        std::vector<std::string_view> kept;
        std::vector<Want> want;
        if (tankan) {
            want.push_back({kHinsiTankan, std::string_view::npos, 0});
        }
        if (jinmei) {
            want.push_back({kHinsiJinmei, std::string_view::npos, 0});
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool special = names[i] == kHinsiTankan || names[i] == kHinsiJinmei;
            if (!special) {
                kept.push_back(names[i]);
                continue;
            }
            for (Want &w : want) {
                if (names[i] == w.name && w.pos == std::string_view::npos) {
                    w.pos = kept.size();
                    w.seen = i;
                }
            }
        }
        std::stable_sort(
            want.begin(), want.end(), [](const Want &a, const Want &b) {
                return a.pos != b.pos ? a.pos < b.pos : a.seen < b.seen;
            });
        // The reader looks at 20 names within the first piece of the line.
        const std::size_t window = 20;
        std::vector<std::string_view> line = kept;
        for (std::size_t i = 0; i < want.size(); ++i) {
            std::size_t at = want[i].pos == std::string_view::npos
                                 ? line.size()
                                 : want[i].pos + i;
            at = std::min({at, window - want.size() + i, line.size()});
            line.insert(line.begin() + static_cast<std::ptrdiff_t>(at),
                        want[i].name);
        }
        std::size_t end = std::strlen("unuse_hinsi");
        for (std::string_view n : line) {
            end += 1 + n.size();
            bool special = n == kHinsiTankan || n == kHinsiJinmei;
            if (special && end > kPieceMax) {
                // Too far into a long line: right after the keyword.
                line = kept;
                for (std::size_t i = 0; i < want.size(); ++i) {
                    line.insert(line.begin() + static_cast<std::ptrdiff_t>(i),
                                want[i].name);
                }
                break;
            }
        }
        tankan = false;
        jinmei = false;
        // The reader would read on past a piece as lines of their own: the
        // names that do not fit go on further unuse_hinsi lines.
        const std::string_view word = "unuse_hinsi";
        std::string s(word);
        for (std::string_view n : line) {
            if (s.size() > word.size() && s.size() + 1 + n.size() > kPieceMax) {
                emit(s);
                s = word;
            }
            s += ' ';
            s.append(n);
        }
        emit(s);
    }

    // A line of a known keyword, in place: first is its text as the reader
    // read it, text the whole physical line's.
    void replace(int k, std::string_view first, std::string_view text) {
        const Key &key = kKeys[k];
        written[k] = true;
        switch (key.kind) {
        case Kind::combo:
        case Kind::check:
        case Kind::plain:
            simple(key);
            break;
        case Kind::learn5: {
            Tokens tk = env_split<21>(first);
            emit(join({key.word, field(tk[1]), value_of(key), field(tk[3]),
                       field(tk[4]), field(tk[5])},
                      '\t'));
            break;
        }
        case Kind::learn3: {
            Tokens tk = env_split<21>(first);
            emit(join({key.word, field(tk[1]), value_of(key), field(tk[3])},
                      '\t'));
            break;
        }
        case Kind::setdic:
            // The list takes the place of the first line; the others go,
            // or take the rows after a kept one.
            dics.at_place(out);
            break;
        case Kind::fuzokugo:
            if (!r->jisho->fuzokugo.empty()) {
                emit(fuzokugo_line(r->jisho->fuzokugo));
            }
            break;
        case Kind::create:
            emit(combo_value(r->jisho->create_mode, item_ptn13));
            break;
        case Kind::unuse: {
            // Whole words of the whole line count, also when the reader cut
            // it into pieces.
            std::vector<std::string_view> all = split_all(text);
            unuse({all.begin() + (all.empty() ? 0 : 1), all.end()});
            break;
        }
        }
    }

    void append(std::size_t k) {
        const Key &key = kKeys[k];
        switch (key.kind) {
        case Kind::learn5:
            emit(std::string(key.word) + "\t-\t" + value_of(key) + "\t-\t-\t-");
            break;
        case Kind::learn3:
            emit(std::string(key.word) + "\t-\t" + value_of(key) + "\t-");
            break;
        case Kind::unuse:
            if (tankan || jinmei) {
                unuse({});
            }
            break;
        case Kind::setdic:
            dics.at_end(out);
            break;
        default:
            replace(static_cast<int>(k), {}, {});
            break;
        }
    }
};

} // namespace

void kuvenvrc_parse(EnvUtilRecord *r, std::string_view bytes) {
    HenkanModel &h = *r->henkan;
    std::string kuten(slot_text(h.slot[kHkKuten]));
    henkan_set_initial(h);
    slot_set(h.slot[kHkKuten], kuten);
    NyuryokuModel &n = *r->nyuryoku;
    std::string pos(slot_text(n.slot[kNyPosition]));
    std::string layout(slot_text(n.slot[kNyLayout]));
    nyuryoku_set_initial(n);
    slot_set(n.slot[kNyPosition], pos);
    slot_set(n.slot[kNyLayout], layout);
    gakusyu_set_initial(*r->gakusyu);
    r->jisho->fuzokugo.clear();
    r->jisho->list.clear();
    // Room for every dictionary at once: growing the list would hold it
    // twice for a while.
    std::size_t dics = 0;
    for (std::size_t at = 0; (at = bytes.find("setdic", at)) != bytes.npos;
         at += 6) {
        ++dics;
    }
    r->jisho->list.reserve(dics);
    r->jisho->create_mode = "create_without_confirm";
    parse_lines(r, bytes, kOther);
}

namespace {

// One walk of the writer over source, with the dictionaries that kept lines
// give (pins); *plain tells whether every line of it was plain.
std::string merge_with(EnvUtilRecord *r, std::string_view source,
                       std::string_view name, const std::vector<DicRow> &pins,
                       bool *plain) {
    std::string head;
    x_envfile_output_head(head, name);
    // The copied lines are most of what is written.
    head.reserve(head.size() + source.size() + 4096);
    Merge m{r,
            CopyOut(std::move(head)),
            {},
            check_value(slot_text(r->henkan->slot[kHkTankan]))[0] == 'T',
            check_value(slot_text(r->henkan->slot[kHkJinmei]))[0] == 'T',
            DicRows(r->jisho->list, pins)};
    *plain = copy_through(
        source, m.out, line_key,
        [&](int k, std::string_view text, std::string_view whole) {
            m.replace(k, text, whole);
        },
        [&](int k, std::string_view text) {
            if (kKeys[k].kind != Kind::setdic || dic_row(env_split<21>(text))) {
                m.shadowed(k);
            }
        });
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        // The rows after the last pin go at the end.
        if (!m.written[k] || kKeys[k].kind == Kind::setdic) {
            m.append(k);
        }
    }
    return m.out.take();
}

} // namespace

std::string kuvenvrc_merge(EnvUtilRecord *r, std::string_view source,
                           std::string_view name) {
    // The dictionaries that kept lines give: the list's place may come
    // before them. Only a line the reader cuts into pieces can give one, so
    // a file of plain lines (nearly every file) takes one walk.
    bool plain = false;
    std::string out = merge_with(r, source, name, {}, &plain);
    if (plain || !has_cut_line(source)) {
        return out;
    }
    std::vector<DicRow> pins;
    CopyOut scratch("");
    copy_through(
        source, scratch, line_key,
        [](int, std::string_view, std::string_view) {},
        [&](int k, std::string_view text) {
            if (kKeys[k].kind != Kind::setdic) {
                return;
            }
            if (std::optional<DicRow> row = dic_row(env_split<21>(text))) {
                pins.push_back(std::move(*row));
            }
        });
    return pins.empty() ? out : merge_with(r, source, name, pins, &plain);
}

bool kuvenvrc_owns(std::string_view text) {
    return is_old_header(text) || line_key(text) >= 0;
}

void kuvenvrc_defaults_henkan(EnvUtilRecord *r, std::string_view bytes) {
    parse_lines(r, bytes, kHenkan);
}

void kuvenvrc_defaults_nyuryoku(EnvUtilRecord *r, std::string_view bytes) {
    parse_lines(r, bytes, kNyuryoku);
}

void kuvenvrc_defaults_gakusyu(EnvUtilRecord *r, std::string_view bytes) {
    parse_lines(r, bytes, kGakusyu);
}

void kuvenvrc_defaults_jisho(EnvUtilRecord *r, std::string_view bytes) {
    parse_lines(r, bytes, kJisho);
}

int x_fi_wr_openfile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    std::string bytes;
    if (path.size() > kValueMax ||
        read_whole_file(path, bytes) != ReadResult::ok) {
        return -1;
    }
    kuvenvrc_parse(r, bytes);
    current_kuvenvrc_path = path;
    return 0;
}

int x_fi_wr_savefile(EnvUtilRecord *r, const char *dir, const char *name) {
    std::string source;
    if (!read_merge_source(current_kuvenvrc_path, "kuvenvrc", kRcKuvenvrc,
                           source)) {
        return -1;
    }
    return save_settings_file(dir, name, kuvenvrc_merge(r, source, name));
}

} // namespace kuv::env
