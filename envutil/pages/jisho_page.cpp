#include "envutil/pages/jisho_page.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"
#include "common/gtk/gtkkuventry.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/table.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/filesel.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// The length limit of every entry file_entry makes, in the dialog and on the page.
constexpr int kEntryMax = 127;
// The list's scrolled window, whose size does not follow its rows.
constexpr int kListWidth = 400;
constexpr int kListHeight = 200;
// The number of cells in a row. The store has twice as many columns, so a new cell also moves
// where the raw half begins.
constexpr int kColumns = 8;

// In the order of the cells in DicRow. dic_ok and fill_from_row use the same positions by number,
// so a title cannot be moved alone.
const char *const kTitles[kColumns] = {
    "辞書ファイル", "頻度ファイル", "priority",     "辞書読専",
    "頻度読専",     "辞書password", "頻度password", "正/逆"};

// dic_ok compares the combo's text with these, so the combos must be filled from the same
// constants.
constexpr const char *kOn = "ＯＮ";
constexpr const char *kOff = "ＯＦＦ";
// fill_from_row picks by position: 0 is on, 1 is off.
const char *const kOnOff[] = {kOn, kOff};
constexpr const char *kForward = "正引き変換";
// Position 1, the reverse type, is what fill_from_row picks for a "1" in the last cell.
const char *const kTypes[] = {kForward, "逆引き変換"};

// The list store holds the text the view shows, in UTF-8; what the file
// has is in the view's rows, so that a row goes back unchanged whatever its
// bytes.
GtkListStore *store_of(const JishoView &v) {
    return GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(v.list_view)));
}

GtkListStore *new_store() {
    GType types[kColumns];
    for (GType &t : types) {
        t = G_TYPE_STRING;
    }
    return gtk_list_store_newv(kColumns, types);
}

// One row's cells, in one call; at = -1 appends.
void store_put(GtkListStore *store, GtkTreeIter *it, const DicRow &row,
               bool insert, int at = -1) {
    std::string text[kColumns];
    GValue values[kColumns] = {};
    int columns[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        text[c] = euc_to_utf8_lossy(row[c]);
        columns[c] = c;
        g_value_init(&values[c], G_TYPE_STRING);
        g_value_set_static_string(&values[c], text[c].c_str());
    }
    if (insert) {
        gtk_list_store_insert_with_valuesv(store, it, at, columns, values,
                                           kColumns);
    } else {
        gtk_list_store_set_valuesv(store, it, columns, values, kColumns);
    }
    for (GValue &v : values) {
        g_value_unset(&v);
    }
}

// The first two columns have a width of their own; the others are as wide
// as their title or their widest text. Sized by the view, those would have
// it lay out every cell of every row before the list can first be shown (14
// ms with 1 000 rows): they get the same width from here instead, from the
// distinct texts of each, and the view takes every row as tall as the first.
constexpr int kOwnWidthColumns = 2;

void fit_columns(JishoView &v) {
    auto *view = GTK_TREE_VIEW(v.list_view);
    int separator = 0;
    gtk_widget_style_get(v.list_view, "horizontal-separator", &separator,
                         nullptr);
    for (int c = kOwnWidthColumns; c < kColumns; ++c) {
        GtkTreeViewColumn *col = gtk_tree_view_get_column(view, c);
        int width = 0;
        gtk_widget_get_preferred_width(gtk_tree_view_column_get_button(col),
                                       nullptr, &width);
        std::set<std::string_view> texts;
        for (size_t i = 0; i < v.rows.size(); ++i) {
            texts.insert(v.rows.field(i, static_cast<size_t>(c)));
        }
        GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
        auto *cell = GTK_CELL_RENDERER(cells->data);
        g_list_free(cells);
        for (std::string_view text : texts) {
            std::string shown = euc_to_utf8_lossy(text);
            g_object_set(cell, "text", shown.c_str(), nullptr);
            int natural = 0;
            gtk_cell_renderer_get_preferred_width(cell, v.list_view, nullptr,
                                                  &natural);
            width = std::max(width, natural + separator);
        }
        gtk_tree_view_column_set_fixed_width(col, width);
    }
}

void refit_columns(GtkWidget *, gpointer view) {
    fit_columns(*static_cast<JishoView *>(view));
}

