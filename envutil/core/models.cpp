/*
 * Holds the settings the dialogs work on: it stores dictionary rows and fixed-size value slots,
 * fills the models with their initial values and turns raw text into values a widget can show.
 * Each dictionary row is packed into one string, which the accessors cut up again on demand. The
 * value helpers replace unusable text by a usable choice and report no error.
 */
#include "envutil/core/models.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace kuv::env {

namespace {

std::string pack(const DicRow &row) {
    std::size_t n = 0;
    for (const std::string &f : row) {
        n += f.size() + 1;
    }
    std::string packed;
    packed.reserve(n);
    for (const std::string &f : row) {
        // A field ends at its first NUL. An embedded one would otherwise count as a separator and
        // shift all later fields.
        packed.append(f.data(), strnlen(f.data(), f.size()));
        packed += '\0';
    }
    return packed;
}

} // namespace

void DicList::push_back(const DicRow &row) {
    rows_.push_back(pack(row));
}

void DicList::set(std::size_t i, const DicRow &row) {
    rows_[i] = pack(row);
}

void DicList::erase(std::size_t i) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Skips k separators: in "a\0b\0c\0", k = 2 drops "a" and "b" and yields "c". A k past the last
// field yields an empty view. The view points into the stored row, so it must not be kept across a
// change to the list.
std::string_view DicList::field(std::size_t i, std::size_t k) const {
    std::string_view row = rows_[i];
    for (; k > 0; --k) {
        row.remove_prefix(row.find('\0') + 1);
    }
    return row.substr(0, row.find('\0'));
}

// Cuts all fields in one pass, where repeated calls of field would rescan the row from its start.
// The views have the same short life as those of field.
std::array<std::string_view, 8> DicList::fields(std::size_t i) const {
    std::array<std::string_view, 8> out;
    std::string_view rest = rows_[i];
    for (std::string_view &f : out) {
        std::size_t end = rest.find('\0');
        f = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    return out;
}

// Returns copies, which stay valid when the list changes.
DicRow DicList::operator[](std::size_t i) const {
    DicRow row;
    std::string_view rest = rows_[i];
    for (std::string &f : row) {
        std::size_t end = rest.find('\0');
        f.assign(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return row;
}

std::string_view slot_text(const SettingSlot &slot) {
    return {slot.value.data(), strnlen(slot.value.data(), slot.value.size())};
}

void slot_set(SettingSlot &slot, std::string_view text) {
    // Longer text is cut to kValueMax bytes; the slot needs one more byte for the terminator.
    std::size_t n = text.size() < kValueMax ? text.size() : kValueMax;
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (n > 0) {
        memcpy(slot.value.data(), text.data(), n);
    }
    slot.value[n] = '\0';
}

void text_set(std::string &dst, std::string_view text) {
    dst.assign(text.substr(0, kValueMax));
}

void henkan_set_initial(HenkanModel &m) {
    // The position in the list is the slot number, so the order matters.
    static const char *const init[kHenkanSlots] = {
        "HAN",   "HAN",   "HAN",   "REGULATION", "HIRAGANA",
        "TRUE",  "TRUE",  "FALSE", "FALSE",      "TRUE",
        "FALSE", "FALSE", "TRUE",  "TRUE",       "TRUE"};
    for (int i = 0; i < kHenkanSlots; ++i) {
        slot_set(m.slot[i], init[i]);
    }
}

void nyuryoku_set_initial(NyuryokuModel &m) {
    static const char *const init[kNyuryokuSlots] = {
        "TRUE", "TRUE", "TRUE", "spot", "multi",
        "TRUE", "TRUE", "TRUE", "TRUE", "10"};
    for (int i = 0; i < kNyuryokuSlots; ++i) {
        slot_set(m.slot[i], init[i]);
    }
}

void gakusyu_set_initial(GakusyuModel &m) {
    static const char *const init[kGakusyuSlots] = {
        "0",    "0",    "0",    "HIGH", "NORMAL",
        "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"};
    for (int i = 0; i < kGakusyuSlots; ++i) {
        slot_set(m.slot[i], init[i]);
    }
}

void kankyo_set_initial(KankyoModel &m) {
    m.server.clear();
    m.envrc.clear();
    m.sticky = "FALSE";
    m.maxchg = "100";
    m.maxbunsetsu = "80";
    m.maxhistory = "11";
    m.fepkey_path.clear();
    m.rkfile_path.clear();
    m.delete_unit = "excellent_delete";
    m.ascii_flag = "TRUE";
}

// The table must end with a row whose label is empty, as that alone stops the loop. With duplicate
// values the first row wins.
const ItemPtn *find_by_value(const ItemPtn *table, std::string_view value) {
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        if (value == row->value) {
            return row;
        }
    }
    return nullptr;
}

const ItemPtn *find_by_code(const ItemPtn *table, int code) {
    for (const ItemPtn *row = table; row->label[0] != '\0'; ++row) {
        if (row->code == code) {
            return row;
        }
    }
    return nullptr;
}

const char *combo_value(std::string_view value, const ItemPtn *table) {
    const ItemPtn *row = find_by_value(table, value);
    // An unknown value falls back to the first row of the table, so a combo always gets an entry
    // to show.
    return row != nullptr ? row->value : table[0].value;
}

const char *check_value(std::string_view value) {
    // Only the first letter decides: "true" and "T" give "TRUE", while "1" and empty text give
    // "FALSE".
    return !value.empty() && (value[0] == 'T' || value[0] == 't') ? "TRUE"
                                                                  : "FALSE";
}

// Clamps to lo..hi and rewrites the number in plain form. With 1..100, "250" gives "100" and
// "12ab" gives "12"; "abc" reads as 0 and gives "1".
std::string spin_value(std::string_view value, long lo, long hi) {
    // strtol needs a terminated string, which a view does not promise.
    std::string text(value.substr(0, kValueMax));
    long n = strtol(text.c_str(), nullptr, 10);
    if (n < lo) {
        n = lo;
    }
    if (n > hi) {
        n = hi;
    }
    return std::to_string(n);
}

const char *const kRkNoBase = "なし";

RomajiModel::RomajiModel() : base_label(kRkNoBase) {}

} // namespace kuv::env
