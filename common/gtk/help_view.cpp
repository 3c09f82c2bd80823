/*
 * Shows the topics of a loaded help file in one window, which is built at the first successful
 * open and afterwards only hidden and shown again. A successful help_file_load has to come first:
 * it fills helpdata and makes an empty hwp. kuv_onlinehelp_open then looks up a key, records the
 * result in cur_hp and sel_row, and builds or refreshes the window. The toggle button swaps a
 * text-only layout for one with a topic list beside the text; those two variables carry the
 * current topic across the swap. In the list layout a selection change drives the display, through
 * on_row_selected and show_topic.
 */
#include "common/gtk/help_view.h"

#include <string>

#include "common/base/euc_utf8.h"
#include "common/base/no_memory.h"
#include "common/gtk/gobj.h"
#include "common/gtk/modal.h"

namespace kuv::gtk {

HelpFile helpdata;
// Points into helpdata.topics once a row is selected, so changing that container would leave it
// dangling; help_file_load clears it together with helpdata.
const HelpTopic *cur_hp = nullptr;
// Zero-based index into helpdata.topics, which is also the row in the topic list. It is kept while
// no list exists, so that build_contents_layout knows what to select.
int sel_row = 0;
// Null until a file has been read. The layout's pointers in it are null while their widgets do not
// exist, and the code tests them for that.
std::unique_ptr<HelpWidgets> hwp;

namespace {

constexpr const char *not_found_text = "ヘルプファイルが見つかりません\n";
constexpr const char *broken_text = "ヘルプファイルが異常です\n";
constexpr const char *no_topic_text = "オンラインヘルプ情報が見つかりません\n";

// Modal: holds the input grab and runs its own loop until "ＯＫ" or a close
// by the window manager, which acts as "ＯＫ".
void help_error_window(const char *utf8) {
    kuv::gtk::MessageWindow w = kuv::gtk::message_window_new({
        .title = "onlinehelp error message",
        .text = utf8,
        .buttons = {{"ＯＫ"}},
    });
    g_signal_connect(w.window, "delete-event",
                     G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer) {
                         kuv::gtk::quit_innermost_loop();
                         return TRUE; // destroyed below, like after "ＯＫ"
                     }),
                     nullptr);
    kuv::gtk::run_message_window(w);
}

// The list exists only in the contents layout, and destroy_layout nulls its pointer, so the
// pointer doubles as the layout flag. hwp must not be null here.
bool contents_shown() {
    return hwp->topic_list != nullptr;
}

// Fills the widgets common to both layouts. Help texts are kept in EUC-JP and GTK takes UTF-8,
// hence the conversions. A null topic leaves the display as it was.
void show_topic(const HelpTopic *topic) {
    if (topic == nullptr) {
        return;
    }
    gtk_label_set_text(GTK_LABEL(hwp->title_label),
                       euc_to_utf8_lossy(helpdata.title).c_str());
    gtk_entry_set_text(GTK_ENTRY(hwp->topic_entry),
                       euc_to_utf8_lossy(topic->label).c_str());
    // Shows a label too long for the entry from its beginning.
    gtk_editable_set_position(GTK_EDITABLE(hwp->topic_entry), 0);
    std::string body = euc_to_utf8_lossy(topic->body);
    gtk_text_buffer_set_text(
        gtk_text_view_get_buffer(GTK_TEXT_VIEW(hwp->help_text)), body.c_str(),
        static_cast<int>(body.size()));
}

// Selects row in the topic list, which shows its topic through the
// selection handler, makes it the focus row and scrolls it into view when
// it is not fully visible.
void select_row(int row) {
    kuv::gtk::TreePath path(gtk_tree_path_new_from_indices(row, -1));
    GtkTreeView *tv = GTK_TREE_VIEW(hwp->topic_list);
    gtk_tree_view_set_cursor(tv, path.get(), nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(tv, path.get(), nullptr, FALSE, 0, 0);
}

// The signal also comes when nothing is selected; the current topic then stays.
void on_row_selected(GtkTreeSelection *selection, gpointer) {
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) {
        return;
    }
    kuv::gtk::TreePath path(gtk_tree_model_get_path(model, &it));
    // The list is flat and filled in the order of helpdata.topics, so the path's first index is
    // the topic's index.
    int row = gtk_tree_path_get_indices(path.get())[0];
    if (row < 0 || static_cast<size_t>(row) >= helpdata.topics.size()) {
        help_error_window(no_topic_text);
        return;
    }
    cur_hp = &helpdata.topics[static_cast<size_t>(row)];
    sel_row = row;
    show_topic(cur_hp);
}

