// The customise dialog of the romaji page and its add / change dialog.
#include "envutil/pages/romaji_dialog.h"

#include <string>
#include <string_view>

#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"
#include "common/gtk/gtkkuventry.h"
#include "common/gtk/modal.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/rk_check.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/romaji_page.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

// The closing 0 is what stops is_kigou, which walks the array without a count. A new code goes
// before the 0, and the size 13 then has to grow both here and in the header.
const unsigned short kigou_array[13] = {0xA1BC, 0xA1AB, 0xA1AC, 0xA1A3, 0xA1A5,
                                        0xA1D6, 0xA1D7, 0xA1A2, 0xA1A4, 0xA1A6,
                                        0xA1C4, 0xA1C1, 0};

// Compares whole two-byte codes, lead byte in the high half. The loop ends at the 0 before
// comparing it, so a code of 0 gives 0.
int is_kigou(unsigned code) {
    for (const unsigned short *k = kigou_array; *k != 0; ++k) {
        if (*k == code) {
            return 1;
        }
    }
    return 0;
}

int romaji_text_check(std::string &romaji, bool keep_case) {
    // The size counts bytes, and the entry's text is UTF-8: one full-width letter is three bytes
    // and gets past this test, to be refused by the range test below.
    if (romaji.empty() || romaji.size() > 3) {
        return -1;
    }
    for (char c : romaji) {
        auto u = static_cast<unsigned char>(c);
        // From "!" to "}" leaves out the space, "~" and every byte of 0x80 and up, so what passes
        // is plain ASCII. The cast keeps the high bytes from turning negative where char is
        // signed.
        if (u < '!' || u > '}' || u == '\\') {
            return -1;
        }
    }
    // Runs after the whole text has passed, so a refused text goes back to the caller as it was
    // typed. Without keep_case "kya" becomes "KYA"; digits and symbols stay as they are.
    if (!keep_case) {
        for (char &c : romaji) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    return 0;
}

int kana_text_check(std::string_view kana) {
    // Each accepted character is two bytes of EUC-JP. The even length keeps kana[i + 1] inside the
    // text in the loop below; an empty text is refused too. There is no upper limit here, the
    // entry's own maximum sets that.
    if (kana.size() < 2 || kana.size() % 2 != 0) {
        return -1;
    }
    for (std::size_t i = 0; i < kana.size(); i += 2) {
        // Joins lead and trail byte into one code: 0xA4 and 0xA2 give 0xA4A2, which is in the
        // hiragana range. Half-width katakana in EUC-JP have the lead byte 0x8E, so they fall
        // outside both ranges and are refused.
        unsigned code = static_cast<unsigned char>(kana[i]) << 8 |
                        static_cast<unsigned char>(kana[i + 1]);
        bool hiragana = code >= 0xA4A1 && code <= 0xA4F3;
        bool katakana = code >= 0xA5A1 && code <= 0xA5F6;
        if (!hiragana && !katakana && is_kigou(code) == 0) {
            return -1;
        }
    }
    return 0;
}

namespace {

// The list's columns: what it shows (UTF-8) and the texts of the table
// (EUC-JP), kept apart so that bytes the display cannot show survive.
enum Column : int { kShowRomaji, kShowKana, kRomaji, kKana, kColumns };

// The limit of both entries of the add / change dialog. romaji_text_check has its own limit of 3,
// so raising this one alone would let the user type romaji that OK then refuses.
constexpr int kEntryChars = 3;

// State of one open customise dialog. It is a local of romaji_customize_dialog, and the signal
// handlers get its address as data, so it has to stay in place until page_dialog_run has returned.
// The store holds a reference of its own beside the tree view's, so it does not go away with the
// window.
struct CustomDialog {
    EnvUtilRecord *r = nullptr;
    GtkWidget *window = nullptr;
    kuv::gtk::GRef<GtkListStore> store;
    // Set by OK alone. Any other way out leaves it false, and the caller then takes the table back
    // with rk_cancel_table.
    bool confirmed = false;
    // The test box: romaji typed, and the kana the table makes of it.
    GtkWidget *try_entry = nullptr;
    GtkWidget *try_result = nullptr;
};

// State of one add / change dialog, a local of romaji_entry_dialog for as long as that dialog
// runs. Through c it reaches the list of the customise dialog underneath.
struct EntryDialog {
    CustomDialog *c = nullptr;
    int mode = 1; // 1 adds a row, 2 changes the selected one
    GtkWidget *window = nullptr;
};

void message(int number) {
    PrintError(envutil_msg(number));
}

// The list widget is kept in the page's RomajiView, not in CustomDialog, so this works only
// between the setting of table_list and its clearing when the dialog ends.
GtkTreeView *view_of(CustomDialog *c) {
    return GTK_TREE_VIEW(romaji_view(c->r).table_list);
}

// Writes the four columns in one call, so the shown and the kept texts cannot drift apart and the
// store emits "row-changed" once, not once a column. The store copies the strings, so the
// temporaries may go at the end of the statement.
void set_row(GtkListStore *store, GtkTreeIter *it, const std::string &romaji,
             const std::string &kana) {
    gtk_list_store_set(store, it, kShowRomaji,
                       euc_to_utf8_lossy(romaji).c_str(), kShowKana,
                       euc_to_utf8_lossy(kana).c_str(), kRomaji, romaji.c_str(),
                       kKana, kana.c_str(), -1);
}

std::string text_at(GtkTreeModel *model, GtkTreeIter *it, int column) {
    return kuv::gtk::model_string(model, it, column);
}

// Reads the EUC-JP columns, not the shown ones, whose conversion may have lost bytes. Rows come
// out in list order. OK, the table check and the test box all take the table from here, so they
// see the same edits.
RkTable rows_of(GtkTreeModel *model) {
    RkTable rows;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        rows.push_back(
            {text_at(model, &it, kRomaji), text_at(model, &it, kKana)});
    }
    return rows;
}

// Whether a row other than the one at except (-1: none) has this romaji.
bool romaji_taken(GtkTreeModel *model, const std::string &romaji, int except) {
    GtkTreeIter it;
    int i = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), ++i) {
        // i counts the rows along with the iterator. A change passes the index of its own row, so
        // that altering only the kana of "KA" is not taken for a clash with itself. The comparison
        // is exact: "ka" and "KA" are two different romaji.
        if (i != except && text_at(model, &it, kRomaji) == romaji) {
            return true;
        }
    }
    return false;
}

