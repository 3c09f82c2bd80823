#pragma once

// The page models that the settings files of the conversion environment and
// the front end fill: conversion, input and display, learning, dictionary and
// environment, and the key page. Plain data; the widget pointers are opaque
// here and set by the pages when they build their widgets. All texts are
// EUC-JP.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "envutil/core/settings.h"

typedef struct _GtkAdjustment GtkAdjustment;
typedef struct _GSList GSList;

namespace kuv::env {

struct EnvUtilRecord;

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

// Input and display page. The widget of kNyMaxDisp is the spin button; its
// adjustment sits beside the slots.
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
    GtkAdjustment *max_disp_adj = nullptr;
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

struct JishoPageModel {
    // The rows in file order. Once the page is built, the rows of its
    // list_view are the current ones and pull_jisho copies them back here.
    std::vector<DicRow> list;
    GtkWidget *list_view = nullptr;
    GtkWidget *fuzokugo_entry = nullptr;
    std::string fuzokugo; // the attached-word file
    GtkWidget *create_entry = nullptr;
    std::string create_mode = "create_without_confirm";
    GtkWidget *add_button = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *delete_button = nullptr;
    // The Add or Change dialog while it is open.
    GtkWidget *dlg_priority = nullptr;
    GtkWidget *dlg_window = nullptr;
    GtkWidget *dlg_dic_file = nullptr;
    GtkWidget *dlg_freq_file = nullptr;
    GtkWidget *dlg_dic_passwd = nullptr;
    GtkWidget *dlg_freq_passwd = nullptr;
    GtkWidget *dlg_dic_ro = nullptr;
    GtkWidget *dlg_freq_ro = nullptr;
    GtkWidget *dlg_dic_type = nullptr;
};

// Key page. The values are what the page shows; its labels are UTF-8, as
// GTK shows them. The page keeps style_id in step with its radio buttons
// and shows the rest when the files layer asks it to (show_key).
struct KeyModel {
    std::string current_style;       // label of the style in force
    int style_id = 1;                // of the active radio button, 1-5
    bool custom_sensitive = false;   // fifth button, caption and base label
    std::string base_label = "なし"; // base style of a customisation
    std::string base_text;           // style the customize dialog started from

    GtkWidget *current_label = nullptr;
    std::array<GtkWidget *, 5> radio{}; // in creation order
    GSList *group = nullptr;            // the toolkit's list, last first
    GtkWidget *base_caption = nullptr;
    GtkWidget *base_label_widget = nullptr;
    // The dialogs' widgets while they are open.
    GtkWidget *function_list = nullptr;
    GtkWidget *key_entry = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *key_change_window = nullptr;
};

// Environment page: the values of feprc that belong to no other page.
struct KankyoModel {
    GtkWidget *server_entry = nullptr;
    std::string server;
    GtkWidget *envrc_entry = nullptr;
    std::string envrc; // the conversion-environment file
    GtkWidget *sticky_check = nullptr;
    std::string sticky = "FALSE";
    GtkAdjustment *maxchg_adj = nullptr;
    GtkWidget *maxchg_spin = nullptr;
    std::string maxchg = "100";
    GtkAdjustment *maxbunsetsu_adj = nullptr;
    GtkWidget *maxbunsetsu_spin = nullptr;
    std::string maxbunsetsu = "80";
    GtkAdjustment *maxhistory_adj = nullptr;
    GtkWidget *maxhistory_spin = nullptr;
    std::string maxhistory = "11";
    std::string fepkey_path; // key file, a path expression; no widget
    std::string rkfile_path; // romaji directory, a path expression
    GtkWidget *delete_entry = nullptr;
    std::string delete_unit = "excellent_delete";
    GtkWidget *ascii_check = nullptr;
    std::string ascii_flag = "TRUE";
    GtkWidget *server_label = nullptr;
};

// Romaji page. What the files layer and the link change is plain data; the
// page shows it through file_page_view.show_romaji and keeps style_id in
// step with the radio buttons the user clicks. Labels are UTF-8.
struct RomajiModel {
    int style_id = 1;            // id of the active radio button, 1-6
    std::string current_style;   // the current-style label's text
    std::string base_text;       // the style the customise dialog started from
    std::string base_label;      // the base-style label's text
    bool custom_enabled = false; // sixth button, caption and base label

    // Widgets, set by the page while they exist.
    GtkWidget *current_label = nullptr;
    std::array<GtkWidget *, 6> radio{}; // creation order: ids 1-6
    GtkWidget *base_caption = nullptr;
    GtkWidget *base_label_widget = nullptr;
    GtkWidget *entry_window = nullptr;
    GtkWidget *table_list = nullptr;
    GtkWidget *add_button = nullptr;
    GtkWidget *change_button = nullptr;
    GtkWidget *delete_button = nullptr;
    GtkWidget *kana_entry = nullptr;
    GtkWidget *romaji_entry = nullptr;
    std::string selected_romaji; // of the row Change or Delete acts on
    std::string selected_kana;

    RomajiModel();
};

// The base-style label of no customisation.
extern const char *const kRkNoBase;

// The import and export pages (system mode): the file kind, a combo listing
// "kuvenvrc", "feprc", "orbimrc", "fepkey" and "KANAMAP" that starts empty,
// and the file's path, an entry of at most 127 characters.
struct FileKindPageData {
    GtkWidget *kind_combo = nullptr;
    GtkWidget *path_entry = nullptr;
};
struct ImportPageData : FileKindPageData {};
struct ExportPageData : FileKindPageData {};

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

// How the files layer reaches the widgets, filled by the pages. show_*
// shows model values in a page's widgets (slots first..last of a slot
// page); pull_* copies widget state into the model. A null entry, or a page
// whose widgets are not built, means the models alone are in force.
struct FilePageView {
    void (*show_henkan)(EnvUtilRecord *r, int first, int last) = nullptr;
    void (*show_nyuryoku)(EnvUtilRecord *r, int first, int last) = nullptr;
    void (*show_gakusyu)(EnvUtilRecord *r, int first, int last) = nullptr;
    void (*show_jisho)(EnvUtilRecord *r) = nullptr;
    void (*show_kankyo)(EnvUtilRecord *r) = nullptr;
    void (*show_romaji)(EnvUtilRecord *r) = nullptr;
    void (*show_key)(EnvUtilRecord *r) = nullptr;
    void (*pull_henkan)(EnvUtilRecord *r) = nullptr;
    void (*pull_nyuryoku)(EnvUtilRecord *r) = nullptr;
    void (*pull_gakusyu)(EnvUtilRecord *r) = nullptr;
    void (*pull_jisho)(EnvUtilRecord *r) = nullptr;
    void (*pull_kankyo)(EnvUtilRecord *r) = nullptr;
};
extern FilePageView file_page_view;

} // namespace kuv::env
