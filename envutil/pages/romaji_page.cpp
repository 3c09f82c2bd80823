#include "envutil/pages/romaji_page.h"

#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/rkmode.h"
#include "envutil/files/romaji.h"
#include "envutil/pages/page.h"
#include "envutil/pages/pageparts.h"
#include "envutil/pages/pages.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace {

constexpr const char *kCustomLabel = "ユーザカスタマイズ";

// Message of a file that cannot be opened, after its path.
constexpr int kMsgCannotOpen = 62;

void show(EnvUtilRecord *r) {
    RomajiModel &m = *r->romaji;
    if (m.current_label == nullptr) {
        return;
    }
    gtk_label_set_text(GTK_LABEL(m.current_label), m.current_style.c_str());
    gtk_label_set_text(GTK_LABEL(m.base_label_widget), m.base_label.c_str());
    for (GtkWidget *w :
         {m.radio[kRkCustom - 1], m.base_caption, m.base_label_widget}) {
        gtk_widget_set_sensitive(w, m.custom_enabled);
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m.radio[m.style_id - 1]),
                                 TRUE);
}

// The model follows the buttons the user clicks.
void radio_toggled(GtkToggleButton *button, gpointer record) {
    if (!gtk_toggle_button_get_active(button)) {
        return;
    }
    RomajiModel &m = *static_cast<EnvUtilRecord *>(record)->romaji;
    for (int i = 0; i < kRkCustom; ++i) {
        if (m.radio[i] == GTK_WIDGET(button)) {
            m.style_id = i + 1;
        }
    }
}

void forget_widgets(GtkWidget *, gpointer record) {
    RomajiModel &m = *static_cast<EnvUtilRecord *>(record)->romaji;
    m.current_label = nullptr;
    m.radio = {};
    m.base_caption = nullptr;
    m.base_label_widget = nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    RomajiModel &m = *r->romaji;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    g_signal_connect(hbox, "destroy", G_CALLBACK(forget_widgets), r);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 5);

    GtkWidget *current = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(left), current, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(current),
                       gtk_label_new("現在のローマ字スタイル："), FALSE, FALSE,
                       0);
    m.current_label = gtk_label_new(m.current_style.c_str());
    gtk_box_pack_start(GTK_BOX(current), m.current_label, FALSE, FALSE, 0);

    GtkWidget *frame = make_frame("ローマ字スタイル", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), frame, FALSE, FALSE, 0);
    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    GSList *group = nullptr;
    for (int i = 0; i < kRkCustom; ++i) {
        const char *label =
            i + 1 < kRkCustom ? rklist[i + 1].label : kCustomLabel;
        m.radio[i] = gtk_radio_button_new_with_label(group, label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(m.radio[i]));
        gtk_grid_attach(GTK_GRID(grid), m.radio[i], 0, i, 2, 1);
    }
    m.base_caption = page_label("基本スタイル：");
    gtk_grid_attach(GTK_GRID(grid), m.base_caption, 0, kRkCustom, 1, 1);
    m.base_label_widget = page_label(m.base_label.c_str());
    gtk_grid_attach(GTK_GRID(grid), m.base_label_widget, 1, kRkCustom, 1, 1);
    GtkWidget *custom = make_button("ローマ字カスタマイズ", 5);
    g_signal_connect(custom, "clicked", G_CALLBACK(romaji_customize_dialog), r);
    gtk_grid_attach(GTK_GRID(grid), custom, 1, kRkCustom + 1, 1, 1);

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, kPageRomaji);

    show(r);
    for (int i = 0; i < kRkCustom; ++i) {
        g_signal_connect(m.radio[i], "toggled", G_CALLBACK(radio_toggled), r);
        // The customisation is chosen by the customise dialog, which marks
        // its files itself.
        if (i + 1 < kRkCustom) {
            g_signal_connect(m.radio[i], "clicked", G_CALLBACK(mark_changed),
                             change_flag(kChangeMode));
        }
    }
}

} // namespace

void make_romaji_page(EnvUtilRecord *r) {
    file_page_view.show_romaji = show;
    envutil_add_page(r, page_row(kPageRomaji).tab, build,
                     PageBuild::when_shown);
}

int do_first_romaji_page(EnvUtilRecord *r) {
    std::string dir = deflib_path + "rk/";
    if (x_md_openfile(r, dir.c_str(), "mode") != 0) {
        std::string text = dir + "mode" + envutil_msg(kMsgCannotOpen);
        envutil_message_dialog(text.c_str());
        return -1;
    }
    RomajiModel &m = *r->romaji;
    m.custom_enabled = false;
    m.base_label = kRkNoBase;
    show(r);
    return 0;
}
