#pragma once

// The page models that the settings files of the conversion environment and
// the front end fill: conversion, input and display, learning, dictionary and
// environment, and the key page. Values only, whether or not a page has
// made its widgets (each page keeps those in a view of its own). All texts
// are EUC-JP.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "envutil/core/settings.h"

namespace kuv::env {

// Every value of the settings files holds at most this many bytes.
inline constexpr std::size_t kValueMax = 1023;

std::string_view slot_text(const SettingSlot &slot);
void slot_set(SettingSlot &slot, std::string_view text);
// text cut to kValueMax bytes.
void text_set(std::string &dst, std::string_view text);

// Conversion page, slots as in HenkanSlot.
enum HenkanSlot : int {
    kHkGijiNumber,
    kHkGijiEisuu,
    kHkGijiKigou,
    kHkOkuriKijun,
    kHkSettouKouho,
    kHkFukugouYuusen,
    kHkYuragi,
    kHkRendaku,
    kHkKuten, // kept in feprc
    kHkNihongoKousei,
    kHkTankan, // single kanji excluded (unuse_hinsi)
    kHkJinmei, // person names excluded (unuse_hinsi)
    kHkBoinKabusoku,
    kHkShiinChoka,
    kHkNChoka,
    kHenkanSlots
};

struct HenkanModel {
    std::array<SettingSlot, kHenkanSlots> slot;
};

// Input and display page. The widget of kNyMaxDisp is the easy-input
// dialog's spin button.
enum NyuryokuSlot : int {
    kNyKutouten,
    kNyKakko,
    kNyKigou,
    kNyPosition, // kept in orbimrc
    kNyLayout,   // kept in orbimrc
    kNyYosokuUse,
    kNyYosokuRealtime,
    kNyYosokuLastIsFirst,
    kNyYosokuLearn,
    kNyMaxDisp,
    kNyuryokuSlots
};

struct NyuryokuModel {
    std::array<SettingSlot, kNyuryokuSlots> slot;
};

enum GakusyuSlot : int {
    kGkMuhenkan,
    kGkBunsetsugiri,
    kGkFiUserDic,
    kGkHindo,
    kGkFiHindo,
    kGkSaisyuSiyou,
    kGkOkuri,
    kGkSettou,
    kGkSetubi,
    kGkHanyou,
    kGakusyuSlots
};

struct GakusyuModel {
    std::array<SettingSlot, kGakusyuSlots> slot;
};

// One dictionary: the eight fields of a setdic line, in order.
using DicRow = std::array<std::string, 8>;

// The dictionary rows, packed: a row is its eight fields in one string,
// each ended by a NUL (no field holds one: the readers stop at a NUL), so
// that a row costs about what its line does and not eight strings.
class DicList {
public:
    class const_iterator {
    public:
        using value_type = DicRow;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const DicList *l, std::size_t i) : l_(l), i_(i) {}
        DicRow operator*() const { return (*l_)[i_]; }
        const_iterator &operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator &o) const { return i_ == o.i_; }

    private:
        const DicList *l_ = nullptr;
        std::size_t i_ = 0;
    };

    DicList() = default;
    DicList(std::initializer_list<DicRow> rows) {
        for (const DicRow &row : rows) {
            push_back(row);
        }
    }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear() { rows_.clear(); }
    void reserve(std::size_t n) { rows_.reserve(n); }
    void push_back(const DicRow &row);
    // Row i becomes row; row i goes (i below size()).
    void set(std::size_t i, const DicRow &row);
    void erase(std::size_t i);
    // Field k of row i without unpacking the row.
    std::string_view field(std::size_t i, std::size_t k) const;
    // Every field of row i, the same way.
    std::array<std::string_view, 8> fields(std::size_t i) const;
    DicRow operator[](std::size_t i) const;
    DicRow back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    operator std::vector<DicRow>() const {
        return std::vector<DicRow>(begin(), end());
    }
    bool operator==(const DicList &) const = default;

private:
    std::vector<std::string> rows_;
};

struct JishoPageModel {
    // The rows in file order. Once the page is built, the rows of its list
    // are the current ones and its pull copies them back here.
    DicList list;
    std::string fuzokugo; // the attached-word file
    std::string create_mode = "create_without_confirm";
};

// Key page. The values are what the page shows; its labels are UTF-8, as
// GTK shows them. The page keeps style_id in step with its radio buttons.
struct KeyModel {
    std::string current_style;       // label of the style in force
    int style_id = 1;                // of the active radio button, 1-5
    bool custom_sensitive = false;   // fifth button, caption and base label
    std::string base_label = "なし"; // base style of a customisation
    std::string base_text;           // style the customize dialog started from
    // The binding table (keylist) holds what orbim sent last, not the
    // bindings of a key file.
    bool bindings_from_orbim = false;
};

// Environment page: the values of feprc that belong to no other page.
struct KankyoModel {
    std::string server;
    std::string envrc; // the conversion-environment file
    std::string sticky = "FALSE";
    std::string maxchg = "100";
    std::string maxbunsetsu = "80";
    std::string maxhistory = "11";
    std::string fepkey_path; // key file, a path expression; no widget
    std::string rkfile_path; // romaji directory, a path expression
    std::string delete_unit = "excellent_delete";
    std::string ascii_flag = "TRUE";
};

// Romaji page. The page keeps style_id in step with the radio buttons the
// user clicks. Labels are UTF-8.
struct RomajiModel {
    int style_id = 1;            // id of the active radio button, 1-6
    std::string current_style;   // the current-style label's text
    std::string base_text;       // the style the customise dialog started from
    std::string base_label;      // the base-style label's text
    bool custom_enabled = false; // sixth button, caption and base label
    // What the confirmed table (accepted_rkhyo) was edited from, given
    // back with it.
    std::string accepted_base_text;
    std::string accepted_source;
    // A table imported without a style marker, which Apply writes though
    // the style in force is not a customisation.
    bool table_imported = false;
    std::string selected_romaji; // of the row Change or Delete acts on
    std::string selected_kana;

    RomajiModel();
};

// The base-style label of no customisation.
extern const char *const kRkNoBase;

// Construction values of the pages (what they show before any file is read).
void henkan_set_initial(HenkanModel &m);
void nyuryoku_set_initial(NyuryokuModel &m);
void gakusyu_set_initial(GakusyuModel &m);
void kankyo_set_initial(KankyoModel &m);

// What a widget would make of a model value: the value of the row a combo
// shows for it (the first row when none matches), the state of a check
// ("TRUE" when the text begins with T or t), and the text of a spin button
// over [lo, hi] (the leading decimal number, clamped).
const char *combo_value(std::string_view value, const ItemPtn *table);
const char *check_value(std::string_view value);
std::string spin_value(std::string_view value, long lo, long hi);

// Lookups by value and by code; nullptr when no row matches.
const ItemPtn *find_by_value(const ItemPtn *table, std::string_view value);
const ItemPtn *find_by_code(const ItemPtn *table, int code);

} // namespace kuv::env
