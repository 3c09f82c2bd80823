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

// A row gives the label, the slot, the item table and the flag to mark on a change: kStyles marks
// kuvenvrc and kList marks orbimrc. A slot added here must not lie above kNyLayout, or show and
// pull will pass it by.
const SlotComboRow kStyles[] = {
    {"句読点モード：", kNyKutouten, item_ptn8, kChangeKuvenvrc},
    {"括弧モード：", kNyKakko, item_ptn9, kChangeKuvenvrc},
    {"記号モード：", kNyKigou, item_ptn10, kChangeKuvenvrc},
};
const SlotComboRow kList[] = {
    {"位置：", kNyPosition, item_ptn11, kChangeOrbimrc},
    {"レイアウト：", kNyLayout, item_ptn12, kChangeOrbimrc},
};

// Null when neither table has a row for the slot.
const ItemPtn *table_of(int slot) {
    const ItemPtn *t = table_in(kStyles, slot);
    return t != nullptr ? t : table_in(kList, slot);
}

void show_slots(EnvUtilRecord *r, int first, int last) {
    NyuryokuView &v = nyuryoku_view(r);
    for (int s = first; s <= last && s <= kNyLayout; ++s) {
        slot_show(v.slot[s], r->nyuryoku->slot[s], table_of(s));
    }
}

GtkWidget *combo_grid(EnvUtilRecord *r, std::span<const SlotComboRow> rows) {
    GtkWidget *grid = page_grid();
    attach_combo_rows(grid, nyuryoku_view(r).slot.data(),
                      r->nyuryoku->slot.data(), rows);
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

// An insensitive frame makes its children insensitive too. It is only a matter of display: OK
// still stores the values of greyed settings.
void follow_use(GtkWidget *check, gpointer frame) {
    gtk_widget_set_sensitive(GTK_WIDGET(frame), gtk_toggle_button_get_active(
                                                    GTK_TOGGLE_BUTTON(check)));
}

void rakuraku_ok(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    NyuryokuModel &m = *r->nyuryoku;
    NyuryokuView &v = nyuryoku_view(r);
    for (int s = kNyYosokuUse; s <= kNyYosokuLearn; ++s) {
        SettingSlot &slot = m.slot[s];
        get_value_chkbtn(v.slot[s], slot.value.data(), slot.value.size());
    }
    GtkWidget *spin = v.slot[kNyMaxDisp];
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    slot_set(m.slot[kNyMaxDisp], gtk_entry_get_text(GTK_ENTRY(spin)));
    dialog_close_clicked(button, v.rakuraku_dialog);
    mark_changed(button, change_flag(kChangeKuvenvrc));
}

GtkWidget *dialog_check(EnvUtilRecord *r, int s, const char *label) {
    GtkWidget *check = gtk_check_button_new_with_label(label);
    set_checkbutton(check, r->nyuryoku->slot[s].value.data());
    GtkWidget *&widget = nyuryoku_view(r).slot[s];
    widget = check;
    g_signal_connect(check, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &widget);
    return check;
}

void rakuraku_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    NyuryokuModel &m = *r->nyuryoku;
    NyuryokuView &v = nyuryoku_view(r);
    GtkWidget *dialog = page_dialog_new(r, "Rakuraku Nyuryoku");
    v.rakuraku_dialog = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &v.rakuraku_dialog);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *use = dialog_check(r, kNyYosokuUse, "楽々入力を使用する");
    gtk_box_pack_start(GTK_BOX(vbox), use, FALSE, FALSE, 0);
    GtkWidget *frame = make_frame("設定", GTK_SHADOW_NONE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    follow_use(use, frame);
    g_signal_connect(use, "clicked", G_CALLBACK(follow_use), frame);

    GtkWidget *grid = page_grid();
    gtk_container_add(GTK_CONTAINER(frame), grid);
    int row = 0;
    for (const auto &p : kPrediction) {
        gtk_grid_attach(GTK_GRID(grid), dialog_check(r, p.slot, p.label), 0,
                        row++, 1, 1);
    }
    GtkWidget *max_label = page_label("最大候補数：");
    gtk_grid_attach(GTK_GRID(grid), max_label, 0, row, 1, 1);
    // GTK 3 keeps a value below upper - page size: a spin button has none.
    GtkAdjustment *adj = gtk_adjustment_new(10, 1, 10, 1, 10, 0);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, 0);
    set_value(adj, m.slot[kNyMaxDisp].value.data());
    v.max_disp_adj = adj;
    v.slot[kNyMaxDisp] = spin;
    g_signal_connect(spin, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &v.slot[kNyMaxDisp]);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, row, 1, 1);
    label_widget(max_label, spin);

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       page_dialog_buttons(dialog, G_CALLBACK(rakuraku_ok), r,
                                           "ENVUTIL_RAKURAKU"),
                       TRUE, TRUE, 0);
    page_dialog_run(r, dialog);
    v.max_disp_adj = nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), combo_grid(r, kStyles), FALSE, FALSE, 0);
    GtkWidget *list = make_frame("次候補一覧", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), list, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(list), combo_grid(r, kList));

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

NyuryokuView &nyuryoku_view(EnvUtilRecord *r) {
    return *page_view<NyuryokuView>(r, kPageNyuryoku);
}

void make_hyouji_nyuryoku_page(EnvUtilRecord *r) {
    make_page_view<NyuryokuView>(r, kPageNyuryoku);
    envutil_add_page(r, page_row(kPageNyuryoku).tab, build,
                     PageBuild::when_shown);
}

void show_nyuryoku_page(EnvUtilRecord *r, unsigned fill) {
    if ((fill & kFillOrbimRecord) != 0) {
        show_slots(r, 0, kNyuryokuSlots - 1);
        return;
    }
    if ((fill & kFillKuvenvrc) != 0) {
        show_slots(r, kNyKutouten, kNyKigou);
    }
    if ((fill & kFillOrbimrc) != 0) {
        show_slots(r, kNyPosition, kNyLayout);
    }
}

void pull_nyuryoku_page(EnvUtilRecord *r) {
    NyuryokuView &v = nyuryoku_view(r);
    for (int s = 0; s <= kNyLayout; ++s) {
        slot_pull(v.slot[s], r->nyuryoku->slot[s], table_of(s));
    }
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
    return 0;
}

} // namespace kuv::env