// Moves the selection itself and returns TRUE, so the tree view's own key handling does not move
// it a second time. Movement stops at the ends: with five topics last is 4, and Down on row 4
// gives 4 again. Left and Right just select the focus row anew. Other keys go on to the view.
gboolean on_list_key(GtkWidget *list, GdkEventKey *event, gpointer) {
    GtkTreePath *raw = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(list), &raw, nullptr);
    kuv::gtk::TreePath cursor(raw);
    // Without a cursor row the path is null, and the last topic shown is the starting point.
    int focus = cursor ? gtk_tree_path_get_indices(cursor.get())[0] : sel_row;
    const int last = static_cast<int>(helpdata.topics.size()) - 1;
    int target;
    switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        target = focus > 0 ? focus - 1 : focus;
        break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        target = focus < last ? focus + 1 : focus;
        break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        target = focus;
        break;
    default:
        return FALSE;
    }
    // With no topics last is -1, so no target passes and nothing is selected.
    if (target >= 0 && target <= last) {
        select_row(target);
    }
    return TRUE;
}

// The topic entry only shows the name: the keyboard goes on to what can be
// read or moved through.
gboolean on_entry_focus(GtkWidget *, GdkEvent *, gpointer) {
    gtk_widget_grab_focus(contents_shown() ? hwp->topic_list : hwp->help_text);
    // FALSE lets GtkEntry's own focus handling run as well.
    return FALSE;
}

// Used by both layouts, each time with new widgets. It overwrites the pointers in hwp, so an
// earlier layout must have gone through destroy_layout first.
GtkWidget *make_text_scroller() {
    hwp->help_text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(hwp->help_text), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(hwp->help_text),
                                GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(hwp->help_text), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(hwp->help_text), 4);
    hwp->text_scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(hwp->text_scroller),
                                   GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(hwp->text_scroller), hwp->help_text);
    return hwp->text_scroller;
}

// Call it after the main area is packed: the box places its children in packing order, which puts
// the button at the bottom.
void add_button_box() {
    hwp->button_box = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_set_border_width(GTK_CONTAINER(hwp->button_box), 10);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(hwp->button_box),
                              GTK_BUTTONBOX_SPREAD);
    hwp->close_button = gtk_button_new_with_label("キャンセル");
    // Swapped, so that gtk_widget_hide receives the help window and not the button. The window
    // must therefore exist before any layout is built.
    g_signal_connect_swapped(hwp->close_button, "clicked",
                             G_CALLBACK(gtk_widget_hide), hwp->help_window);
    gtk_container_add(GTK_CONTAINER(hwp->button_box), hwp->close_button);
    gtk_box_pack_start(GTK_BOX(hwp->vbox), hwp->button_box, FALSE, FALSE, 0);
}

void build_single_layout() {
    gtk_widget_set_size_request(hwp->vbox, 480, 400);
    gtk_box_pack_start(GTK_BOX(hwp->vbox), make_text_scroller(), TRUE, TRUE, 0);
    add_button_box();
    // Only the new widgets are shown here, because after a toggle the window around them is
    // already visible.
    gtk_widget_show_all(hwp->text_scroller);
    gtk_widget_show_all(hwp->button_box);
    show_topic(cur_hp);
}

GtkWidget *make_topic_list() {
    // The tree view takes a reference of its own on the model; ours ends with this function.
    auto store = kuv::gtk::GRef<GtkListStore>::adopt(
        gtk_list_store_new(1, G_TYPE_STRING));
    for (const HelpTopic &t : helpdata.topics) {
        GtkTreeIter it;
        gtk_list_store_append(store.get(), &it);
        // The store copies the string, so the temporary only has to last for this call.
        gtk_list_store_set(store.get(), &it, 0,
                           euc_to_utf8_lossy(t.label).c_str(), -1);
    }
    hwp->topic_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    GtkTreeView *tv = GTK_TREE_VIEW(hwp->topic_list);
    gtk_tree_view_set_headers_visible(tv, FALSE);
    // Typing would open the view's search box, whose misses drop the
    // selection: only the arrow keys move through the contents.
    gtk_tree_view_set_enable_search(tv, FALSE);
    GtkCellRenderer *cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "xalign", 0.0, nullptr);
    GtkTreeViewColumn *column =
        gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
    gtk_tree_view_append_column(tv, column);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(tv);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(on_row_selected),
                     nullptr);
    g_signal_connect(hwp->topic_list, "key-press-event",
                     G_CALLBACK(on_list_key), nullptr);

    hwp->list_scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(hwp->list_scroller, 200, 300);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(hwp->list_scroller),
                                   GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(hwp->list_scroller),
                                        GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(hwp->list_scroller), hwp->topic_list);
    return hwp->list_scroller;
}

