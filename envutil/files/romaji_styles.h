#pragma once

// The romaji styles and the romaji-kana table: the style table rklist, the
// table rkhyo that the customise dialog edits, and what the files layer and
// the link do to the romaji page model (RomajiModel, core/models.h). The
// two file formats behind them are kanamap.h (the table file) and rk_mode.h
// (the mode file). No GTK here.
//
// Labels are UTF-8, like every text GTK shows; romaji and kana texts of the
// table are EUC-JP, like the files they come from.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "envutil/core/models.h"

namespace kuv::env {

struct EnvUtilRecord;

// One row of rklist. A style is a mode file and a table file in the
// library's rk/ directory; code is what orbim is told for it.
struct RkStyle {
    int id;
    const char *mode_file;    // nullptr: none
    const char *kanamap_file; // nullptr: none
    const char *label;        // nullptr: none
    int code;
};

// Entry 0 is the product's default (the first button), 1-5 the ready-made
// styles, 6 the user customisation, 7 ends the table.
inline constexpr int kRkStyles = 8;
extern const RkStyle rklist[kRkStyles];
inline constexpr int kRkCustom = 6;

// The first entry from entry 1 on whose label is label; -1 when none.
int rk_entry_of_label(std::string_view label);

// The code orbim is told for a style id; 77 outside 0-6.
int rk_code_of_id(int id);

// The table: at most 512 entries, romaji and kana at most 7 bytes each.
inline constexpr std::size_t kRkhyoMax = 512;
inline constexpr std::size_t kRkTextMax = 7;

struct RkEntry {
    std::string romaji;
    std::string kana;
    bool operator==(const RkEntry &) const = default;
};
using RkTable = std::vector<RkEntry>;

// At most kRkTextMax bytes of an EUC-JP text, never half a character: a
// cut that would split one drops it whole, so that no file gets a stray
// lead byte.
std::string rk_cut(std::string_view text);

extern RkTable rkhyo;
inline std::size_t rkhyo_count() {
    return rkhyo.size();
}

// The table file last read, which the writer copies from; the last special
// double-consonant line read ("tch ... ch"), written back after the table.
extern std::string current_kanamap_path;
extern std::string rk_tch_line;

// Activates the button of a style id: 2-6 that one, any other id the first.
void romaji_radio_button_set_active(RomajiModel &m, int id);

// Shows rklist entry k as the style in force (current label and its button).
void rk_show_style(EnvUtilRecord *r, int k);
// Shows rklist entry k as the base of a customisation in force: current and
// base-style label, the customisation enabled and its button active.
void rk_show_custom(EnvUtilRecord *r, int k);
// Shows entry k, as a customisation when the user's romaji directory (the
// system's in system mode) holds its table file.
void rk_show_style_or_custom(EnvUtilRecord *r, int k);

// What decides Apply's and Try's romaji steps: the position of the active
// button in the toolkit's group list (last-created first, so 0 is the
// customisation), or -1 without a page model; the table-file name of the
// style the base-style label names (nullptr when none).
int romaji_style_choice(EnvUtilRecord *r);
const char *rk_table_of_base_label(EnvUtilRecord *r);

// What the customise dialog confirmed: a copy of the table, and beside it
// the base it was edited from and the file it was read from, so that a
// cancelled dialog gives back all of it. romaji_custom_accepted is 1 once a
// table was confirmed (or imported).
extern RkTable accepted_rkhyo;
extern int romaji_custom_accepted;
extern int romaji_dialog_style; // the style id the dialog was opened for
extern int romaji_base_style;   // the style id a customisation is based on

// The customise dialog's OK with the rows of its list: they become rkhyo and
// accepted_rkhyo (at most 512, texts cut to 7 bytes), the customisation is
// enabled and shown with the base-style text as its base, and marked
// accepted.
void rk_accept_table(EnvUtilRecord *r, const RkTable &rows);
// An imported table file, just read into rkhyo, becomes the confirmed table
// the same way (with its base and file), and is marked accepted; the page's
// style stays as the file's marker, if any, made it.
void rk_accept_imported_table(EnvUtilRecord *r);
// The customise dialog's Cancel: the confirmed table (with its base and
// source file) comes back when there is one.
void rk_cancel_table(EnvUtilRecord *r);

// Before a customisation is written or tried: its table in rkhyo. A
// confirmed one is there already (put back when another style's table was
// looked at since); otherwise the customisation's own file, found as the
// customise dialog finds it, is read, so that a Try or Apply that did not
// open the dialog hands on the user's table, not whatever rkhyo held; the
// base it was read for becomes romaji_base_style. -1 when the base-style
// label names no style or its table cannot be read.
int rk_custom_table_ready(EnvUtilRecord *r);

// The table of a ready-made style for the customise dialog, read into rkhyo
// from the system's copy (system mode) or the library's, the style's label
// the base-style text. -1 when there is none or it cannot be read.
int rk_read_style_table(EnvUtilRecord *r, int id);

// The next piece of a romaji file: at most 1023 bytes, up to and including a
// line feed. Empty at the end.
std::string_view rk_next_piece(std::string_view file, std::size_t &pos);
// A piece's text as a C string sees it: up to a NUL.
std::string_view rk_piece_text(std::string_view piece);

} // namespace kuv::env
