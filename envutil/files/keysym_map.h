#pragma once

// The key-code conversion table keysym_map and the two forms of a key.
//
// The front ends bind functions to key codes 0-511: 0-127 are ASCII, the
// codes above stand for special keys, and keysym_map declares which X key
// symbol, with which modifiers, gives which of them. A key of a binding is
// either a number ("^M", "0x0d", "015", "13") or such a key-symbol name with
// modifier prefixes ("Shift|Henkan_Mode"). The shown form (customize list,
// binding table) turns a number into every name of its code and keeps a
// name; the written form (a customised key file) keeps a number and turns a
// name into its code in hexadecimal.
//
// The table is read once, on the first conversion, from the fixed path
// <library tree>/keysym_map; a table that could not be read is not read
// again, and every conversion then drops its keys. Complaints about the file
// go to standard error, one per bad line.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kuv::env {

// Key codes lie below this.
inline constexpr int kKeyCodes = 512;
// The table holds at most this many declarations.
inline constexpr int kMaxDeclaredKeys = 1024;

// The modifier prefixes of a key name and their mask bits.
struct KeyModifier {
    const char *name;
    unsigned mask;
};
extern const KeyModifier key_modifiers[9];

// The name of an ASCII code (0-127) when no table adds to it: "^@" .. "^_",
// "0x20", the character itself, "DEL".
std::string default_key_name(int code);

struct DeclaredKey {
    int code;
    unsigned long keysym;
    unsigned mask;
    std::string name; // as the file wrote it, prefixes included
};

// What the code reader makes of a key text.
struct KeyNumber {
    enum Kind { none, code, too_large } kind = none;
    int value = 0;
};
// "^" and one character, "0x"/"0X" or "\x"/"\X" and hexadecimal digits, "0"
// and octal digits, "\" and octal digits, or decimal digits: the code.
// A number of 512 or more is too_large, with the complaint on standard
// error. Anything else (trailing junk included) is none.
KeyNumber read_key_number(std::string_view text);

// One loaded keysym_map.
class KeyCodeTable {
public:
    // Reads the text of a keysym_map; complaints name path. The number of
    // declared keys, or -1 when the names table could not be allocated.
    int load(std::string_view bytes, const std::string &path);

    const std::vector<DeclaredKey> &declared() const { return keys_; }
    // Every name of a code, separated by blanks; "" for a code out of range.
    std::string_view names(int code) const;
    // The code of a key name (not a number): "DEL" gives 8; otherwise the
    // first declaration with exactly the name's key symbol and modifiers.
    // -1 when none.
    int lookup(std::string_view key) const;
    // A keysym_map text that declares the same keys in the same order.
    std::string text() const;

private:
    std::vector<DeclaredKey> keys_;
    std::unique_ptr<char[]> block_;
    std::array<std::string_view, kKeyCodes> names_{};
};

// Loads the process-wide table from the fixed path: the number of declared
// keys, or -1. Does nothing after a first call (loaded or failed).
int init_keymap();

// The process-wide table, loading it first; nullptr when it failed.
const KeyCodeTable *keymap();

// Converts the keys of in (blank- or tab-separated, at most 255 bytes of it
// looked at) into out: direction 1 the shown form, 0 the written form (a
// key already written is not written again). Results go into out, each
// followed by a blank, while they fit into size bytes with a terminator;
// the last blank is removed. The length of out, or -1 when a key cannot be
// converted: with direction 0 in then holds that key (cut to size - 1).
// When the table could not be loaded, in is emptied, out is left alone and
// the result is 0.
int cvt_key_binding(std::string &out, std::string &in, std::size_t size,
                    int direction);

// The code of one key text of a binding (a number, or a name the
// process-wide table declares), or -1.
int key_code_of(std::string_view key);

// How a key press is written in a binding: the name the table declares for
// the key symbol with exactly these modifiers (X's masks: Shift 1, Ctrl 4,
// Meta 8; other bits are left out), else the ASCII code the key gives as a
// number that reads back as it ("^M" for Return, "^A" for Ctrl and a, "0x20"
// for the space bar, "0x61" for a), else the key symbol's name behind its
// modifier prefixes. "" for a modifier key alone, which is no key of a
// binding.
std::string key_text_of(unsigned long keysym, unsigned mask);

// The keys of a binding: its blank- or tab-separated words.
std::vector<std::string_view> split_keys(std::string_view binding);

// Merges a binding in place: "KP_Enter" beside other keys becomes "^M",
// repeated keys go (the first stays), the keys are joined by single blanks
// within size - 1 bytes. A single key is only trimmed.
void keycode_merge(std::string &text, std::size_t size);

// Tests only: forget the process-wide table, so that the next conversion
// loads it from the fixed path again; or load it from a text at once.
void keymap_forget_for_testing();
int keymap_load_for_testing(std::string_view bytes);

} // namespace kuv::env