// GTK 3 has no handle size or gutter of its own: a wide handle, and the
// gutter as the separator's width.
void style_paned(GtkWidget *paned) {
    gtk_paned_set_wide_handle(GTK_PANED(paned), TRUE);
    auto css = kuv::gtk::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(
        css.get(), "paned > separator { min-width: 10px; }", -1, nullptr);
    // The style context keeps its own reference to the provider, so ours can go at the end of the
    // function.
    gtk_style_context_add_provider(gtk_widget_get_style_context(paned),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void scroll_when_sized(GtkWidget *list, GdkRectangle *allocation, gpointer) {
    // An allocation of height 1 is the placeholder one: stay connected and wait. The first larger
    // one, say 300, goes on below.
    if (allocation->height <= 1) {
        return;
    }
    // Disconnected so that this happens once per layout; otherwise each later resize would pull
    // the list back to sel_row.
    g_signal_handlers_disconnect_by_func(
        list, reinterpret_cast<gpointer>(scroll_when_sized), nullptr);
    select_row(sel_row);
}

void build_contents_layout() {
    gtk_widget_set_size_request(hwp->vbox, 690, 400);
    hwp->paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    style_paned(hwp->paned);
    gtk_paned_pack1(GTK_PANED(hwp->paned), make_topic_list(), FALSE, FALSE);
    gtk_paned_pack2(GTK_PANED(hwp->paned), make_text_scroller(), TRUE, FALSE);
    gtk_box_pack_start(GTK_BOX(hwp->vbox), hwp->paned, TRUE, TRUE, 0);
    add_button_box();
    gtk_widget_show_all(hwp->paned);
    gtk_widget_show_all(hwp->button_box);
    // A list just shown has a one-pixel allocation: a row scrolled into that
    // is out of view once the list has its size. So the row is selected now
    // and made the cursor, scrolled into view, at the first real allocation.
    kuv::gtk::TreePath path(gtk_tree_path_new_from_indices(sel_row, -1));
    // This also fills the text: the selection change calls on_row_selected, which calls
    // show_topic. The text view and the handler must both be in place by now.
    gtk_tree_selection_select_path(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(hwp->topic_list)),
        path.get());
    g_signal_connect(hwp->topic_list, "size-allocate",
                     G_CALLBACK(scroll_when_sized), nullptr);
}

void destroy_layout() {
    // The text, and in the contents layout the list, go with their
    // containers.
    gtk_widget_destroy(hwp->paned != nullptr ? hwp->paned : hwp->text_scroller);
    gtk_widget_destroy(hwp->button_box);
    // The nulls matter: contents_shown tests topic_list, and the next call here chooses by paned
    // what to destroy.
    hwp->paned = hwp->list_scroller = hwp->topic_list = nullptr;
    hwp->text_scroller = hwp->help_text = nullptr;
    hwp->button_box = hwp->close_button = nullptr;
}

// "toggled" comes after the state has changed, so active means that the contents layout is wanted
// now.
void on_contents_toggled(GtkToggleButton *toggle, gpointer) {
    destroy_layout();
    if (gtk_toggle_button_get_active(toggle)) {
        build_contents_layout();
    } else {
        build_single_layout();
    }
    // Shrink to the new layout's size.
    gtk_window_resize(GTK_WINDOW(hwp->help_window), 1, 1);
}

// Escape closes the viewer as the window manager's close does, once the
// focused control has not used it.
gboolean on_window_key(GtkWidget *window, GdkEventKey *event, gpointer) {
    // The mask drops lock keys: Escape with Num Lock on still closes, Ctrl+Escape does not.
    if (event->keyval != GDK_KEY_Escape ||
        (event->state & gtk_accelerator_get_default_mod_mask()) != 0) {
        return FALSE;
    }
    gtk_widget_hide(window);
    return TRUE;
}

// Needs cur_hp set, since the first layout shows it at once. The toggle starts out inactive, which
// matches the single layout built here.
void build_viewer() {
    hwp->help_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow *window = GTK_WINDOW(hwp->help_window);
    gtk_window_set_title(window, "OnLine Help");
    gtk_container_set_border_width(GTK_CONTAINER(window), 5);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // Closing only hides: the window and its layout are kept for next time.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    // Connected after the default handler, which is what offers the key to the focused control
    // first.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_window_key),
                           nullptr);

    hwp->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), hwp->vbox);

    GtkWidget *top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    hwp->title_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(top), hwp->title_label, FALSE, FALSE, 0);
    hwp->contents_toggle = gtk_toggle_button_new_with_label("目次");
    g_signal_connect(hwp->contents_toggle, "toggled",
                     G_CALLBACK(on_contents_toggled), nullptr);
    gtk_box_pack_end(GTK_BOX(top), hwp->contents_toggle, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hwp->vbox), top, FALSE, FALSE, 0);

    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("    機能名 ："), FALSE,
                       FALSE, 0);
    hwp->topic_entry = gtk_entry_new();
    gtk_editable_set_editable(GTK_EDITABLE(hwp->topic_entry), FALSE);
    g_signal_connect(hwp->topic_entry, "focus-in-event",
                     G_CALLBACK(on_entry_focus), nullptr);
    gtk_box_pack_start(GTK_BOX(row), hwp->topic_entry, TRUE, TRUE, 30);
    gtk_box_pack_start(GTK_BOX(hwp->vbox), row, FALSE, FALSE, 0);

    // Comes last because it writes to the title label and topic entry and packs into vbox, all
    // made above.
    build_single_layout();
    gtk_widget_show_all(hwp->help_window);
}

} // namespace