// The position of the selected row, or -1.
int selected_row(const JishoView &v) {
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    GtkTreeSelection *sel =
        gtk_tree_view_get_selection(GTK_TREE_VIEW(v.list_view));
    if (!gtk_tree_selection_get_selected(sel, &model, &it)) {
        return -1;
    }
    kuv::gtk::TreePath path(gtk_tree_model_get_path(model, &it));
    return gtk_tree_path_get_indices(path.get())[0];
}

void row_buttons_insensitive(JishoView &v) {
    gtk_widget_set_sensitive(v.change_button, FALSE);
    gtk_widget_set_sensitive(v.delete_button, FALSE);
}

// No row chosen, and none that GTK would choose by itself: it selects the
// first row when the list takes the focus without a cursor (a switch to the
// page does that), and the next one when the cursor row is deleted. A
// cursor with nothing selected leaves the choice to the user.
void nothing_chosen(JishoView &v) {
    auto *view = GTK_TREE_VIEW(v.list_view);
    GtkTreePath *raw = nullptr;
    gtk_tree_view_get_cursor(view, &raw, nullptr);
    kuv::gtk::TreePath cursor(raw);
    GtkTreeIter first;
    if (!cursor &&
        gtk_tree_model_get_iter_first(gtk_tree_view_get_model(view), &first)) {
        cursor.reset(gtk_tree_path_new_first());
        gtk_tree_view_set_cursor(view, cursor.get(), nullptr, FALSE);
    }
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
    row_buttons_insensitive(v);
}

std::string entry_text(GtkWidget *entry) {
    return gtk_kuventry_get_text(GTK_KUVENTRY(entry));
}

void show(EnvUtilRecord *r) {
    JishoPageModel &j = *r->jisho;
    JishoView &v = jisho_view(r);
    if (v.list_view == nullptr) {
        return;
    }
    // Filled before the view has it: a view watching its store would lay
    // out each row as it comes.
    auto store = kuv::gtk::GRef<GtkListStore>::adopt(new_store());
    for (const DicRow &row : j.list) {
        GtkTreeIter it;
        store_put(store.get(), &it, row, true);
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(v.list_view),
                            GTK_TREE_MODEL(store.get()));
    v.rows = j.list;
    fit_columns(v);
    nothing_chosen(v);
    gtk_kuventry_set_text(GTK_KUVENTRY(v.fuzokugo_entry), j.fuzokugo.c_str());
    gtk_kuventry_set_position(GTK_KUVENTRY(v.fuzokugo_entry), 0);
    v.fuzokugo_shown = entry_text(v.fuzokugo_entry);
    set_combobox(v.create_entry, j.create_mode.c_str(), item_ptn13);
}

void pull(EnvUtilRecord *r) {
    JishoPageModel &j = *r->jisho;
    JishoView &v = jisho_view(r);
    if (v.list_view == nullptr) {
        return;
    }
    j.list = v.rows;
    std::string text = entry_text(v.fuzokugo_entry);
    if (text != v.fuzokugo_shown) {
        text_set(j.fuzokugo, text);
    }
    char buf[kPathBufSize];
    snprintf(buf, sizeof buf, "%s", j.create_mode.c_str());
    get_value_text(v.create_entry, buf, sizeof buf, item_ptn13);
    j.create_mode = buf;
}

// What each browse button fills in.
enum class Browse { dic, freq, passwd };
constexpr const char *kBrowseKey = "kuv-browse";

// Where the chooser opens for an entry's text: dictionary and frequency
// names are relative to the server's dictionary directory (an empty one
// names that directory), and "@USR" stands for the user.
std::string browse_start(Browse kind, std::string text) {
    // Password files are not taken as relative to the dictionary directory.
    if (kind == Browse::passwd) {
        return text;
    }
    // Expanded in a copy: if expand_expr fails, the text is used as it was typed.
    std::string expanded = text;
    if (expand_expr(expanded) == 0) {
        text = expanded;
    }
    // No separator is put in between, so the directory's text has to end in its own slash. An
    // empty text gives the directory itself.
    return !text.empty() && text[0] == '/' ? text : server_dic_dir() + text;
}

