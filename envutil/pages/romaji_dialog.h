#pragma once

// The customise dialog of the romaji page, which lists the romaji-kana
// table, and its add / change dialog.

#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace kuv::env {

// "clicked" of "ローマ字カスタマイズ", data the main record: the customise
// dialog for the style chosen on the page, until it is closed.
void romaji_customize_dialog(GtkWidget *button, gpointer record);

// The twelve symbols a kana text may hold besides hiragana and katakana,
// as EUC-JP codes, ended by 0.
extern const unsigned short kigou_array[13];
// 1 when code is one of them, else 0.
int is_kigou(unsigned code);

// The checks of the add / change dialog, over the texts of its entries.
// A romaji: one to three characters from "!" to "}" without the backslash;
// its letters become capitals unless keep_case (the ＥＧＧ風 style). A kana
// (EUC-JP): hiragana, katakana and the symbols above only. 0 or -1.
int romaji_text_check(std::string &romaji, bool keep_case);
int kana_text_check(std::string_view kana);

} // namespace kuv::env
