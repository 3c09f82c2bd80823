/*
 * Translates the keys of a binding between numeric codes and X key-symbol names, using a table
 * parsed from a text file. KeyCodeTable::load turns the text into a list of declarations in file
 * order, which lookup searches, and an array of name lists indexed by code, which names reads. The
 * conversions reach one shared table through keymap(), which loads it on first use and records the
 * outcome in load_state. They try a key as a number first and look it up as a name only if it is
 * none. split_keys and keycode_merge work on the text alone and need no table.
 */
#include "envutil/files/keysym_map.h"

#include <stdio.h>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "common/base/kuv_root.h"
#include "common/base/no_memory.h"
#include "envutil/files/line_reader.h"

namespace kuv::env {

// The order matters: key_text_of picks Shift, Ctrl and Meta by the indexes 0, 2 and 3. Meta and
// Meta1 share a mask, so names that differ only in that prefix count as the same key.
const KeyModifier key_modifiers[9] = {
    {"Shift", 0x01}, {"Lock", 0x02},  {"Ctrl", 0x04},
    {"Meta", 0x08},  {"Meta1", 0x08}, {"Meta2", 0x10},
    {"Meta3", 0x20}, {"Meta4", 0x40}, {"Meta5", 0x80},
};

namespace {

// Cuts of the file's words and of the names table's texts.
constexpr std::size_t kNameMax = 127;
constexpr std::size_t kCodeWordMax = 31;
// What the names of one code collect in while the file is read.
constexpr std::size_t kCollectMax = 287;
// What a conversion looks at of its input.
constexpr std::size_t kInputMax = 255;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The results are views into s, which must outlive them. Reading stops after max words and the
// rest is ignored; load asks for two, so text after the code on a line does no harm.
std::vector<std::string_view> words(std::string_view s, std::size_t max) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (out.size() < max) {
        while (i < s.size() && (blank(s[i]) || s[i] == '\n')) {
            ++i;
        }
        if (i >= s.size()) {
            break;
        }
        std::size_t start = i;
        while (i < s.size() && !blank(s[i]) && s[i] != '\n') {
            ++i;
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // 99 is above every base used, so the single test d >= base in whole_number rejects both
    // non-digits and digits too large for the base, such as "8" in octal.
    return 99;
}

// The whole text as a number of that base, capped so that it cannot
// overflow; -1 when it is empty or holds another character.
long whole_number(std::string_view digits, int base) {
    if (digits.empty()) {
        return -1;
    }
    long v = 0;
    for (char c : digits) {
        int d = digit_value(c);
        if (d >= base) {
            return -1;
        }
        // The cap is far above kKeyCodes, so a capped number still fails the callers' range
        // checks.
        v = std::min<long>(v * base + d, 1L << 30);
    }
    return v;
}

void complain_code_limit() {
    fprintf(stderr,
            "In fepkey file, you can only bind a function to code less "
            "than %d.",
            kKeyCodes);
}

unsigned modifier_mask(std::string_view name) {
    for (const KeyModifier &m : key_modifiers) {
        if (name == m.name) {
            return m.mask;
        }
    }
    return 0;
}

// Reads the modifier prefixes of a key name: their masks OR-ed into mask;
// the rest of the name is returned. A part that is no modifier, or an empty
// rest after one, ends the prefixes.
std::string_view strip_modifiers(std::string_view name, unsigned &mask) {
    mask = 0;
    for (;;) {
        std::size_t bar = name.find('|');
        if (bar == std::string_view::npos) {
            return name;
        }
        unsigned m = modifier_mask(name.substr(0, bar));
        // An empty rest leaves the bar in the name: "Ctrl|Shift|" gives mask 0x04 and the rest
        // "Shift|". A complete "Ctrl|Shift|Tab" gives 0x04 | 0x01 = 0x05 and "Tab".
        if (m == 0 || bar + 1 == name.size()) {
            return name;
        }
        mask |= m;
        name.remove_prefix(bar + 1);
    }
}

unsigned long keysym_of(std::string_view name) {
    if (name.empty()) {
        return NoSymbol;
    }
    // The copy supplies the terminator Xlib needs; a view into a longer text has none at its end.
    return XStringToKeysym(std::string(name).c_str());
}

// Appends a name to a list of names separated by blanks when the whole name
// fits within max bytes; a name cut short could denote another key ("F1" of
// "F12").
void append_name(std::string &list, std::string_view name, std::size_t max) {
    std::size_t need = list.size() + (list.empty() ? 0 : 1) + name.size();
    // Only this name is dropped; a shorter one appended later may still fit.
    if (need > max) {
        return;
    }
    if (!list.empty()) {
        list += ' ';
    }
    list.append(name);
}

// default_key_name of every code, built once (empty above 127).
const std::vector<std::string> &default_names() {
    // The strings must stay alive and unchanged, because names_ holds views of them for codes
    // without declarations.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v(kKeyCodes);
        for (int c = 0; c < 128; ++c) {
            v[c] = default_key_name(c);
        }
        return v;
    }();
    return names;
}

enum class LoadState { not_loaded, loaded, failed };

LoadState load_state = LoadState::not_loaded;
KeyCodeTable &the_table() {
    static KeyCodeTable t;
    return t;
}

} // namespace

std::string default_key_name(int code) {
    if (code < 0 || code > 127) {
        return {};
    }
    if (code < 32) {
        // Code 13 gives 13 + 64 = 77, the letter M, hence "^M".
        return std::string{'^', static_cast<char>(code + 64)};
    }
    if (code == 32) {
        // A literal blank would vanish as a separator in a list of names.
        return "0x20";
    }
    if (code == 127) {
        return "DEL";
    }
    return std::string(1, static_cast<char>(code));
}

KeyNumber read_key_number(std::string_view t) {
    long v = -1;
    if (t.size() == 2 && t[0] == '^') {
        // Keeping the low five bits makes the letter's case irrelevant: "^M" (0x4D) and "^m"
        // (0x6D) both give 13.
        v = static_cast<unsigned char>(t[1]) & 0x1f;
    } else if (t.size() >= 2 && (t[0] == '0' || t[0] == '\\') &&
               (t[1] == 'x' || t[1] == 'X')) {
        // The hexadecimal forms are tested before the octal ones because both begin with "0" or a
        // backslash. With no digits after the x, whole_number gives -1 and the text counts as no
        // number.
        v = whole_number(t.substr(2), 16);
    } else if (!t.empty() && t[0] == '0') {
        v = whole_number(t, 8);
    } else if (t.size() >= 2 && t[0] == '\\') {
        v = whole_number(t.substr(1), 8);
    } else if (!t.empty() && t[0] >= '1' && t[0] <= '9') {
        v = whole_number(t, 10);
    }
    if (v < 0) {
        return {};
    }
    if (v >= kKeyCodes) {
        complain_code_limit();
        // Kept apart from none so that callers reject the key instead of trying it as a name.
        return {KeyNumber::too_large, 0};
    }
    return {KeyNumber::code, static_cast<int>(v)};
}

int KeyCodeTable::load(std::string_view bytes, const std::string &path) {
    keys_.clear();
    EnvPieceReader rd(bytes);
    std::string_view line, raw;
    int lineno = 0;
    const char *file = path.c_str();
    while (rd.next(line, raw)) {
        ++lineno;
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        std::vector<std::string_view> w = words(line, 2);
        // A line of blanks alone passes the test for empty lines above and is skipped here.
        if (w.empty()) {
            continue;
        }
        if (w.size() == 1) {
            fprintf(stderr, "In cvt file \"%s\", too few arguments in line %d.",
                    file, lineno);
            continue;
        }
        std::string_view name = w[0].substr(0, kNameMax);
        unsigned mask = 0;
        unsigned long sym = keysym_of(strip_modifiers(name, mask));
        if (sym == NoSymbol) {
            fprintf(stderr, "In cvt file \"%s\", a illegal string in line %d.",
                    file, lineno);
            continue;
        }
        // Only codes the names table has room for are kept.
        std::string_view cw = w[1].substr(0, kCodeWordMax);
        long code = -1;
        // The code column takes plain hexadecimal, octal or decimal only, not the caret and
        // backslash forms of read_key_number. "0101" is octal, 65.
        if (cw.size() > 1 && cw[0] == '0' && (cw[1] == 'x' || cw[1] == 'X')) {
            code = whole_number(cw.substr(2), 16);
        } else if (!cw.empty() && cw[0] == '0') {
            code = whole_number(cw, 8);
        } else {
            code = whole_number(cw, 10);
        }
        if (code < 0 || code >= kKeyCodes) {
            fprintf(stderr, "In cvt file \"%s\", a illegal code in line %d.",
                    file, lineno);
            continue;
        }
        // A key may have one code only, and the first declaration wins. Several keys may share a
        // code; their names are gathered below.
        bool dup = std::any_of(keys_.begin(), keys_.end(), [&](auto &k) {
            return k.keysym == sym && k.mask == mask;
        });
        if (dup) {
            fprintf(stderr,
                    "In cvt file \"%s\", duplicate declaration in line %d.",
                    file, lineno);
            continue;
        }
        keys_.push_back({static_cast<int>(code), sym, mask, std::string(name)});
        // The entry that reaches the limit is kept before the read ends.
        if (keys_.size() == kMaxDeclaredKeys) {
            fprintf(stderr, "In cvt file \"%s\", max line is %d.", file,
                    kMaxDeclaredKeys);
            break;
        }
    }

    // The names table: the default name, then the declared names of the
    // code in file order, each part within 127 bytes. The texts of codes
    // with declared names are in one block; the others are the default
    // names themselves.
    std::vector<std::size_t> order(keys_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
        return keys_[a].code < keys_[b].code;
    });
    std::vector<std::pair<int, std::string>> declared; // code, its part
    // The inner loop advances i past the whole run of equal codes, so each pass handles one code.
    for (std::size_t i = 0; i < order.size();) {
        int code = keys_[order[i]].code;
        std::string collected, part;
        for (; i < order.size() && keys_[order[i]].code == code; ++i) {
            append_name(collected, keys_[order[i]].name, kCollectMax);
        }
        // Names of 100, 50 and 20 bytes collect to 172, within 287. Here the second would make 100
        // + 1 + 50 = 151, over 127, and is left out, while the third makes 121 and stays.
        for (std::string_view n : words(collected, kCollectMax)) {
            append_name(part, n, kNameMax);
        }
        declared.emplace_back(code, std::move(part));
    }
    std::size_t total = 0;
    for (const auto &[code, part] : declared) {
        // Each text needs room for its separating blank and its terminator: "^M" with "Return"
        // takes 2 + 1 + 6 + 1 = 10 bytes. A code without a default name leaves the blank's byte
        // unused.
        total += default_names()[code].size() + 1 + part.size() + 1;
    }
    block_.reset(kuv::new_array_or_null<char>(total + 1));
    if (!block_) {
        fprintf(stderr, "allocation of buffer for cvt_func_tbl");
        keys_.clear();
        // The reset above has freed the old block, so views left from an earlier load would
        // dangle.
        names_ = {};
        return -1;
    }
    // Every entry is set again, which also replaces views into the block just freed; the loop
    // below then overrides the codes that have declarations.
    for (int c = 0; c < kKeyCodes; ++c) {
        names_[c] = default_names()[c];
    }
    char *p = block_.get();
    for (const auto &[code, part] : declared) {
        const std::string &def = default_names()[code];
        std::string t = def.empty() ? part : def + " " + part;
        std::copy(t.begin(), t.end(), p);
        p[t.size()] = '\0';
        names_[code] = std::string_view(p, t.size());
        p += t.size() + 1;
    }
    return static_cast<int>(keys_.size());
}

