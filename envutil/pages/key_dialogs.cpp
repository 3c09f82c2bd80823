// The customize dialog of the key page, which lists every function with its
// modes and binding, and its key-change dialog, which changes one binding.
// Functions are found by their number in funclist (a hidden column of the
// list), never by their label: labels repeat.
#include "envutil/pages/key_dialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/base/euc_utf8.h"
#include "common/gtk/gobj.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/keysym_map.h"
#include "envutil/pages/key_page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// What a binding holds at most, and what the entry takes.
constexpr std::size_t kBindingMax = 1023;
// GTK counts this in characters, while kBindingMax counts the bytes of the converted text.
constexpr int kEntryMax = 255;
// Ten keys are accepted and the eleventh is refused, as the test is for more than this.
constexpr int kMaxKeys = 10;

// The mode filter: everything, then the functions whose mode digits hold
// 0 to 5.
const char *const kFilters[] = {"全て",     "変換後",     "変換前",
                                "文節操作", "文字未入力", "次候補操作",
                                "楽々入力"};
// Must equal the length of kFilters: the combo and the label search both run up to it.
constexpr int kFilterCount = 7;

// The order ties three places together: the types given to gtk_list_store_new, the values set by
// append_row, and the titles loop, which uses 0 to 2 as model columns. kColumns is the count and
// has to stay last.
enum Column { kColLabel, kColModes, kColKeys, kColFunc, kColumns };

constexpr const char *kFuncData = "kuv-function";
constexpr const char *kCaptureData = "kuv-capture";
constexpr const char *kRecordData = "kuv-record";
constexpr const char *kCaptureLabel = "キー入力";
constexpr const char *kNameFilter = "機能名で絞り込み";

// Filter 0 lets everything through; filter n looks for the digit n - 1. Filter 3 thus looks for
// '2', and a function with modes "023" passes it.
bool passes(int f, int filter) {
    return filter == 0 ||
           std::string_view(funclist[f].modes).find('0' + filter - 1) !=
               std::string_view::npos;
}

GtkListStore *list_store(const KeyView &v) {
    return GTK_LIST_STORE(
        gtk_tree_view_get_model(GTK_TREE_VIEW(v.function_list)));
}

// The list store copies the strings it is given, so the converted key text may be a temporary that
// ends with the statement.
void append_row(GtkListStore *store, int f) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, kColLabel, funclist[f].label, kColModes,
                       funclist[f].modes, kColKeys,
                       euc_to_utf8_lossy(keylist[f]).c_str(), kColFunc, f, -1);
}

// Ours: the typed text within a function's name, or anywhere when empty.
bool named(int f, const KeyView &v) {
    const char *typed = v.name_filter != nullptr
                            ? gtk_entry_get_text(GTK_ENTRY(v.name_filter))
                            : "";
    return *typed == '\0' || std::strstr(funclist[f].label, typed) != nullptr;
}

// The list under a filter; "変更" waits for a row to be chosen again.
void fill_list(KeyView &v, int filter) {
    GtkListStore *store = list_store(v);
    gtk_list_store_clear(store);
    v.mode_filter = filter;
    for (int f = 0; f < kFuncCount; ++f) {
        if (passes(f, filter) && named(f, v)) {
            append_row(store, f);
        }
    }
    gtk_tree_view_columns_autosize(GTK_TREE_VIEW(v.function_list));
    gtk_widget_set_sensitive(v.change_button, FALSE);
}

// The function of the chosen row, or -1; it is left in it.
int chosen_function(const KeyView &v, GtkTreeIter *it) {
    GtkTreeSelection *sel =
        gtk_tree_view_get_selection(GTK_TREE_VIEW(v.function_list));
    GtkTreeModel *model = nullptr;
    if (!gtk_tree_selection_get_selected(sel, &model, it)) {
        return -1;
    }
    int f = -1;
    gtk_tree_model_get(model, it, kColFunc, &f, -1);
    return f;
}

void key_mode_filter_changed(GtkComboBox *combo, gpointer record) {
    KeyView &v = key_view(static_cast<EnvUtilRecord *>(record));
    std::string label = combo_text(GTK_WIDGET(combo));
    for (int i = 0; i < kFilterCount; ++i) {
        if (label == kFilters[i]) {
            fill_list(v, i);
            return;
        }
    }
}

void name_filter_changed(GtkEditable *, gpointer record) {
    KeyView &v = key_view(static_cast<EnvUtilRecord *>(record));
    fill_list(v, v.mode_filter);
}

// What the digits of the モード column stand for, as the mode filter names
// them.
std::string mode_codes() {
    std::string text;
    for (int i = 1; i < kFilterCount; ++i) {
        text += std::string(i > 1 ? "\n" : "") + char('0' + i - 1) + "：" +
                kFilters[i];
    }
    return text;
}