// Returns 0 when the file is ready for use, otherwise -1. A missing file leaves the former help
// and its window untouched; a broken or quiet result discards both.
int help_file_load(const char *name) {
    // Read into a local first, so that helpdata is replaced only once the file is known to exist.
    HelpFile loaded;
    HelpParse parsed = help_file_read(help_file_path(name), loaded);
    if (parsed == HelpParse::missing) {
        help_error_window(not_found_text);
        return -1;
    }
    helpdata = HelpFile{};
    cur_hp = nullptr;
    sel_row = 0;
    if (hwp && hwp->help_window != nullptr) {
        // The window goes while hwp still exists, because its handlers reach their widgets through
        // hwp.
        gtk_widget_destroy(hwp->help_window);
    }
    hwp.reset(kuv::new_or_null<HelpWidgets>());
    if (!hwp) {
        return -1;
    }
    switch (parsed) {
    case HelpParse::ok:
        helpdata = std::move(loaded);
        return 0;
    case HelpParse::broken:
        help_error_window(broken_text);
        return -1;
    // Fails without a message. As after a broken file, helpdata stays empty, so
    // kuv_onlinehelp_open returns -1.
    case HelpParse::quiet:
    case HelpParse::missing:
        return -1;
    }
    return -1;
}

// Returns 0 with the window presented, or -1 when no help is loaded, the key is null or no topic
// matches. Only the last case shows a message, which holds the call until it is dismissed.
int kuv_onlinehelp_open(const char *key) {
    if (helpdata.topics.empty() || !hwp || key == nullptr) {
        return -1;
    }
    int row = 0;
    const HelpTopic *topic = help_find_topic(helpdata, key, &row);
    if (topic == nullptr) {
        sel_row = 0;
        help_error_window(no_topic_text);
        return -1;
    }
    cur_hp = topic;
    sel_row = row;
    if (hwp->help_window == nullptr) {
        build_viewer();
    } else if (contents_shown()) {
        // Moving the selection keeps list and text in step: the handler shows the topic.
        select_row(sel_row);
    } else {
        show_topic(cur_hp);
    }
    // Maps a hidden window, raises a shown one.
    gtk_window_present(GTK_WINDOW(hwp->help_window));
    return 0;
}

} // namespace kuv::gtk
