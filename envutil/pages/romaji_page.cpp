/*
 * Builds the romaji page and keeps its labels and radio buttons in step with the RomajiModel in
 * the record. make_romaji_page stores the view first and hands over build to run when the page is
 * shown, so a fill can arrive while there are no widgets; show tests for that. In the other
 * direction radio_toggled writes each choice straight into the model, which is why the page has no
 * pull in the page table. A reset changes the model here and leaves the display to the caller.
 */
#include "envutil/pages/romaji_page.h"

#include <algorithm>

#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/rk_mode.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/romaji_dialog.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

constexpr const char *kCustomLabel = "ユーザカスタマイズ";

void show(EnvUtilRecord *r) {
    RomajiModel &m = *r->romaji;
    RomajiView &v = romaji_view(r);
    // current_label stands for the whole set of widgets: build sets it together with the others
    // and forget_widgets clears it. While it is null the model alone is up to date, and build
    // shows it later.
    if (v.current_label == nullptr) {
        return;
    }
    gtk_label_set_text(GTK_LABEL(v.current_label), m.current_style.c_str());
    gtk_label_set_text(GTK_LABEL(v.base_label_widget), m.base_label.c_str());
    for (GtkWidget *w :
         {v.radio[kRkCustom - 1], v.base_caption, v.base_label_widget}) {
        gtk_widget_set_sensitive(w, m.custom_enabled);
    }
    // Style ids start at 1 and the array at 0, so style 3 is radio[2]. Where this switches
    // buttons, radio_toggled runs and writes the same id back.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.radio[m.style_id - 1]),
                                 TRUE);
}

// The model follows the buttons the user clicks.
void radio_toggled(GtkToggleButton *button, gpointer record) {
    // One choice in a radio group emits "toggled" twice, for the button going off and for the one
    // coming on. Only the latter names the new style.
    if (!gtk_toggle_button_get_active(button)) {
        return;
    }
    auto *r = static_cast<EnvUtilRecord *>(record);
    RomajiModel &m = *r->romaji;
    RomajiView &v = romaji_view(r);
    for (int i = 0; i < kRkCustom; ++i) {
        if (v.radio[i] == GTK_WIDGET(button)) {
            m.style_id = i + 1;
        }
    }
}

void forget_widgets(GtkWidget *, gpointer record) {
    RomajiView &v = romaji_view(static_cast<EnvUtilRecord *>(record));
    v.current_label = nullptr;
    v.radio = {};
    v.base_caption = nullptr;
    v.base_label_widget = nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    RomajiView &v = romaji_view(r);
    const char *labels[kRkCustom];
    for (int i = 0; i < kRkCustom; ++i) {
        // rklist is indexed by style id, so the first button takes rklist[1]; the last one, the
        // customisation, has its own label.
        labels[i] = i + 1 < kRkCustom ? rklist[i + 1].label : kCustomLabel;
    }
    StylePageWidgets w = build_style_page(
        r, page, kPageRomaji,
        {"現在のローマ字スタイル：", "ローマ字スタイル", labels, 2,
         "ローマ字カスタマイズ", G_CALLBACK(romaji_customize_dialog),
         G_CALLBACK(forget_widgets)});
    v.current_label = w.current_label;
    std::copy(w.radio.begin(), w.radio.end(), v.radio.begin());
    v.base_caption = w.base_caption;
    v.base_label_widget = w.base_label;

    // Done before the handlers are connected, so that setting the opening state does not count as
    // a choice by the user and mark the mode file as changed.
    show(r);
    for (int i = 0; i < kRkCustom; ++i) {
        g_signal_connect(v.radio[i], "toggled", G_CALLBACK(radio_toggled), r);
        // The customisation is chosen by the customise dialog, which marks
        // its files itself.
        if (i + 1 < kRkCustom) {
            g_signal_connect(v.radio[i], "clicked", G_CALLBACK(mark_changed),
                             change_flag(kChangeMode));
        }
    }
}

} // namespace

// Dereferences without a test, so make_romaji_page has to have run for this record.
RomajiView &romaji_view(EnvUtilRecord *r) {
    return *page_view<RomajiView>(r, kPageRomaji);
}

void make_romaji_page(EnvUtilRecord *r) {
    make_page_view<RomajiView>(r, kPageRomaji);
    envutil_add_page(r, page_row(kPageRomaji).tab, build,
                     PageBuild::when_shown);
}

void show_romaji_page(EnvUtilRecord *r, unsigned fill) {
    if ((fill & (kFillMode | kFillKanamap | kFillOrbimRomaji)) != 0) {
        show(r);
    }
}

int do_first_romaji_page(EnvUtilRecord *r) {
    std::string dir = deflib_path + "rk/";
    // On failure it returns before the customisation fields below are touched, and the -1 keeps
    // the reset button from showing the page or marking files.
    if (x_md_openfile(r, dir.c_str(), "mode") != 0) {
        std::string text = dir + "mode" + envutil_msg(kMsgCannotOpen);
        envutil_message_dialog(text.c_str());
        return -1;
    }
    RomajiModel &m = *r->romaji;
    m.custom_enabled = false;
    m.base_label = kRkNoBase;
    return 0;
}

} // namespace kuv::env