void row_chosen(GtkTreeSelection *sel, gpointer record) {
    KeyView &v = key_view(static_cast<EnvUtilRecord *>(record));
    gtk_widget_set_sensitive(v.change_button,
                             gtk_tree_selection_count_selected_rows(sel) > 0);
}

// The entry's text as the files hold it.
std::string entry_text(const KeyView &v) {
    std::string text =
        utf8_to_euc_lossy(gtk_entry_get_text(GTK_ENTRY(v.key_entry)));
    if (text.size() > kBindingMax) {
        text.resize(kBindingMax);
    }
    return text;
}

// Beyond a refusal: which functions of the same modes already have one of
// the keys being entered.
void show_conflicts(GtkEditable *, gpointer label) {
    GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(label));
    auto *r = static_cast<EnvUtilRecord *>(
        g_object_get_data(G_OBJECT(window), kRecordData));
    int f = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kFuncData));
    std::string text;
    for (int g : key_conflicts(f, entry_text(key_view(r)))) {
        text += std::string(text.empty() ? "" : "、") + "「" +
                funclist[g].label + "」";
    }
    if (!text.empty()) {
        text = "同じ動作モードの" + text + "にも使われているキーがあります";
    }
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// The capture button: the next key press goes into the entry in the form
// a binding writes it.
void capture_clicked(GtkWidget *button, gpointer) {
    // Works as a switch: a second click stops waiting for a key, and capture_key calls it to
    // switch off after a key was taken.
    bool on = g_object_get_data(G_OBJECT(button), kCaptureData) == nullptr;
    g_object_set_data(G_OBJECT(button), kCaptureData,
                      on ? GINT_TO_POINTER(1) : nullptr);
    gtk_button_set_label(GTK_BUTTON(button),
                         on ? "キーを押してください" : kCaptureLabel);
}

gboolean capture_key(GtkWidget *window, GdkEventKey *event, gpointer button) {
    if (g_object_get_data(G_OBJECT(button), kCaptureData) == nullptr) {
        return FALSE;
    }
    std::string key = key_text_of(event->keyval, event->state);
    if (key.empty()) {
        return TRUE; // a modifier alone: the key comes with the next press
    }
    auto *r = static_cast<EnvUtilRecord *>(
        g_object_get_data(G_OBJECT(window), kRecordData));
    std::string text = entry_text(key_view(r));
    if (!text.empty() && text.back() != ' ') {
        text += ' ';
    }
    envutil_entry_set_text(key_view(r).key_entry, (text + key).c_str());
    // Typing goes on behind the key, not into the capture button.
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(key_view(r).key_entry));
    gtk_editable_set_position(GTK_EDITABLE(key_view(r).key_entry), -1);
    capture_clicked(GTK_WIDGET(button), nullptr);
    return TRUE;
}

void key_change_ok(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    KeyView &v = key_view(r);
    int f = GPOINTER_TO_INT(
        g_object_get_data(G_OBJECT(v.key_change_window), kFuncData));
    std::string text = entry_text(v);
    std::vector<std::string_view> keys = split_keys(text);
    std::string merged = text;
    keycode_merge(merged, kBindingMax + 1);
    if (keys.size() > kMaxKeys) {
        PrintError(envutil_msg(kMsgTooManyKeys));
        return;
    }
    for (std::string_view key : keys) {
        std::string in(key);
        std::string out;
        if (cvt_key_binding(out, in, kBindingMax + 1, 0) < 0) {
            PrintError(envutil_msg(kMsgBadKey));
            return;
        }
    }
    GtkListStore *store = list_store(v);
    GtkTreeIter it;
    bool more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it);
    for (; more; more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it)) {
        int g = -1;
        gtk_tree_model_get(GTK_TREE_MODEL(store), &it, kColFunc, &g, -1);
        if (g == f) {
            gtk_list_store_set(store, &it, kColKeys,
                               euc_to_utf8_lossy(merged).c_str(), -1);
            break;
        }
    }
    gtk_tree_view_columns_autosize(GTK_TREE_VIEW(v.function_list));
    if (f == func_index("henkan_on")) {
        PrintError(envutil_msg(kMsgOnOffChanged));
    }
    keylist[f] = merged;
    dialog_close_clicked(button, v.key_change_window);
}

GtkWidget *left_label(const char *text) {
    GtkWidget *label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0);
    return label;
}