void browse_clicked(GtkWidget *button, gpointer entry) {
    auto kind = static_cast<Browse>(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kBrowseKey)));
    GtkWidget *parent = gtk_widget_get_toplevel(button);
    std::string start = browse_start(kind, entry_text(GTK_WIDGET(entry)));
    if (kind == Browse::passwd) {
        file_selection_plain(start.c_str(), parent, 0, true);
    } else {
        file_selection_with_dirs(start.c_str(), parent, true);
    }
    if (filesel_accepted != 1) {
        return;
    }
    std::string text = kind == Browse::dic ? dic_file_text(filesel_path)
                       : kind == Browse::freq
                           ? freq_file_text(filesel_path, user_dir)
                           : filesel_path;
    gtk_kuventry_set_text(GTK_KUVENTRY(entry), text.c_str());
}

// The entry is handed to the handler without a reference, so button and entry must live in the
// same window and go together.
GtkWidget *browse_button(GtkWidget *entry, Browse kind) {
    GtkWidget *button = make_button("参照", 5);
    g_object_set_data(G_OBJECT(button), kBrowseKey,
                      GINT_TO_POINTER(static_cast<int>(kind)));
    g_signal_connect(button, "clicked", G_CALLBACK(browse_clicked), entry);
    return button;
}

// Stores the new entry in the caller's field and returns the same widget, so that it can be made
// and placed in one expression.
GtkWidget *file_entry(GtkWidget *&field) {
    field = gtk_kuventry_new_with_max_length(kEntryMax);
    // Its row is as tall as the 参照 button with its border; stretched to
    // that, the entry's frame would stand out above and below the button.
    gtk_widget_set_valign(field, GTK_ALIGN_CENTER);
    return field;
}

// The dictionary dialog while it runs.
struct DicDialog {
    EnvUtilRecord *r;
    int changing; // the row being changed; -1 when adding
};

// "-" stands for an empty cell, as an empty one would disappear from a line whose fields are split
// at blanks. fill_from_row turns it back into an empty entry.
std::string or_dash(std::string text) {
    return text.empty() ? std::string("-") : text;
}

// Looks at all the cells, so a password file name with a space is refused just like a dictionary
// name.
bool has_blank(const DicRow &row) {
    for (const std::string &cell : row) {
        if (cell.find_first_of(" \t\n") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Another row (than skip) of the list already holds this dictionary file.
bool in_list(const JishoView &v, const std::string &file, int skip) {
    for (size_t n = 0; n < v.rows.size(); ++n) {
        if (static_cast<int>(n) != skip && v.rows.field(n, 0) == file) {
            return true;
        }
    }
    return false;
}

void dic_ok(GtkWidget *button, gpointer data) {
    auto *d = static_cast<DicDialog *>(data);
    JishoView &v = jisho_view(d->r);
    std::string file = entry_text(v.dlg_dic_file);
    if (file.empty()) {
        PrintError(envutil_msg(kMsgNoDicFile));
        return;
    }
    if (in_list(v, file, d->changing)) {
        PrintError(envutil_msg(kMsgDicInList));
        return;
    }
    gtk_spin_button_update(GTK_SPIN_BUTTON(v.dlg_priority));
    DicRow row = {file,
                  or_dash(entry_text(v.dlg_freq_file)),
                  gtk_entry_get_text(GTK_ENTRY(v.dlg_priority)),
                  combo_text(v.dlg_dic_ro) == kOn ? "1" : "0",
                  combo_text(v.dlg_freq_ro) == kOn ? "1" : "0",
                  or_dash(entry_text(v.dlg_dic_passwd)),
                  or_dash(entry_text(v.dlg_freq_passwd)),
                  combo_text(v.dlg_dic_type) == kForward ? "0" : "1"};
    // A blank would split the setdic line into other fields.
    if (has_blank(row)) {
        PrintError(envutil_msg(kMsgBlankInName));
        return;
    }
    GtkListStore *store = store_of(v);
    GtkTreeIter it;
    if (d->changing < 0) {
        store_put(store, &it, row, true);
        v.rows.push_back(row);
        kuv::gtk::TreePath path(
            gtk_tree_model_get_path(GTK_TREE_MODEL(store), &it));
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(v.list_view), path.get(),
                                     nullptr, FALSE, 0, 0);
    } else if (static_cast<size_t>(d->changing) < v.rows.size() &&
               gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &it,
                                             nullptr, d->changing)) {
        store_put(store, &it, row, false);
        v.rows.set(static_cast<size_t>(d->changing), row);
    }
    fit_columns(v);
    dialog_close_clicked(button, v.dlg_window);
    mark_changed(button, change_flag(kChangeKuvenvrc));
}

void dialog_gone(GtkWidget *, gpointer view) {
    JishoView &v = *static_cast<JishoView *>(view);
    for (GtkWidget **w :
         {&v.dlg_priority, &v.dlg_window, &v.dlg_dic_file, &v.dlg_freq_file,
          &v.dlg_dic_passwd, &v.dlg_freq_passwd, &v.dlg_dic_ro, &v.dlg_freq_ro,
          &v.dlg_dic_type}) {
        *w = nullptr;
    }
}

void fill_from_row(JishoView &v, const DicRow &row) {
    struct Cell {
        int column;
        GtkWidget *entry;
    };
    for (const Cell &c :
         {Cell{0, v.dlg_dic_file}, Cell{1, v.dlg_freq_file},
          Cell{5, v.dlg_dic_passwd}, Cell{6, v.dlg_freq_passwd}}) {
        if (row[c.column] != "-") {
            gtk_kuventry_set_text(GTK_KUVENTRY(c.entry), row[c.column].c_str());
        }
    }
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(v.dlg_priority),
                              strtol(row[2].c_str(), nullptr, 10));
    if (row[3] == "0") {
        gtk_combo_box_set_active(GTK_COMBO_BOX(v.dlg_dic_ro), 1);
    }
    if (row[4] == "1") {
        gtk_combo_box_set_active(GTK_COMBO_BOX(v.dlg_freq_ro), 0);
    }
    if (row[7] == "1") {
        gtk_combo_box_set_active(GTK_COMBO_BOX(v.dlg_dic_type), 1);
    }
}

