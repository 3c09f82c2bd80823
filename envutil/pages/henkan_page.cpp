/*
 * Builds the conversion page, puts it first in the notebook and carries its values between the
 * model and the widgets by slot number. Slots up to kHkJinmei go through show and pull. The input
 * corrections take another path: their check buttons are made from the model each time the dialog
 * opens and are copied back by its OK handler. The settings come from two files, kuvenvrc and, for
 * kHkKuten, feprc, which is why showing, marking changes and resetting each distinguish them.
 */
#include "envutil/pages/henkan_page.h"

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

// The combos of the page, rows 0 to 4 of its table.
const SlotComboRow kCombos[] = {
    {"数字：", kHkGijiNumber, item_ptn4, kChangeKuvenvrc},
    {"アルファベット：", kHkGijiEisuu, item_ptn5, kChangeKuvenvrc},
    {"記号：", kHkGijiKigou, item_ptn15, kChangeKuvenvrc},
    {"送り基準モード：", kHkOkuriKijun, item_ptn6, kChangeKuvenvrc},
    {"接頭語：", kHkSettouKouho, item_ptn7, kChangeKuvenvrc},
};

// The change flag is held per row because one table mixes files: kHkKuten marks feprc, the other
// rows kuvenvrc.
struct CheckRow {
    const char *label;
    int slot;
    int entry;
};
const CheckRow kChecks[] = {
    {"複合語変換モード", kHkFukugouYuusen, kChangeKuvenvrc},
    {"揺らぎモード", kHkYuragi, kChangeKuvenvrc},
    {"連濁モード", kHkRendaku, kChangeKuvenvrc},
    {"句点変換", kHkKuten, kChangeFeprc},
    {"日本語校正", kHkNihongoKousei, kChangeKuvenvrc},
};

// The input corrections live only in the dialog.
const CheckRow kCorrections[] = {
    {"母音の過不足", kHkBoinKabusoku, kChangeKuvenvrc},
    {"子音の超過", kHkShiinChoka, kChangeKuvenvrc},
    {"Ｎの超過", kHkNChoka, kChangeKuvenvrc},
};

// Looks in the rows the combos were built from, so show and pull cannot use a different item table
// than the widget.
const ItemPtn *table_of(int slot) {
    return table_in(kCombos, slot);
}

// Shows slots first to last, both included, but stops at kHkJinmei whatever last says. A caller
// may therefore pass kHenkanSlots - 1 for the whole page without reaching the slots past it.
void show_slots(EnvUtilRecord *r, int first, int last) {
    HenkanView &v = henkan_view(r);
    for (int s = first; s <= last && s <= kHkJinmei; ++s) {
        slot_show(v.slot[s], r->henkan->slot[s], table_of(s));
    }
}

// Commits the dialog. The corrections reach the model here and not through pull_henkan_page, so
// ticks changed in the dialog have no effect on the model until this runs.
void hosei_ok(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    HenkanView &v = henkan_view(r);
    for (const CheckRow &c : kCorrections) {
        SettingSlot &slot = r->henkan->slot[c.slot];
        get_value_chkbtn(v.slot[c.slot], slot.value.data(), slot.value.size());
    }
    // Closing comes after the loop: once the check buttons are destroyed, their entries in v.slot
    // are null and there is nothing left to read.
    dialog_close_clicked(button, v.hosei_dialog);
    mark_changed(button, change_flag(kChangeKuvenvrc));
}