void key_change_dialog(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    KeyView &v = key_view(r);
    GtkTreeIter it;
    int f = chosen_function(v, &it);
    if (f < 0) {
        return;
    }
    GtkWidget *dialog =
        page_dialog_new(key_view(r).key_custom_dialog, "Key Change");
    v.key_change_window = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &v.key_change_window);
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &v.key_entry);
    g_object_set_data(G_OBJECT(dialog), kFuncData, GINT_TO_POINTER(f));
    g_object_set_data(G_OBJECT(dialog), kRecordData, r);

    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget *grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 5);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), left_label("機能名："), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), left_label(funclist[f].label), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), left_label("モード："), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), left_label(funclist[f].modes), 1, 1, 1, 1);
    GtkWidget *code = left_label("キーコード：");
    gtk_grid_attach(GTK_GRID(grid), code, 0, 2, 1, 1);
    v.key_entry = gtk_entry_new();
    label_widget(code, v.key_entry);
    gtk_entry_set_max_length(GTK_ENTRY(v.key_entry), kEntryMax);
    envutil_entry_set_text(v.key_entry, keylist[f].c_str());
    gtk_grid_attach(GTK_GRID(grid), v.key_entry, 1, 2, 1, 1);

    // Ours: the key press itself instead of its name, and the functions of
    // the same modes that use a key already.
    GtkWidget *capture = make_button(kCaptureLabel, 5);
    g_signal_connect(capture, "clicked", G_CALLBACK(capture_clicked), nullptr);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(capture_key),
                     capture);
    gtk_grid_attach(GTK_GRID(grid), capture, 2, 2, 1, 1);
    // As wide as its longer label, so that the dialog keeps its width while
    // a key is captured.
    gint wide = 0;
    gtk_widget_show_all(capture); // a hidden widget asks for nothing
    gtk_button_set_label(GTK_BUTTON(capture), "キーを押してください");
    gtk_widget_get_preferred_width(capture, nullptr, &wide);
    gtk_button_set_label(GTK_BUTTON(capture), kCaptureLabel);
    gtk_widget_set_size_request(capture, wide, -1);
    GtkWidget *warning = left_label("");
    gtk_label_set_line_wrap(GTK_LABEL(warning), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(warning), 40);
    gtk_grid_attach(GTK_GRID(grid), warning, 0, 3, 3, 1);
    g_signal_connect(v.key_entry, "changed", G_CALLBACK(show_conflicts),
                     warning);
    show_conflicts(nullptr, warning);

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       page_dialog_buttons(dialog, G_CALLBACK(key_change_ok), r,
                                           "ENVUTIL_KEY_CHANGE"),
                       FALSE, FALSE, 0);
    page_dialog_run(key_view(r).key_custom_dialog, dialog);
}

// The list and the change button go with the dialog.
void forget_dialog(GtkWidget *, gpointer record) {
    KeyView &v = key_view(static_cast<EnvUtilRecord *>(record));
    v.function_list = nullptr;
    v.change_button = nullptr;
    v.name_filter = nullptr;
}

void key_customize_ok(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    KeyModel &m = *r->key;
    accepted_keylist = keylist;
    m.custom_sensitive = true;
    m.base_label = m.base_text;
    fepkey_radio_button_set_active(m, kCustomStyle);
    key_page_show(r);
    dialog_close_clicked(button, key_view(r).key_custom_dialog);
    mark_changed(button, change_flag(kChangeFepkey));
    key_custom_accepted = 1;
}

// Leaving without OK: the bindings as last confirmed, nothing marked. Before
// any confirmation, the table and the key file last read as they were
// before the dialog read a style's file, so that a customisation saved
// later is not written over that file.
void restore_accepted(EnvUtilRecord *r) {
    restore_key_table(key_view(r).at_open, *r->key);
    if (key_custom_accepted == 1) {
        keylist = accepted_keylist;
    }
}

void key_customize_cancel(GtkWidget *button, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    restore_accepted(r);
    dialog_close_clicked(button, key_view(r).key_custom_dialog);
}

// A close by the window manager that went through is a Cancel.
gboolean customize_closed(GtkWidget *, GdkEvent *, gpointer record) {
    restore_accepted(static_cast<EnvUtilRecord *>(record));
    return FALSE;
}

// Fills keylist for the style the dialog starts from; a file that cannot be
// found or read leaves it as it was.
void fill_bindings(EnvUtilRecord *r) {
    KeyModel &m = *r->key;
    const KeyStyle *style = nullptr;
    const std::string *dir = nullptr;
    bool own_file = false;
    if (m.style_id >= 1 && m.style_id <= 4) {
        style = &fepkeylist[m.style_id];
        dir = cl_search_rc_file_not_savedir(style->file, kRcFepkey);
    } else if (key_custom_accepted == 0) {
        for (int k = 1; k < kKeyStyles && style == nullptr; ++k) {
            if (fepkeylist[k].file && m.base_label == fepkeylist[k].label) {
                style = &fepkeylist[k];
            }
        }
        if (style != nullptr) {
            dir = cl_search_rc_file(style->file, kRcFepkey);
            own_file = true;
        }
    }
    if (style == nullptr) {
        return;
    }
    if (dir != nullptr) {
        x_fk_custom_readfile(r, dir->c_str(), style->file, 0, own_file);
    }
    m.base_text = style->label;
}

} // namespace

