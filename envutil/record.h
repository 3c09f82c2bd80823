#pragma once

// The utility's main record: one block of pointers that every page builder,
// button handler and the link with orbim receive. It lives for the whole run
// and is never freed; every field starts as nullptr.

typedef struct _GtkWidget GtkWidget;

struct HenkanModel;    // conversion page
struct NyuryokuModel;  // input and display page
struct GakusyuModel;   // learning page
struct KeyModel;       // key page
struct RomajiModel;    // romaji page
struct JishoPageModel; // dictionary page
struct KankyoModel;    // environment page, also the values of feprc
struct ImportPageData; // system mode only
struct ExportPageData; // system mode only

struct EnvUtilRecord {
    GtkWidget *window = nullptr;
    GtkWidget *notebook = nullptr;
    HenkanModel *henkan = nullptr;
    NyuryokuModel *nyuryoku = nullptr;
    GakusyuModel *gakusyu = nullptr;
    KeyModel *key = nullptr;
    RomajiModel *romaji = nullptr;
    JishoPageModel *jisho = nullptr;
    KankyoModel *kankyo = nullptr;
    ImportPageData *import_page = nullptr;
    ExportPageData *export_page = nullptr;
    // Page dialogs while they are open.
    GtkWidget *hosei_dialog = nullptr;
    GtkWidget *rakuraku_dialog = nullptr;
    GtkWidget *key_custom_dialog = nullptr;
    GtkWidget *romaji_custom_dialog = nullptr;
    // The button row; try_button stays nullptr without -w.
    GtkWidget *ok_button = nullptr;
    GtkWidget *cancel_button = nullptr;
    GtkWidget *apply_button = nullptr;
    GtkWidget *try_button = nullptr;
    GtkWidget *help_button = nullptr;
};