// A list store has no nested rows, so the first index of the path is the row number, counted from
// 0. The index array belongs to the path, so the number is read out before the path is freed.
int index_of(GtkTreeModel *model, GtkTreeIter *it) {
    kuv::gtk::TreePath path(gtk_tree_model_get_path(model, it));
    return gtk_tree_path_get_indices(path.get())[0];
}

void set_row_buttons(CustomDialog *c, bool on) {
    gtk_widget_set_sensitive(romaji_view(c->r).change_button, on);
    gtk_widget_set_sensitive(romaji_view(c->r).delete_button, on);
}

// Copies the selected row's texts into the model, where row_may_change and the change dialog look
// for them. Besides the signal, romaji_change_ok calls it directly after rewriting the selected
// row.
void selection_changed(GtkTreeSelection *selection, gpointer data) {
    auto *c = static_cast<CustomDialog *>(data);
    RomajiModel &m = *c->r->romaji;
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    bool any = gtk_tree_selection_get_selected(selection, &model, &it);
    // With nothing selected the model keeps the texts of the last row. They may then belong to no
    // selected row, so the button handlers ask has_selection before relying on them.
    if (any) {
        m.selected_romaji = text_at(model, &it, kRomaji);
        m.selected_kana = text_at(model, &it, kKana);
    }
    set_row_buttons(c, any);
}