// The view is good until the next load, which replaces the block it may point into.
std::string_view KeyCodeTable::names(int code) const {
    if (code < 0 || code >= kKeyCodes) {
        return {};
    }
    return names_[code];
}

int KeyCodeTable::lookup(std::string_view key) const {
    if (key == "DEL") {
        return 8;
    }
    unsigned mask = 0;
    unsigned long sym = keysym_of(strip_modifiers(key, mask));
    if (sym == NoSymbol) {
        return -1;
    }
    for (const DeclaredKey &k : keys_) {
        // The masks must be equal, not merely overlap: a declared "Tab" does not answer for
        // "Shift|Tab".
        if (k.keysym == sym && k.mask == mask) {
            if (k.code >= kKeyCodes) {
                complain_code_limit();
                return -1;
            }
            return k.code;
        }
    }
    return -1;
}

std::string KeyCodeTable::text() const {
    std::string out;
    char code[16];
    for (const DeclaredKey &k : keys_) {
        // The 0x form is one that load reads back, so code 257 is written as 0x101.
        snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(k.code));
        out += k.name + "\t" + code + "\n";
    }
    return out;
}

int init_keymap() {
    if (load_state != LoadState::not_loaded) {
        return load_state == LoadState::loaded
                   ? static_cast<int>(the_table().declared().size())
                   : -1;
    }
    std::string path = kuv_lib_tree() + "/keysym_map";
    std::string bytes;
    if (read_whole_file(path, bytes) != ReadResult::ok) {
        load_state = LoadState::failed;
        return -1;
    }
    int n = the_table().load(bytes, path);
    // A table without any declarations still counts as loaded; only a negative result is a
    // failure.
    load_state = n < 0 ? LoadState::failed : LoadState::loaded;
    return n;
}