void dic_dialog(EnvUtilRecord *r, int changing) {
    JishoView &v = jisho_view(r);
    bool add = changing < 0;
    GtkWidget *dialog = page_dialog_new(r, add ? "Dic Add" : "Dic Change");
    v.dlg_window = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(dialog_gone), &v);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 3);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);

    // GTK 3 keeps a value below upper - page size: a spin button has none.
    GtkAdjustment *adj = gtk_adjustment_new(5, 1, 127, 1, 10, 0);
    v.dlg_priority = gtk_spin_button_new(adj, 1, 0);
    v.dlg_dic_ro = make_combo(kOnOff, 2, kOn);
    v.dlg_freq_ro = make_combo(kOnOff, 2, kOff);
    v.dlg_dic_type = make_combo(kTypes, 2, kForward);
    struct Row {
        const char *label;
        GtkWidget *widget;
        std::optional<Browse> browse; // the row's "参照", if it has one
    };
    const Row rows[] = {
        {"辞書ファイル名：", file_entry(v.dlg_dic_file), Browse::dic},
        {"頻度ファイル名：", file_entry(v.dlg_freq_file), Browse::freq},
        {"辞書の優先度：", v.dlg_priority, std::nullopt},
        {"辞書読み専用：", v.dlg_dic_ro, std::nullopt},
        {"頻度読み専用：", v.dlg_freq_ro, std::nullopt},
        {"辞書パスワード：", file_entry(v.dlg_dic_passwd), Browse::passwd},
        {"頻度パスワード：", file_entry(v.dlg_freq_passwd), Browse::passwd},
        {"辞書の種類：", v.dlg_dic_type, std::nullopt},
    };
    int n = 0;
    for (const Row &row : rows) {
        GtkWidget *label = page_label(row.label);
        gtk_grid_attach(GTK_GRID(grid), label, 0, n, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), row.widget, 1, n, 1, 1);
        label_widget(label, row.widget);
        if (row.browse) {
            gtk_grid_attach(GTK_GRID(grid),
                            browse_button(row.widget, *row.browse), 2, n, 1, 1);
        }
        ++n;
    }
    if (!add && static_cast<size_t>(changing) < v.rows.size()) {
        fill_from_row(v, v.rows[static_cast<size_t>(changing)]);
    }

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    DicDialog state{r, changing};
    gtk_box_pack_start(
        GTK_BOX(vbox),
        page_dialog_buttons(dialog, G_CALLBACK(dic_ok), &state,
                            add ? "ENVUTIL_DIC_ADD" : "ENVUTIL_DIC_CHANGE"),
        FALSE, FALSE, 0);
    page_dialog_run(r, dialog);
}

void add_clicked(GtkWidget *, gpointer record) {
    dic_dialog(static_cast<EnvUtilRecord *>(record), -1);
}

void change_clicked(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    int row = selected_row(jisho_view(r));
    if (row >= 0) {
        dic_dialog(r, row);
    }
}