// The ＥＧＧ風 style, or a customisation based on it, keeps the case of
// what is typed.
bool keeps_case() {
    // A customisation has no case rule of its own and takes that of its base: opened on kRkCustom
    // with romaji_base_style 5 the answer is true, with base 2 it is false.
    int style = romaji_dialog_style == kRkCustom ? romaji_base_style
                                                 : romaji_dialog_style;
    return style == 5;
}

// The romaji and kana of the add / change dialog, checked; false after the
// message.
bool checked_texts(EntryDialog *e, std::string &romaji, std::string &kana) {
    RomajiView &v = romaji_view(e->c->r);
    // GTK gives UTF-8 while the table is EUC-JP. No conversion is needed, because a romaji that
    // passes the check is ASCII, which is the same bytes in both.
    romaji = gtk_entry_get_text(GTK_ENTRY(v.romaji_entry));
    if (romaji_text_check(romaji, keeps_case()) != 0) {
        message(kMsgBadRomaji);
        return false;
    }
    // Puts the text back as it will be stored, so the user sees the capitals even when the kana
    // check below fails and the dialog stays open.
    gtk_entry_set_text(GTK_ENTRY(v.romaji_entry), romaji.c_str());
    kana = gtk_kuventry_get_text(GTK_KUVENTRY(v.kana_entry));
    if (kana_text_check(kana) != 0) {
        message(kMsgBadKana);
        return false;
    }
    return true;
}

// A new row, unless its romaji is there already.
bool romaji_add_ok(CustomDialog *c, const std::string &romaji,
                   const std::string &kana) {
    // Row numbers start at 0, so -1 leaves no row out of the search.
    if (romaji_taken(GTK_TREE_MODEL(c->store.get()), romaji, -1)) {
        message(kMsgSameRomaji);
        return false;
    }
    GtkTreeIter it;
    gtk_list_store_append(c->store.get(), &it);
    // The append alone makes an empty row, and its signal has no handler here. Filling the row
    // emits "row-changed", which brings the test box up to date.
    set_row(c->store.get(), &it, romaji, kana);
    kuv::gtk::TreePath path(
        gtk_tree_model_get_path(GTK_TREE_MODEL(c->store.get()), &it));
    // Without alignment the list scrolls only when the row is not in view.
    gtk_tree_view_scroll_to_cell(view_of(c), path.get(), nullptr, FALSE, 0, 0);
    set_row_buttons(c, false);
    return true;
}

// The selected row's new texts, unless another row has the romaji.
bool romaji_change_ok(CustomDialog *c, const std::string &romaji,
                      const std::string &kana) {
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(
            gtk_tree_view_get_selection(view_of(c)), nullptr, &it)) {
        // With no row to change this counts as done: the dialog closes and the list stays as it
        // was.
        return true;
    }
    if (romaji_taken(GTK_TREE_MODEL(c->store.get()), romaji,
                     index_of(GTK_TREE_MODEL(c->store.get()), &it))) {
        message(kMsgSameRomaji);
        return false;
    }
    set_row(c->store.get(), &it, romaji, kana);
    // Rewriting a row does not change which row is selected, so the selection emits no signal.
    // Without this call the model would keep the old texts, and the next Change would open with
    // them and test them in row_may_change.
    selection_changed(gtk_tree_view_get_selection(view_of(c)), c);
    return true;
}

// OK of the add / change dialog: both checks, then the row; the dialog
// stays open after a message.
void entry_ok(GtkWidget *, gpointer data) {
    auto *e = static_cast<EntryDialog *>(data);
    std::string romaji;
    std::string kana;
    if (!checked_texts(e, romaji, kana)) {
        return;
    }
    bool done = e->mode == 1 ? romaji_add_ok(e->c, romaji, kana)
                             : romaji_change_ok(e->c, romaji, kana);
    if (done) {
        // The loop being ended is the one page_dialog_run started for this dialog; the customise
        // dialog's own loop goes on. The data behind e is still there, since romaji_entry_dialog
        // has not returned yet.
        gtk_widget_destroy(e->window);
        kuv::gtk::quit_innermost_loop();
    }
}