const KeyCodeTable *keymap() {
    init_keymap();
    return load_state == LoadState::loaded ? &the_table() : nullptr;
}

// Only the state is reset. The old entries remain until load clears them, but keymap() does not
// hand them out if the next read fails.
void keymap_forget_for_testing() {
    load_state = LoadState::not_loaded;
}

int keymap_load_for_testing(std::string_view bytes) {
    int n = the_table().load(bytes, "keysym_map");
    load_state = n < 0 ? LoadState::failed : LoadState::loaded;
    return n;
}

// out and in must be different strings, since out is emptied before in is read. After -1, out
// still holds the keys converted so far, with a trailing blank.
int cvt_key_binding(std::string &out, std::string &in, std::size_t size,
                    int direction) {
    const KeyCodeTable *t = keymap();
    if (t == nullptr) {
        in.clear();
        return 0;
    }
    out.clear();
    // Keys are views into this copy, so in can be overwritten with the failing key below.
    std::string looked(std::string_view(in).substr(0, kInputMax));
    std::vector<std::string> written;
    for (std::string_view key : words(looked, kInputMax)) {
        std::string result;
        KeyNumber num = read_key_number(key);
        bool ok = num.kind != KeyNumber::too_large;
        if (ok && num.kind == KeyNumber::code) {
            result = direction == 1 ? std::string(t->names(num.value))
                                    : std::string(key);
        } else if (ok) {
            // The shown form looks a name up too, although it writes it unchanged, so that an
            // undeclared name is refused in both directions.
            int code = t->lookup(key);
            ok = code >= 0;
            if (ok && direction == 1) {
                result = key;
            } else if (ok) {
                char hex[16];
                snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
                result = hex;
            }
        }
        if (!ok) {
            if (direction == 0) {
                in = std::string(key.substr(0, size > 0 ? size - 1 : 0));
            }
            return -1;
        }
        if (direction == 0) {
            // Results are compared as text: two names of code 257 both become "0x101" and are
            // written once, but "^M" and "0x0d" both stay.
            if (std::find(written.begin(), written.end(), result) !=
                written.end()) {
                continue;
            }
            written.push_back(result);
        }
        // The extra byte is for the trailing blank, whose place the terminator takes in the end.
        // With size 8, "^M" and "^A" fill 6 bytes; a third such key would need 9 and ends the
        // loop, and the result still counts as success.
        if (out.size() + result.size() + 1 > size) {
            break;
        }
        out += result;
        out += ' ';
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return static_cast<int>(out.size());
}

int key_code_of(std::string_view key) {
    const KeyCodeTable *t = keymap();
    if (t == nullptr) {
        return -1;
    }
    KeyNumber n = read_key_number(key);
    if (n.kind == KeyNumber::code) {
        return n.value;
    }
    // A number out of range gives -1 without a lookup.
    return n.kind == KeyNumber::none ? t->lookup(key) : -1;
}

std::string key_text_of(unsigned long keysym, unsigned mask) {
    // A declaration that needs Lock or Meta2 to Meta5 can therefore not match below.
    mask &= 0x01 | 0x04 | 0x08;
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_Num_Lock:
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch:
        return {};
    case XK_ISO_Left_Tab: // what Shift and Tab give
        // Done before the table search, so that a declared "Shift|Tab" is found; the Shift bit
        // stays in mask.
        keysym = XK_Tab;
        break;
    default:
        break;
    }
    if (const KeyCodeTable *t = keymap()) {
        for (const DeclaredKey &k : t->declared()) {
            if (k.keysym == keysym && k.mask == mask) {
                return k.name;
            }
        }
    }
    int code = -1;
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
        code = 13;
        break;
    case XK_Tab:
        code = 9;
        break;
    case XK_BackSpace:
        code = 8;
        break;
    case XK_Escape:
        code = 27;
        break;
    case XK_Delete:
        code = 127;
        break;
    default:
        // In this range X key symbols equal their ASCII codes.
        if (keysym >= 0x20 && keysym <= 0x7e) {
            code = static_cast<int>(keysym);
        }
        break;
    }
    if (code >= 0 && (mask & 0x08) == 0) {
        // Ctrl with a letter or one of @[\]^_ gives a control code; the
        // shifted character already is the key symbol.
        if ((mask & 0x04) != 0 && code >= 0x40 && code <= 0x7e) {
            // Ctrl and a: 0x61 & 0x1f = 1, "^A". Ctrl and 5 (0x35) has no control code, so -1
            // sends it on to be written as "Ctrl|5". Codes below 0x20, such as 13 for Return, pass
            // both tests unchanged.
            code &= 0x1f;
        } else if ((mask & 0x04) != 0 && code >= 0x20) {
            code = -1;
        }
    }
    if (code >= 0 && (mask & 0x08) == 0) {
        // A control code by its caret name; any other in hexadecimal, since
        // the character itself ("5", "^", "a") would not read back as it.
        if (code < 0x20) {
            return default_key_name(code);
        }
        char hex[8];
        snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
        return hex;
    }
    std::string text;
    // Shift, Ctrl and Meta in that order, spelled as strip_modifiers reads them: mask 0x0C with x
    // gives "Ctrl|Meta|x".
    for (const KeyModifier &m :
         {key_modifiers[0], key_modifiers[2], key_modifiers[3]}) {
        if (mask & m.mask) {
            text += std::string(m.name) + "|";
        }
    }
    const char *name = XKeysymToString(keysym);
    // A symbol Xlib has no name for gives "", without the prefixes.
    return name ? text + name : std::string();
}

std::vector<std::string_view> split_keys(std::string_view binding) {
    // A text cannot hold more words than bytes, so its size sets no real limit. The words are
    // views into binding, which must outlive them.
    return words(binding, binding.size());
}

void keycode_merge(std::string &text, std::size_t size) {
    // With size 0, size - 1 below would wrap round to a huge limit.
    if (size == 0 || text.empty()) {
        return;
    }
    std::vector<std::string_view> w = words(text, text.size());
    // A lone key is neither cut to size nor renamed, so "KP_Enter" by itself stays.
    if (w.size() == 1) {
        text = std::string(w[0]);
        return;
    }
    std::vector<std::string_view> kept;
    for (std::string_view k : w) {
        // Renamed before the search for repeats, so "KP_Enter ^M" leaves a single "^M".
        if (k == "KP_Enter") {
            k = "^M";
        }
        if (std::find(kept.begin(), kept.end(), k) == kept.end()) {
            kept.push_back(k);
        }
    }
    std::string out;
    for (std::string_view k : kept) {
        append_name(out, k, size - 1);
    }
    // Assigned only now because the words in kept are views into text.
    text = std::move(out);
}

} // namespace kuv::env
