#include "envutil/pages/nyuryoku_page.h"

#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

const SlotComboRow kStyles[] = {
    {"句読点モード：", kNyKutouten, item_ptn8, kChangeKuvenvrc},
    {"括弧モード：", kNyKakko, item_ptn9, kChangeKuvenvrc},
    {"記号モード：", kNyKigou, item_ptn10, kChangeKuvenvrc},
};
const SlotComboRow kList[] = {
    {"位置：", kNyPosition, item_ptn11, kChangeOrbimrc},
    {"レイアウト：", kNyLayout, item_ptn12, kChangeOrbimrc},
};

const ItemPtn *table_of(int slot) {
    const ItemPtn *t = table_in(kStyles, slot);
    return t != nullptr ? t : table_in(kList, slot);
}

void show(EnvUtilRecord *r, int first, int last) {
    for (int s = first; s <= last && s <= kNyLayout; ++s) {
        slot_show(r->nyuryoku->slot[s], table_of(s));
    }
}

void pull(EnvUtilRecord *r) {
    for (int s = 0; s <= kNyLayout; ++s) {
        slot_pull(r->nyuryoku->slot[s], table_of(s));
    }
}

GtkWidget *combo_grid(NyuryokuModel &m, std::span<const SlotComboRow> rows) {
    GtkWidget *grid = page_grid();
    attach_combo_rows(grid, m.slot.data(), rows);
    return grid;
}

// The easy-input dialog's checks below "楽々入力を使用する"; like the spin
// button they exist only while the dialog is open.
const struct {
    const char *label;
    int slot;
} kPrediction[] = {
    {"リアルタイム予測", kNyYosokuRealtime},
    {"最終使用最優先", kNyYosokuLastIsFirst},
    {"学習", kNyYosokuLearn},
};

void follow_use(GtkWidget *check, gpointer frame) {
    gtk_widget_set_sensitive(GTK_WIDGET(frame), gtk_toggle_button_get_active(
                                                    GTK_TOGGLE_BUTTON(check)));
}

void rakuraku_ok(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    NyuryokuModel &m = *r->nyuryoku;
    for (int s = kNyYosokuUse; s <= kNyYosokuLearn; ++s) {
        SettingSlot &slot = m.slot[s];
        get_value_chkbtn(slot.widget, slot.value.data(), slot.value.size());
    }
    GtkWidget *spin = m.slot[kNyMaxDisp].widget;
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    slot_set(m.slot[kNyMaxDisp], gtk_entry_get_text(GTK_ENTRY(spin)));
    dialog_close_clicked(button, r->rakuraku_dialog);
    mark_changed(button, change_flag(kChangeKuvenvrc));
}

GtkWidget *dialog_check(SettingSlot &slot, const char *label) {
    GtkWidget *check = gtk_check_button_new_with_label(label);
    set_checkbutton(check, slot.value.data());
    slot.widget = check;
    g_signal_connect(check, "destroy", G_CALLBACK(slot_forget_widget), &slot);
    return check;
}

void rakuraku_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    NyuryokuModel &m = *r->nyuryoku;
    GtkWidget *dialog = page_dialog_new(r, "Rakuraku Nyuryoku");
    r->rakuraku_dialog = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &r->rakuraku_dialog);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *use = dialog_check(m.slot[kNyYosokuUse], "楽々入力を使用する");
    gtk_box_pack_start(GTK_BOX(vbox), use, FALSE, FALSE, 0);
    GtkWidget *frame = make_frame("設定", GTK_SHADOW_NONE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    follow_use(use, frame);
    g_signal_connect(use, "clicked", G_CALLBACK(follow_use), frame);

    GtkWidget *grid = page_grid();
    gtk_container_add(GTK_CONTAINER(frame), grid);
    int row = 0;
    for (const auto &p : kPrediction) {
        gtk_grid_attach(GTK_GRID(grid), dialog_check(m.slot[p.slot], p.label),
                        0, row++, 1, 1);
    }
    gtk_grid_attach(GTK_GRID(grid), page_label("最大候補数："), 0, row, 1, 1);
    // GTK 3 keeps a value below upper - page size: a spin button has none.
    GtkAdjustment *adj = gtk_adjustment_new(10, 1, 10, 1, 10, 0);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, 0);
    set_value(adj, m.slot[kNyMaxDisp].value.data());
    m.max_disp_adj = adj;
    m.slot[kNyMaxDisp].widget = spin;
    g_signal_connect(spin, "destroy", G_CALLBACK(slot_forget_widget),
                     &m.slot[kNyMaxDisp]);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, row, 1, 1);

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       page_dialog_buttons(dialog, G_CALLBACK(rakuraku_ok), r,
                                           "ENVUTIL_RAKURAKU"),
                       TRUE, TRUE, 0);
    page_dialog_run(r, dialog);
    m.max_disp_adj = nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    NyuryokuModel &m = *r->nyuryoku;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), combo_grid(m, kStyles), FALSE, FALSE, 0);
    GtkWidget *list = make_frame("次候補一覧", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), list, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(list), combo_grid(m, kList));

    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(hbox), buttons, FALSE, FALSE, 0);
    GtkWidget *upper = page_button_box(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(buttons), upper, TRUE, TRUE, 0);
    GtkWidget *raku = make_button("楽々入力設定", 5);
    g_signal_connect(raku, "clicked", G_CALLBACK(rakuraku_clicked), r);
    gtk_box_pack_start(GTK_BOX(upper), raku, FALSE, FALSE, 0);
    GtkWidget *lower = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_start(GTK_BOX(buttons), lower, TRUE, TRUE, 0);
    page_reset_button(lower, r, kPageNyuryoku);
}

} // namespace

void make_hyouji_nyuryoku_page(EnvUtilRecord *r) {
    file_page_view.show_nyuryoku = show;
    file_page_view.pull_nyuryoku = pull;
    envutil_add_page(r, page_row(kPageNyuryoku).tab, build,
                     PageBuild::when_shown);
}

int do_first_nyuryoku_page(EnvUtilRecord *r) {
    std::string envrc;
    std::string orbimrc;
    if (!read_default_file(deflib_path + "kuvenvrc", envrc) ||
        !read_default_file(libdir_path + "orbimrc", orbimrc)) {
        return -1;
    }
    nyuryoku_set_initial(*r->nyuryoku);
    kuvenvrc_defaults_nyuryoku(r, envrc);
    orbimrc_defaults_nyuryoku(r, orbimrc);
    show(r, 0, kNyuryokuSlots - 1);
    return 0;
}

} // namespace kuv::env