// Mode 1 adds a row, mode 2 changes the selected one.
void romaji_entry_dialog(CustomDialog *c, int mode) {
    RomajiModel &m = *c->r->romaji;
    RomajiView &v = romaji_view(c->r);
    // The OK handler gets the address of this local. That holds because the function does not
    // return before page_dialog_run does.
    EntryDialog e{c, mode, nullptr};
    e.window =
        page_dialog_new(c->window, mode == 1 ? "Romaji Add" : "Romaji Change");
    v.entry_window = e.window;
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(e.window), vbox);

    GtkWidget *grid = page_grid();
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    GtkWidget *romaji = page_label("ローマ字：");
    gtk_grid_attach(GTK_GRID(grid), romaji, 0, 0, 1, 1);
    v.romaji_entry = gtk_entry_new();
    label_widget(romaji, v.romaji_entry);
    // GTK counts characters here, not bytes, so three full-width letters can still be typed;
    // romaji_text_check refuses them on OK.
    gtk_entry_set_max_length(GTK_ENTRY(v.romaji_entry), kEntryChars);
    gtk_grid_attach(GTK_GRID(grid), v.romaji_entry, 1, 0, 1, 1);
    GtkWidget *kana = page_label("かな：");
    gtk_grid_attach(GTK_GRID(grid), kana, 0, 1, 1, 1);
    v.kana_entry = gtk_kuventry_new_with_max_length(kEntryChars);
    label_widget(kana, v.kana_entry);
    gtk_grid_attach(GTK_GRID(grid), v.kana_entry, 1, 1, 1, 1);
    // The two entries take different encodings: the GTK one needs UTF-8, the kana one gets the
    // EUC-JP text as the model holds it. The texts are those selection_changed stored for the
    // selected row.
    if (mode == 2) {
        gtk_entry_set_text(GTK_ENTRY(v.romaji_entry),
                           euc_to_utf8_lossy(m.selected_romaji).c_str());
        gtk_kuventry_set_text(GTK_KUVENTRY(v.kana_entry),
                              m.selected_kana.c_str());
    }

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       page_dialog_buttons(e.window, G_CALLBACK(entry_ok), &e,
                                           mode == 1 ? "ENVUTIL_ROM_ADD"
                                                     : "ENVUTIL_ROM_CHANGE"),
                       FALSE, FALSE, 0);
    GtkWidget *status_frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(status_frame), GTK_SHADOW_IN);
    gtk_box_pack_start(GTK_BOX(vbox), status_frame, FALSE, FALSE, 0);
    GtkWidget *status = gtk_label_new("　　　");
    gtk_container_add(GTK_CONTAINER(status_frame), status);

    // The status area is attached once the window exists and before the
    // entry does.
    gtk_widget_realize(e.window);
    gtk_kuventry_change_stat_area(GTK_KUVENTRY(v.kana_entry), status);
    gtk_widget_grab_focus(v.romaji_entry);
    page_dialog_run(c->window, e.window);
    // The view lives as long as the page, the dialog's widgets do not, so the pointers are cleared
    // rather than left to dangle.
    v.entry_window = nullptr;
    v.romaji_entry = nullptr;
    v.kana_entry = nullptr;
}

// Change and Delete leave two kinds of row alone: the one that ends a
// syllable on "N", and a romaji with a backslash, which none can type.
bool row_may_change(const RomajiModel &m) {
    // Both texts have to match: an "N" row with another kana may be changed. The model's kana is
    // EUC-JP, so the literal is converted before the comparison.
    if (m.selected_romaji == "N" &&
        m.selected_kana == utf8_to_euc_lossy("ん")) {
        message(kMsgKeepN);
        return false;
    }
    // romaji_text_check refuses a backslash, so such a row, once changed or deleted, could not be
    // entered again through the dialog.
    if (m.selected_romaji.find('\\') != std::string::npos) {
        message(kMsgKeepBackslash);
        return false;
    }
    return true;
}

