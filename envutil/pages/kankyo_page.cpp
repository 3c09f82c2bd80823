/*
 * Edits the feprc settings held in the record's KankyoModel through a page of entries, spin
 * buttons, a combo and check boxes. The widgets are made only when the page is first shown, and
 * build fills them from the model as it then stands. After that, show copies model to widgets and
 * pull copies widgets back. Before it both return at once, with a null envrc_entry as the sign, so
 * the model stays authoritative. User edits reach the model only through pull; the signal handlers
 * just mark feprc as changed.
 */
#include "envutil/pages/kankyo_page.h"

#include <string>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/feprc.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/table.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// GTK counts this limit in characters, not bytes: 255 kana become 510 bytes in EUC.
constexpr int kEntryMax = 255;

// A server name and the sticky flag only go with an environment file.
void enabling_rule(KankyoView &w) {
    bool on = gtk_entry_get_text(GTK_ENTRY(w.envrc_entry))[0] != '\0';
    if (!on) {
        // Emptied as well as made insensitive, because pull reads these widgets whatever their
        // sensitivity.
        gtk_entry_set_text(GTK_ENTRY(w.server_entry), "");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.sticky_check), FALSE);
    }
    gtk_widget_set_sensitive(w.server_label, on);
    gtk_widget_set_sensitive(w.server_entry, on);
    gtk_widget_set_sensitive(w.sticky_check, on);
}

// Connected with the record as its data, where the other widgets pass the change flag straight to
// mark_changed; hence the call here. Emptying the file name drops the server name and the sticky
// flag at once, and typing a name again does not bring them back.
void envrc_changed(GtkWidget *widget, gpointer record) {
    enabling_rule(kankyo_view(static_cast<EnvUtilRecord *>(record)));
    mark_changed(widget, change_flag(kChangeFeprc));
}

// Once build has connected the handlers, a value that differs from the one shown sets them off, so
// filling the page also marks it.
void show(EnvUtilRecord *r) {
    KankyoModel &k = *r->kankyo;
    KankyoView &w = kankyo_view(r);
    if (w.envrc_entry == nullptr) {
        return;
    }
    set_combobox(w.delete_entry, k.delete_unit.c_str(), item_ptn14);
    set_checkbutton(w.ascii_check, k.ascii_flag.c_str());
    envutil_entry_set_text(w.envrc_entry, k.envrc.c_str());
    // Called directly too, since setting an entry to the text it already has emits no "changed".
    // It comes before the sticky flag and the server name are set, as with an empty file name it
    // would clear them again.
    enabling_rule(w);
    set_checkbutton(w.sticky_check, k.sticky.c_str());
    envutil_entry_set_text(w.server_entry, k.server.c_str());
    set_value(w.maxchg_adj, k.maxchg.c_str());
    set_value(w.maxbunsetsu_adj, k.maxbunsetsu.c_str());
    set_value(w.maxhistory_adj, k.maxhistory.c_str());
}

// The update makes GTK take over text typed but not yet committed and bring it into range: 600
// typed where the upper bound is 511 is read back as "511".
std::string spin_text(GtkWidget *spin) {
    gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    return gtk_entry_get_text(GTK_ENTRY(spin));
}

} // namespace

void pull_kankyo_page(EnvUtilRecord *r) {
    KankyoModel &k = *r->kankyo;
    KankyoView &w = kankyo_view(r);
    if (w.envrc_entry == nullptr) {
        return;
    }
    // GTK gives UTF-8, while the model keeps EUC; a character that EUC lacks does not survive the
    // way back.
    text_set(k.server,
             utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(w.server_entry))));
    text_set(k.envrc,
             utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(w.envrc_entry))));
    char buf[kPathBufSize];
    get_value_chkbtn(w.sticky_check, buf, sizeof buf);
    k.sticky = buf;
    get_value_chkbtn(w.ascii_check, buf, sizeof buf);
    k.ascii_flag = buf;
    // buf still holds the ASCII flag from above, so it is loaded with the current unit before
    // get_value_text gets it.
    snprintf(buf, sizeof buf, "%s", k.delete_unit.c_str());
    get_value_text(w.delete_entry, buf, sizeof buf, item_ptn14);
    k.delete_unit = buf;
    text_set(k.maxchg, spin_text(w.maxchg_spin));
    text_set(k.maxbunsetsu, spin_text(w.maxbunsetsu_spin));
    text_set(k.maxhistory, spin_text(w.maxhistory_spin));
}

namespace {

// Stores the new entry in field and also returns it, so that the caller can attach it in the same
// expression.
GtkWidget *entry(GtkWidget *&field, const std::string &text) {
    field = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(field), kEntryMax);
    envutil_entry_set_text(field, text.c_str());
    return field;
}

