#pragma once

// The utility's main record: one block that every page builder, button
// handler and the link with orbim receive. It lives for the whole run. It
// owns the page models of the modules that have one: they are made, with
// their construction values, together with the record and go with it.

#include <memory>

#include "envutil/core/try_state.h"

typedef struct _GtkWidget GtkWidget;

namespace kuv::env {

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
    EnvUtilRecord();
    ~EnvUtilRecord();
    EnvUtilRecord(const EnvUtilRecord &) = delete;
    EnvUtilRecord &operator=(const EnvUtilRecord &) = delete;

    GtkWidget *window = nullptr;
    GtkWidget *notebook = nullptr;
    std::unique_ptr<HenkanModel> henkan;
    std::unique_ptr<NyuryokuModel> nyuryoku;
    std::unique_ptr<GakusyuModel> gakusyu;
    std::unique_ptr<KeyModel> key;
    std::unique_ptr<RomajiModel> romaji;
    std::unique_ptr<JishoPageModel> jisho;
    std::unique_ptr<KankyoModel> kankyo;
    // Made by their pages, which exist in system mode only.
    std::unique_ptr<ImportPageData> import_page;
    std::unique_ptr<ExportPageData> export_page;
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

    // What Try has handed to orbim and Apply or Cancel must end.
    TryState try_state;
};

} // namespace kuv::env