// True when a row is selected, with it then set to that row; after false, it must not be used.
bool has_selection(CustomDialog *c, GtkTreeIter *it) {
    return gtk_tree_selection_get_selected(
        gtk_tree_view_get_selection(view_of(c)), nullptr, it);
}

void add_clicked(GtkWidget *, gpointer data) {
    romaji_entry_dialog(static_cast<CustomDialog *>(data), 1);
}

void change_clicked(GtkWidget *, gpointer data) {
    auto *c = static_cast<CustomDialog *>(data);
    GtkTreeIter it;
    // The selection is asked for first. The model's texts outlast a lost selection, and
    // row_may_change would otherwise judge, and give its message for, a row that is no longer
    // selected.
    if (has_selection(c, &it) && row_may_change(*c->r->romaji)) {
        romaji_entry_dialog(c, 2);
    }
}

void romaji_delete(GtkWidget *, gpointer data) {
    auto *c = static_cast<CustomDialog *>(data);
    GtkTreeIter it;
    if (!has_selection(c, &it) || !row_may_change(*c->r->romaji)) {
        return;
    }
    // Emits "row-deleted", which recomputes the test box. The iterator no longer points at the
    // removed row afterwards, so nothing below uses it.
    gtk_list_store_remove(c->store.get(), &it);
    // The tree view can move on to a neighbouring row when the selected one goes. Clearing the
    // selection makes a second Delete need a new choice, so repeated clicks do not eat through the
    // list.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view_of(c)));
    set_row_buttons(c, false);
}

// At most this many findings of the table check are listed.
constexpr std::size_t kFindingsShown = 10;

// The line shown for one finding, in UTF-8 as the message dialog wants it. A kind without a case
// of its own would give the bare romaji in its brackets.
std::string finding_text(const RkFinding &f) {
    std::string romaji = "「" + euc_to_utf8_lossy(f.romaji) + "」";
    switch (f.kind) {
    // Add and change refuse a romaji that is already listed, but the rows the dialog opens with
    // are put in unchecked, so a table that was read can still hold one twice.
    case RkFinding::duplicate:
        return romaji + "は表に二度あります。あとの行は使われません。";
    case RkFinding::end_only:
        return romaji + "のあとの英字はどれも長いローマ字の始まりになるので、"
                        "この行は英字の前では使われません。";
    case RkFinding::unwritable:
        return romaji + "は「;」で始まるか「(」を含むため、保存すると"
                        "読み戻せません。";
    }
    return romaji;
}

void check_clicked(GtkWidget *, gpointer data) {
    auto *c = static_cast<CustomDialog *>(data);
    // Checks the rows as they stand in the list, with edits that OK has not yet accepted, and
    // under the same case rule that typing in the add / change dialog follows.
    std::vector<RkFinding> found = rk_check_table(
        rows_of(GTK_TREE_MODEL(c->store.get())), rk_tch_line, keeps_case());
    std::string text;
    for (std::size_t i = 0; i < found.size() && i < kFindingsShown; ++i) {
        // The line break goes in front of each finding but the first, so the text has no empty
        // line at either end.
        text += (text.empty() ? "" : "\n") + finding_text(found[i]);
    }
    // With 13 findings the first ten are listed and the last line says there are 3 more; with
    // exactly ten there is no such line.
    if (found.size() > kFindingsShown) {
        text += "\nほか" + std::to_string(found.size() - kFindingsShown) +
                "件あります。";
    }
    envutil_message_dialog_utf8(text.empty() ? "表に問題はありません。"
                                             : text.c_str());
}

// Reads the whole list anew on each call, so there is no cached table to keep in step with the
// edits. The typed text goes to EUC-JP for the conversion, and the result comes back to UTF-8 for
// the label.
void try_refresh(CustomDialog *c) {
    std::string typed =
        utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(c->try_entry)));
    std::string kana = rk_convert(rows_of(GTK_TREE_MODEL(c->store.get())),
                                  rk_tch_line, typed, keeps_case());
    gtk_label_set_text(GTK_LABEL(c->try_result),
                       euc_to_utf8_lossy(kana).c_str());
}