void key_customize_dialog(GtkWidget *, gpointer record) {
    auto *r = static_cast<EnvUtilRecord *>(record);
    KeyView &v = key_view(r);
    v.at_open = key_table_state(*r->key);
    fill_bindings(r);
    // Without the key-name table no key can be shown or checked; the
    // bindings read stay as they were and are written back so.
    if (keymap() == nullptr) {
        PrintError(envutil_msg(kMsgNoKeyTable));
    }

    GtkWidget *dialog = page_dialog_new(r, "Key Customize");
    key_view(r).key_custom_dialog = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed),
                     &key_view(r).key_custom_dialog);
    g_signal_connect(dialog, "destroy", G_CALLBACK(forget_dialog), r);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(customize_closed), r);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);

    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
    GtkWidget *mode = gtk_label_new("動作モード：");
    gtk_label_set_xalign(GTK_LABEL(mode), 1.0);
    gtk_box_pack_start(GTK_BOX(row), mode, TRUE, TRUE, 0);
    GtkWidget *filter = make_combo(kFilters, kFilterCount, kFilters[0]);
    gtk_box_pack_start(GTK_BOX(row), filter, FALSE, FALSE, 0);
    label_widget(mode, filter);

    // Ours: the functions whose name holds what is typed; empty, all of
    // them.
    v.name_filter = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(v.name_filter), kNameFilter);
    name_widget(v.name_filter, kNameFilter);
    gtk_widget_set_margin_start(v.name_filter, 5);
    gtk_widget_set_margin_end(v.name_filter, 5);
    gtk_widget_set_margin_top(v.name_filter, 5);
    gtk_box_pack_start(GTK_BOX(vbox), v.name_filter, FALSE, FALSE, 0);

    GtkWidget *middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), middle, TRUE, TRUE, 0);
    GtkWidget *scroll = page_list_scroll();
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 5);
    gtk_box_pack_start(GTK_BOX(middle), scroll, TRUE, TRUE, 0);
    auto store = kuv::gtk::GRef<GtkListStore>::adopt(gtk_list_store_new(
        kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT));
    v.function_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    const char *titles[] = {"機能名", "モード", "キーコード"};
    for (int c = 0; c < 3; ++c) {
        GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(
            titles[c], gtk_cell_renderer_text_new(), "text", c, nullptr);
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(v.function_list), col);
        if (c == kColModes) {
            gtk_widget_set_tooltip_text(gtk_tree_view_column_get_button(col),
                                        mode_codes().c_str());
        }
    }
    name_widget(v.function_list, "機能一覧");
    // The list's requested size, inside the border and the scroll bars.
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroll), 350);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroll),
                                               200);
    gtk_container_add(GTK_CONTAINER(scroll), v.function_list);
    GtkWidget *side = page_button_box(GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(middle), side, FALSE, FALSE, 0);
    v.change_button = make_button("変更", 5);
    gtk_box_pack_start(GTK_BOX(side), v.change_button, FALSE, FALSE, 0);
    g_signal_connect(v.change_button, "clicked", G_CALLBACK(key_change_dialog),
                     r);
    fill_list(v, 0);
    g_signal_connect(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(v.function_list)), "changed",
        G_CALLBACK(row_chosen), r);
    g_signal_connect(filter, "changed", G_CALLBACK(key_mode_filter_changed), r);
    g_signal_connect(v.name_filter, "changed", G_CALLBACK(name_filter_changed),
                     r);
    row_activation_clicks(v.function_list, v.change_button);

    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_set_border_width(GTK_CONTAINER(bbox), 5);
    gtk_box_pack_start(GTK_BOX(vbox), bbox, FALSE, FALSE, 0);
    GtkWidget *ok = make_button("ＯＫ", 5);
    g_signal_connect(ok, "clicked", G_CALLBACK(key_customize_ok), r);
    GtkWidget *cancel = make_button("キャンセル", 5);
    g_signal_connect(cancel, "clicked", G_CALLBACK(key_customize_cancel), r);
    GtkWidget *help = make_button("ヘルプ", 5);
    g_signal_connect(help, "clicked", G_CALLBACK(dialog_help_clicked),
                     const_cast<char *>("ENVUTIL_KEY_CUSTOM"));
    for (GtkWidget *b : {ok, cancel, help}) {
        gtk_box_pack_start(GTK_BOX(bbox), b, TRUE, TRUE, 0);
    }
    dialog_keys(dialog, ok, cancel);
    page_dialog_run(r, dialog);
}

} // namespace kuv::env