// Builds the correction dialog anew on each click. The view holds its widgets only while they
// exist, since the destroy handlers set the stored pointers back to null.
void hosei_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    HenkanView &v = henkan_view(r);
    GtkWidget *dialog = page_dialog_new(r, "Nyuryoku Hosei");
    v.hosei_dialog = dialog;
    // The handler keeps the address of the field, so the view must outlive the dialog.
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &v.hosei_dialog);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *frame = make_frame("入力補正", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(frame), box);
    for (const CheckRow &c : kCorrections) {
        SettingSlot &slot = r->henkan->slot[c.slot];
        GtkWidget *check = gtk_check_button_new_with_label(c.label);
        gtk_container_set_border_width(GTK_CONTAINER(check), 5);
        // Starts from the model, so reopening the dialog shows the values last accepted, not ticks
        // that were abandoned.
        set_checkbutton(check, slot.value.data());
        v.slot[c.slot] = check;
        // Clears this slot's pointer when the button goes; otherwise the view would keep a
        // dangling widget after the dialog closes.
        g_signal_connect(check, "destroy", G_CALLBACK(gtk_widget_destroyed),
                         &v.slot[c.slot]);
        gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(
        GTK_BOX(vbox),
        page_dialog_buttons(dialog, G_CALLBACK(hosei_ok), r, "ENVUTIL_HOSEI"),
        TRUE, TRUE, 0);
    page_dialog_run(r, dialog);
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    HenkanModel &m = *r->henkan;
    HenkanView &v = henkan_view(r);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);

    GtkWidget *grid = page_grid();
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    // The returned row continues the same grid: the combos fill rows 0 to 4, so the five checks
    // take rows 5 to 9.
    int row = attach_combo_rows(grid, v.slot.data(), m.slot.data(), kCombos);
    for (const CheckRow &c : kChecks) {
        gtk_grid_attach(
            GTK_GRID(grid),
            slot_check(v.slot[c.slot], m.slot[c.slot], c.label, c.entry), 0,
            row++, 1, 1);
    }

    GtkWidget *hinsi =
        make_frame("変換に使用しない品詞", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), hinsi, FALSE, FALSE, 0);
    GtkWidget *hb = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(hb), TRUE);
    gtk_container_add(GTK_CONTAINER(hinsi), hb);
    for (auto [label, slot] :
         {std::pair{"単漢字", kHkTankan}, std::pair{"人名", kHkJinmei}}) {
        GtkWidget *check =
            slot_check(v.slot[slot], m.slot[slot], label, kChangeKuvenvrc);
        gtk_container_set_border_width(GTK_CONTAINER(check), 5);
        gtk_box_pack_start(GTK_BOX(hb), check, TRUE, TRUE, 0);
    }

    // Two equal halves: the upper box holds the correction button at its start, the lower one the
    // reset button at its end, which keeps them at opposite ends of the column.
    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_box_pack_end(GTK_BOX(hbox), buttons, FALSE, FALSE, 0);
    GtkWidget *upper = page_button_box(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(buttons), upper, TRUE, TRUE, 0);
    GtkWidget *hosei = make_button("入力補正設定", 5);
    g_signal_connect(hosei, "clicked", G_CALLBACK(hosei_clicked), r);
    gtk_box_pack_start(GTK_BOX(upper), hosei, FALSE, FALSE, 0);
    GtkWidget *lower = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_start(GTK_BOX(buttons), lower, TRUE, TRUE, 0);
    page_reset_button(lower, r, kPageHenkan);
}

} // namespace

HenkanView &henkan_view(EnvUtilRecord *r) {
    return *page_view<HenkanView>(r, kPageHenkan);
}

void make_henkan_page(EnvUtilRecord *r) {
    // The view must exist before the page is added: with PageBuild::now, build runs at once and
    // fetches it through henkan_view.
    make_page_view<HenkanView>(r, kPageHenkan);
    GtkWidget *page =
        envutil_add_page(r, page_row(kPageHenkan).tab, build, PageBuild::now);
    // In front of every other page; the notebook only keeps a shown page
    // current.
    GtkNotebook *nb = GTK_NOTEBOOK(main_window(r).notebook);
    gtk_notebook_reorder_child(nb, page, 0);
    gtk_widget_show_all(page);
    gtk_notebook_set_current_page(nb, 0);
}

void show_henkan_page(EnvUtilRecord *r, unsigned fill) {
    // A kuvenvrc read shows the whole page, the full stop (kept in feprc)
    // with it, as a record from orbim does.
    if ((fill & (kFillKuvenvrc | kFillOrbimRecord)) != 0) {
        // This range includes kHkKuten, so a fill with both the kuvenvrc and feprc bits needs no
        // second call.
        show_slots(r, 0, kHenkanSlots - 1);
    } else if ((fill & kFillFeprc) != 0) {
        show_slots(r, kHkKuten, kHkKuten);
    }
}

// Takes the page's own widgets only. Slots past kHkJinmei are left out, as their values are
// already in the model once the dialog is accepted.
void pull_henkan_page(EnvUtilRecord *r) {
    HenkanView &v = henkan_view(r);
    for (int s = 0; s <= kHkJinmei; ++s) {
        slot_pull(v.slot[s], r->henkan->slot[s], table_of(s));
    }
}

int do_first_henkan_page(EnvUtilRecord *r) {
    std::string envrc;
    std::string feprc;
    // Both files are read before the model changes, so a missing feprc cannot leave a half-reset
    // page. If kuvenvrc fails, feprc is not tried.
    if (!read_default_file(deflib_path + "kuvenvrc", envrc) ||
        !read_default_file(deflib_path + "feprc", feprc)) {
        return -1;
    }
    // Initial values first, then each file's settings over them; feprc is parsed here for the full
    // stop setting.
    henkan_set_initial(*r->henkan);
    kuvenvrc_defaults_henkan(r, envrc);
    feprc_parse(r, feprc, kFeprcKuten);
    return 0;
}

} // namespace kuv::env