void try_changed(GtkWidget *, gpointer data) {
    try_refresh(static_cast<CustomDialog *>(data));
}

// "row-changed" passes a path and an iterator, "row-deleted" a path only. As the data comes last,
// each signal needs a handler with its own parameter list.
void row_set(GtkTreeModel *, GtkTreePath *, GtkTreeIter *, gpointer data) {
    try_refresh(static_cast<CustomDialog *>(data));
}

void row_deleted(GtkTreeModel *, GtkTreePath *, gpointer data) {
    try_refresh(static_cast<CustomDialog *>(data));
}

// The test box under the list: what typing there gives with the table as
// it stands in the list.
GtkWidget *try_box(CustomDialog *c) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    GtkWidget *caption = gtk_label_new("試し入力：");
    gtk_box_pack_start(GTK_BOX(box), caption, FALSE, FALSE, 0);
    c->try_entry = gtk_entry_new();
    label_widget(caption, c->try_entry);
    gtk_entry_set_max_length(GTK_ENTRY(c->try_entry), 40);
    gtk_box_pack_start(GTK_BOX(box), c->try_entry, FALSE, FALSE, 0);
    c->try_result = gtk_label_new("");
    gtk_label_set_selectable(GTK_LABEL(c->try_result), TRUE);
    // What typing gave, read under the caption of the typing.
    atk_object_add_relationship(gtk_widget_get_accessible(c->try_result),
                                ATK_RELATION_LABELLED_BY,
                                gtk_widget_get_accessible(caption));
    gtk_label_set_xalign(GTK_LABEL(c->try_result), 0);
    gtk_box_pack_start(GTK_BOX(box), c->try_result, TRUE, TRUE, 0);
    g_signal_connect(c->try_entry, "changed", G_CALLBACK(try_changed), c);
    // Connected after both widgets above are made and after the caller has filled the store.
    // Earlier, each loaded row would call try_refresh while try_entry was still null. For the same
    // reason the store must not be edited once the window is destroyed.
    g_signal_connect(c->store.get(), "row-changed", G_CALLBACK(row_set), c);
    g_signal_connect(c->store.get(), "row-deleted", G_CALLBACK(row_deleted), c);
    return box;
}

void romaji_customize_ok(GtkWidget *, gpointer data) {
    auto *c = static_cast<CustomDialog *>(data);
    // The table is handed over first, since show_pages then displays what the model holds after
    // it. The data behind c outlives the window destroyed below: it belongs to
    // romaji_customize_dialog, which is still waiting in its loop.
    rk_accept_table(c->r, rows_of(GTK_TREE_MODEL(c->store.get())));
    show_pages(c->r, kFillKanamap);
    // Has to be set before the loop ends, because the caller tests it as soon as page_dialog_run
    // returns and would otherwise undo the table just accepted.
    c->confirmed = true;
    gtk_widget_destroy(c->window);
    kuv::gtk::quit_innermost_loop();
    mark_changed(nullptr, change_flag(kChangeKanamap));
}

GtkWidget *table_view(CustomDialog *c) {
    GtkWidget *view =
        gtk_tree_view_new_with_model(GTK_TREE_MODEL(c->store.get()));
    // col serves both as the model column and as the index of the title, which works because
    // kShowRomaji is 0 and kShowKana is 1. The two EUC-JP columns get no view column and stay
    // hidden.
    const char *titles[] = {"ローマ字", "かな"};
    for (int col : {kShowRomaji, kShowKana}) {
        GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(
            titles[col], gtk_cell_renderer_text_new(), "text", col, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        // Two columns of 100 add up to the 200 that the scrolled window asks for as its least
        // content width.
        gtk_tree_view_column_set_fixed_width(column, 100);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    }
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                     "changed", G_CALLBACK(selection_changed), c);
    return view;
}