// Fills both references: show sets the value through the adjustment, pull reads the text of the
// button. The button owns the adjustment, so adj is valid only as long as the button lives.
GtkWidget *spin(GtkAdjustment *&adj, GtkWidget *&spin, double value,
                double upper, const std::string &text) {
    // GTK 3 keeps a value below upper - page size: a spin button has none.
    adj = gtk_adjustment_new(value, 1, upper, 1, 10, 0);
    spin = gtk_spin_button_new(adj, 1, 0);
    set_value(adj, text.c_str());
    return spin;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    KankyoModel &k = *r->kankyo;
    KankyoView &w = kankyo_view(r);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);

    GtkWidget *file = make_frame("kuvenvrc ファイル", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), file, FALSE, FALSE, 0);
    GtkWidget *fg = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(fg), 5);
    gtk_grid_set_row_spacing(GTK_GRID(fg), 3);
    gtk_container_add(GTK_CONTAINER(file), fg);
    GtkWidget *file_label = page_label("ファイル名：");
    gtk_grid_attach(GTK_GRID(fg), file_label, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(fg), entry(w.envrc_entry, k.envrc), 1, 0, 1, 1);
    label_widget(file_label, w.envrc_entry);
    // Room for the whole default expression, "@HOME/.Kuv7/kuvenvrc", and
    // its cursor.
    gtk_entry_set_width_chars(GTK_ENTRY(w.envrc_entry), 22);
    w.server_label = page_label("サーバ名：");
    gtk_grid_attach(GTK_GRID(fg), w.server_label, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(fg), entry(w.server_entry, k.server), 1, 1, 1, 1);
    label_widget(w.server_label, w.server_entry);
    w.sticky_check = gtk_check_button_new_with_label("sticky");
    set_checkbutton(w.sticky_check, k.sticky.c_str());
    gtk_grid_attach(GTK_GRID(fg), w.sticky_check, 0, 2, 2, 1);
    // The rule touches the label, the entry and the check box, so all three must exist by now. No
    // handler is connected yet, so what it clears marks nothing.
    enabling_rule(w);

    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 3);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    struct SpinRow {
        const char *label;
        GtkWidget *spin;
    };
    const SpinRow spins[] = {
        {"最大変換可能文字数：",
         spin(w.maxchg_adj, w.maxchg_spin, 100, 511, k.maxchg)},
        {"最大変換可能文節数：",
         spin(w.maxbunsetsu_adj, w.maxbunsetsu_spin, 80, 400, k.maxbunsetsu)},
        {"ヒストリの最大個数：",
         spin(w.maxhistory_adj, w.maxhistory_spin, 11, 127, k.maxhistory)},
    };
    int row = 0;
    for (const SpinRow &s : spins) {
        GtkWidget *label = page_label(s.label);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), s.spin, 1, row, 1, 1);
        label_widget(label, s.spin);
        ++row;
    }
    GtkWidget *unit = page_label("文字削除単位：");
    // The loop above used rows 0 to 2; a fourth spin row would land on this one.
    gtk_grid_attach(GTK_GRID(grid), unit, 0, 3, 1, 1);
    w.delete_entry = make_combo_from_table(item_ptn14, nullptr);
    label_widget(unit, w.delete_entry);
    set_combobox(w.delete_entry, k.delete_unit.c_str(), item_ptn14);
    gtk_grid_attach(GTK_GRID(grid), w.delete_entry, 1, 3, 1, 1);
    w.ascii_check = gtk_check_button_new_with_label("変換行にASCII文字を送る");
    set_checkbutton(w.ascii_check, k.ascii_flag.c_str());
    gtk_grid_attach(GTK_GRID(grid), w.ascii_check, 0, 6, 2, 1);

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, kPageKankyo);

    // Connected last, so that filling the widgets from the model above does not count as a change
    // by the user.
    g_signal_connect(w.envrc_entry, "changed", G_CALLBACK(envrc_changed), r);
    for (GtkWidget *entry : {w.server_entry, w.maxchg_spin, w.maxbunsetsu_spin,
                             w.maxhistory_spin, w.delete_entry}) {
        g_signal_connect(entry, "changed", G_CALLBACK(mark_changed),
                         change_flag(kChangeFeprc));
    }
    // GTK 3 emits "clicked" also when gtk_toggle_button_set_active changes the state, so sticky
    // being cleared by enabling_rule is marked too.
    for (GtkWidget *check : {w.sticky_check, w.ascii_check}) {
        g_signal_connect(check, "clicked", G_CALLBACK(mark_changed),
                         change_flag(kChangeFeprc));
    }
}

} // namespace

// The view is dereferenced unchecked: make_kankyo_page must have run for this record.
KankyoView &kankyo_view(EnvUtilRecord *r) {
    return *page_view<KankyoView>(r, kPageKankyo);
}

void make_kankyo_page(EnvUtilRecord *r) {
    make_page_view<KankyoView>(r, kPageKankyo);
    envutil_add_page(r, page_row(kPageKankyo).tab, build,
                     PageBuild::when_shown);
}

void show_kankyo_page(EnvUtilRecord *r, unsigned fill) {
    if ((fill & kFillFeprc) != 0) {
        show(r);
    }
}

// Changes the model alone, so it works before the page is built; widgets already made need a show
// afterwards. The file is read in full before parsing starts, so a failed read leaves the model as
// it was.
int do_first_kankyo_page(EnvUtilRecord *r) {
    std::string feprc;
    if (!read_default_file(deflib_path + "feprc", feprc)) {
        return -1;
    }
    feprc_parse(r, feprc, kFeprcKankyo);
    return 0;
}

} // namespace kuv::env