void delete_clicked(GtkWidget *button, gpointer record) {
    JishoView &v = jisho_view(static_cast<EnvUtilRecord *>(record));
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    GtkTreeSelection *sel =
        gtk_tree_view_get_selection(GTK_TREE_VIEW(v.list_view));
    if (!gtk_tree_selection_get_selected(sel, &model, &it)) {
        return;
    }
    kuv::gtk::TreePath path(gtk_tree_model_get_path(model, &it));
    size_t at = static_cast<size_t>(gtk_tree_path_get_indices(path.get())[0]);
    gtk_list_store_remove(GTK_LIST_STORE(model), &it);
    if (at < v.rows.size()) {
        v.rows.erase(at);
    }
    fit_columns(v);
    nothing_chosen(v);
    mark_changed(button, change_flag(kChangeKuvenvrc));
}

// A row selected: the widget given (a row button) becomes sensitive.
// Nothing happens when the selection goes.
void sensitive_on_select(GtkTreeSelection *sel, gpointer widget) {
    if (gtk_tree_selection_get_selected(sel, nullptr, nullptr) &&
        !gtk_widget_get_sensitive(GTK_WIDGET(widget))) {
        gtk_widget_set_sensitive(GTK_WIDGET(widget), TRUE);
    }
}

void make_list(JishoView &v, GtkWidget *scrolled) {
    auto store = kuv::gtk::GRef<GtkListStore>::adopt(new_store());
    v.list_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    for (int c = 0; c < kColumns; ++c) {
        GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(
            kTitles[c], gtk_cell_renderer_text_new(), "text", c, nullptr);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        if (c < kOwnWidthColumns) {
            gtk_tree_view_column_set_fixed_width(col, 200);
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(v.list_view), col);
    }
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(v.list_view), TRUE);
    g_signal_connect(v.list_view, "style-updated", G_CALLBACK(refit_columns),
                     &v);
    gtk_container_add(GTK_CONTAINER(scrolled), v.list_view);
    name_widget(v.list_view, "辞書一覧");
}

// The parts of the page that give it its size: the list's frame with its
// buttons, room of the list's fixed size, and the reset button. They come
// with the window, so that it has the size of this, its widest page, from
// the start; the list and the fields below it come when the page is made.
void build_outline(EnvUtilRecord *r, GtkWidget *page) {
    JishoView &v = jisho_view(r);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(page), hbox);
    GtkWidget *left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);

    GtkWidget *frame = make_frame("辞書一覧", GTK_SHADOW_ETCHED_IN, 5);
    gtk_box_pack_start(GTK_BOX(left), frame, FALSE, FALSE, 0);
    GtkWidget *fbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(fbox), 5);
    gtk_container_add(GTK_CONTAINER(frame), fbox);
    // In the list's place until it comes, of the list's fixed size.
    GtkWidget *room = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(room, kListWidth, kListHeight);
    gtk_box_pack_start(GTK_BOX(fbox), room, TRUE, TRUE, 0);
    GtkWidget *rowbox = page_button_box(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(fbox), rowbox, FALSE, FALSE, 0);
    v.add_button = make_button("追加", 5);
    v.change_button = make_button("変更", 5);
    v.delete_button = make_button("削除", 5);
    struct Button {
        GtkWidget *button;
        GCallback clicked;
    };
    for (const Button &b :
         {Button{v.add_button, G_CALLBACK(add_clicked)},
          Button{v.change_button, G_CALLBACK(change_clicked)},
          Button{v.delete_button, G_CALLBACK(delete_clicked)}}) {
        g_signal_connect(b.button, "clicked", b.clicked, r);
        gtk_box_pack_start(GTK_BOX(rowbox), b.button, FALSE, FALSE, 0);
    }
    row_buttons_insensitive(v);

    GtkWidget *bbox = page_button_box(GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(hbox), bbox, FALSE, FALSE, 0);
    page_reset_button(bbox, r, kPageJisho);
    v.list_room = room;
    v.left = left;
}