// The table the dialog opens with: the chosen ready-made style's, or the
// customisation's.
bool fill_table(EnvUtilRecord *r) {
    // Ids below kRkCustom are ready-made styles with a table to read; the remaining id is the
    // customisation. Both calls report success as 0, which becomes true here.
    int id = r->romaji->style_id;
    return (id < kRkCustom ? rk_read_style_table(r, id)
                           : rk_custom_table_ready(r)) == 0;
}

} // namespace

void romaji_customize_dialog(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    RomajiModel &m = *r->romaji;
    RomajiView &v = romaji_view(r);
    // Set before anything else because keeps_case reads it for as long as the dialog is open, to
    // decide how typed romaji, the table check and the test box treat case.
    romaji_dialog_style = m.style_id;
    // A failed read ends here, before a window or a store exists, so there is nothing to take
    // down.
    if (!fill_table(r)) {
        message(kMsgReadFailed);
        return;
    }
    CustomDialog c;
    c.r = r;
    c.window = page_dialog_new(r, "Romaji Customize");
    v.romaji_custom_dialog = c.window;
    // A new list store comes with one reference, which adopt takes over without adding another;
    // the tree view takes its own later.
    c.store = kuv::gtk::GRef<GtkListStore>::adopt(gtk_list_store_new(
        kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    // rkhyo is only read here. All editing is done on the list store, and the rows go back through
    // rk_accept_table on OK.
    for (const RkEntry &e : rkhyo) {
        GtkTreeIter it;
        gtk_list_store_append(c.store.get(), &it);
        set_row(c.store.get(), &it, e.romaji, e.kana);
    }

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(c.window), vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
    GtkWidget *scroll = page_list_scroll();
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 5);
    // What the list asks for is the size of its visible part.
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroll), 200);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroll),
                                               300);
    gtk_box_pack_start(GTK_BOX(hbox), scroll, TRUE, TRUE, 0);
    v.table_list = table_view(&c);
    gtk_container_add(GTK_CONTAINER(scroll), v.table_list);

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    // selection_changed and set_row_buttons reach these buttons through the view, so they have to
    // exist before the user can select a row.
    v.add_button = make_button("追加", 5);
    v.change_button = make_button("変更", 5);
    v.delete_button = make_button("削除", 5);
    g_signal_connect(v.add_button, "clicked", G_CALLBACK(add_clicked), &c);
    g_signal_connect(v.change_button, "clicked", G_CALLBACK(change_clicked),
                     &c);
    g_signal_connect(v.delete_button, "clicked", G_CALLBACK(romaji_delete), &c);
    GtkWidget *check = make_button("表の確認", 5);
    g_signal_connect(check, "clicked", G_CALLBACK(check_clicked), &c);
    for (GtkWidget *b :
         {v.add_button, v.change_button, v.delete_button, check}) {
        gtk_box_pack_start(GTK_BOX(bbox), b, FALSE, FALSE, 0);
    }
    // No row is selected at the start, so Change and Delete have nothing to work on;
    // selection_changed turns them on with the first choice.
    set_row_buttons(&c, false);
    row_activation_clicks(v.table_list, v.change_button);
    name_widget(v.table_list, "ローマ字かな変換表");
    gtk_box_pack_start(GTK_BOX(vbox), try_box(&c), FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       page_dialog_buttons(c.window,
                                           G_CALLBACK(romaji_customize_ok), &c,
                                           "ENVUTIL_ROM_CUSTOM"),
                       FALSE, FALSE, 0);

    // A list that has the focus selects its first row; nothing is chosen
    // before the user clicks one.
    gtk_window_set_focus(GTK_WINDOW(c.window), v.add_button);
    page_dialog_run(r, c.window);
    // Cancel, or a close by the window manager: what was confirmed before
    // comes back.
    if (!c.confirmed) {
        rk_cancel_table(r);
    }
    // c and the window end with this call while the view stays with the page, so the pointers to
    // the dialog's widgets are cleared.
    v.romaji_custom_dialog = nullptr;
    v.table_list = nullptr;
    v.add_button = nullptr;
    v.change_button = nullptr;
    v.delete_button = nullptr;
}

} // namespace kuv::env