void build(EnvUtilRecord *r, GtkWidget *) {
    JishoView &v = jisho_view(r);
    GtkWidget *room = v.list_room;
    GtkWidget *left = v.left;
    if (room == nullptr || left == nullptr) {
        return;
    }
    v.list_room = nullptr;
    GtkWidget *fbox = gtk_widget_get_parent(room);
    gtk_widget_destroy(room);
    GtkWidget *scrolled = page_list_scroll();
    gtk_widget_set_size_request(scrolled, kListWidth, kListHeight);
    gtk_box_pack_start(GTK_BOX(fbox), scrolled, TRUE, TRUE, 0);
    gtk_box_reorder_child(GTK_BOX(fbox), scrolled, 0);
    make_list(v, scrolled);
    GtkTreeSelection *sel =
        gtk_tree_view_get_selection(GTK_TREE_VIEW(v.list_view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    for (GtkWidget *b : {v.change_button, v.delete_button}) {
        g_signal_connect(sel, "changed", G_CALLBACK(sensitive_on_select), b);
    }
    row_activation_clicks(v.list_view, v.change_button);

    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 3);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    GtkWidget *fuzokugo = page_label("付属語ファイル：");
    gtk_grid_attach(GTK_GRID(grid), fuzokugo, 0, 0, 1, 1);
    gtk_widget_set_size_request(file_entry(v.fuzokugo_entry), 100, -1);
    label_widget(fuzokugo, v.fuzokugo_entry);
    gtk_grid_attach(GTK_GRID(grid), v.fuzokugo_entry, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid),
                    browse_button(v.fuzokugo_entry, Browse::dic), 2, 0, 1, 1);
    GtkWidget *create = page_label("辞書の作成：");
    gtk_grid_attach(GTK_GRID(grid), create, 0, 1, 1, 1);
    v.create_entry = make_combo_from_table(item_ptn13, nullptr);
    label_widget(create, v.create_entry);
    gtk_grid_attach(GTK_GRID(grid), v.create_entry, 1, 1, 2, 1);

    show(r);
    for (GtkWidget *w : {v.fuzokugo_entry, v.create_entry}) {
        g_signal_connect(w, "changed", G_CALLBACK(mark_changed),
                         change_flag(kChangeKuvenvrc));
    }
}

// path relative to the server's dictionary directory, or npos.
std::size_t below_dic_dir(std::string_view path) {
    // A plain comparison of the beginning. With a directory "/d/", "/d/a.dic" gives 3 and
    // "/e/a.dic" gives npos. A path shorter than the directory is only cut at its own end and does
    // not match.
    std::string dir = server_dic_dir();
    return path.substr(0, dir.size()) == dir ? dir.size()
                                             : std::string_view::npos;
}

} // namespace

// The directory itself becomes an empty text, which browse_start opens as that directory again.
std::string dic_file_text(std::string_view path) {
    std::size_t at = below_dic_dir(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at));
}

// With a directory "/d/" and login "u1", "/d/usr/u1/x" leaves the rest "usr/u1/x". It begins with
// own, "usr/u1", and has a slash at position 6, so the result is "usr/@USR/x". For "/d/usr/u12/x"
// position 6 holds "2", and the full path is returned.
std::string freq_file_text(std::string_view path, std::string_view login) {
    std::size_t at = below_dic_dir(path);
    if (at == std::string_view::npos || login.empty()) {
        return std::string(path);
    }
    std::string_view rest = path.substr(at);
    std::string own = "usr/" + std::string(login);
    // The login name as a whole directory name, not the start of another.
    if (rest.substr(0, own.size()) != own ||
        (rest.size() > own.size() && rest[own.size()] != '/')) {
        return std::string(path);
    }
    return "usr/@USR" + std::string(rest.substr(own.size()));
}

JishoView &jisho_view(EnvUtilRecord *r) {
    return *page_view<JishoView>(r, kPageJisho);
}

void make_jisho_page(EnvUtilRecord *r) {
    make_page_view<JishoView>(r, kPageJisho);
    build_outline(r, envutil_add_page(r, page_row(kPageJisho).tab, build,
                                      PageBuild::when_shown));
}

void show_jisho_page(EnvUtilRecord *r, unsigned fill) {
    if ((fill & kFillKuvenvrc) != 0) {
        show(r);
    }
}

void pull_jisho_page(EnvUtilRecord *r) {
    pull(r);
}

int do_first_jisho_page(EnvUtilRecord *r) {
    std::string envrc;
    if (!read_default_file(deflib_path + "kuvenvrc", envrc)) {
        return -1;
    }
    JishoPageModel &j = *r->jisho;
    j.list.clear();
    j.fuzokugo.clear();
    j.create_mode = "create_without_confirm";
    kuvenvrc_defaults_jisho(r, envrc);
    return 0;
}

} // namespace kuv::env
