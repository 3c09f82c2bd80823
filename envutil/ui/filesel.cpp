#include "envutil/ui/filesel.h"

#include <initializer_list>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_root.h"
#include "common/gtk/gobj.h"
#include "common/gtk/modal.h"
#include "envutil/core/locations.h"
#include "envutil/ui/dialogs.h"

namespace kuv::env {

int filesel_accepted = 0;
std::string filesel_path;

namespace {

constexpr std::size_t kPathMax = kPathBufSize - 1;

// Where the dialog opens or a directory button leads, as the old file
// selection took a file name: a directory is entered (with no name filled
// in), a file's directory is entered with its name filled in. "" is the
// working directory, where GTK 3 would show recently used files instead.
void set_place(GtkFileChooser *chooser, const std::string &text) {
    kuv::gtk::GStr abs(g_canonicalize_filename(text.c_str(), nullptr));
    bool dir = text.empty() || text.back() == '/' ||
               g_file_test(abs.get(), G_FILE_TEST_IS_DIR) != FALSE;
    kuv::gtk::GStr folder(dir ? g_strdup(abs.get())
                              : g_path_get_dirname(abs.get()));
    gtk_file_chooser_set_current_folder(chooser, folder.get());
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        kuv::gtk::GStr name(g_path_get_basename(abs.get()));
        gtk_file_chooser_set_current_name(
            chooser, dir ? "" : euc_to_utf8_lossy(name.get()).c_str());
    }
}

// The home directory with its "/": the settings directory without ".Kuv7/".
std::string home_dir() {
    const std::size_t cut = 6;
    return homedir_path.size() > cut
               ? homedir_path.substr(0, homedir_path.size() - cut)
               : std::string("/");
}

void home_clicked(GtkWidget *, gpointer chooser) {
    set_place(GTK_FILE_CHOOSER(chooser), home_dir());
}

void server_clicked(GtkWidget *, gpointer chooser) {
    set_place(GTK_FILE_CHOOSER(chooser), server_dic_dir());
}

// The two directory buttons under a separator, for the chooser's extra
// widget.
GtkWidget *dir_buttons(GtkWidget *chooser) {
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(vbox), TRUE);
    gtk_widget_set_hexpand(vbox, TRUE);
    // Not filled: GTK 3 paints a separator's whole height.
    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), TRUE,
                       FALSE, 0);
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), row, TRUE, TRUE, 0);
    struct Dir {
        const char *label;
        GCallback clicked;
    };
    for (const Dir &d :
         {Dir{"ホームディレクトリ", G_CALLBACK(home_clicked)},
          Dir{"サーバディレクトリ", G_CALLBACK(server_clicked)}}) {
        GtkWidget *button = gtk_button_new_with_label(d.label);
        g_signal_connect(button, "clicked", d.clicked, chooser);
        gtk_box_pack_start(GTK_BOX(row), button, TRUE, FALSE, 10);
    }
    return vbox;
}

// The chooser's own file operations: making a folder has a switch; renaming
// and deleting (to the trash or for good) sit in its context menu as the
// actions "item.rename", "item.delete" and "item.trash", which the chooser
// enables again whenever the menu opens, so they are kept off.
void keep_off(GObject *action, GParamSpec *, gpointer) {
    if (g_action_get_enabled(G_ACTION(action))) {
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), FALSE);
    }
}

void find_item_actions(GtkWidget *widget, gpointer found) {
    auto *group = static_cast<GActionGroup **>(found);
    if (*group == nullptr) {
        *group = gtk_widget_get_action_group(widget, "item");
    }
    if (*group == nullptr && GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), find_item_actions, found);
    }
}

void file_operations_off(GtkWidget *dialog) {
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), FALSE);
    GActionGroup *group = nullptr;
    find_item_actions(dialog, &group);
    if (group == nullptr || !G_IS_ACTION_MAP(group)) {
        return;
    }
    for (const char *name : {"rename", "delete", "trash"}) {
        GAction *action = g_action_map_lookup_action(G_ACTION_MAP(group), name);
        if (action != nullptr && G_IS_SIMPLE_ACTION(action)) {
            g_signal_connect(action, "notify::enabled", G_CALLBACK(keep_off),
                             nullptr);
            keep_off(G_OBJECT(action), nullptr, nullptr);
        }
    }
}

struct Mode {
    bool dir_only;
    bool existing;
};

void accept(GtkWidget *dialog, Mode mode) {
    kuv::gtk::GStr name(
        gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    // With no file chosen the chooser names nothing, a folder, or a file
    // that is not there: taking it would put a path that does not exist in
    // place of the entry's text.
    if (mode.existing &&
        (!name || g_file_test(name.get(), G_FILE_TEST_EXISTS) == FALSE ||
         g_file_test(name.get(), G_FILE_TEST_IS_DIR) != FALSE)) {
        dialog_close_clicked(nullptr, dialog);
        return;
    }
    if (!name) {
        return; // nothing on the local file system: the dialog stays
    }
    std::string path = name.get();
    const bool dir_only = mode.dir_only;
    if (dir_only && path.back() != '/') {
        path += '/';
    }
    filesel_path = path.substr(0, kPathMax);
    filesel_accepted = 1;
    kuv::gtk::quit_innermost_loop();
    gtk_widget_destroy(dialog);
}

void on_response(GtkDialog *dialog, gint response, gpointer mode) {
    if (response == GTK_RESPONSE_ACCEPT) {
        accept(GTK_WIDGET(dialog), *static_cast<const Mode *>(mode));
    } else if (response == GTK_RESPONSE_CANCEL) {
        dialog_close_clicked(nullptr, dialog);
    }
    // A close by the window manager goes through envutil_delete_event.
}

void run(const char *start, GtkWidget *parent, bool with_dirs, bool dir_only,
         bool existing) {
    if (start == nullptr || parent == nullptr) {
        return;
    }
    gtk_widget_set_sensitive(parent, FALSE);
    filesel_accepted = 0;

    const char *title = system_flg != 0 ? "KuvSysEnv_Client File Selection"
                                        : "KuvEnvUtil File Selection";
    // Saving is the action that takes a name that does not exist yet; it
    // asks nothing when the name does.
    GtkFileChooserAction action = dir_only
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget *top = gtk_widget_get_toplevel(parent);
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        title, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, action, "ＯＫ",
        GTK_RESPONSE_ACCEPT, "キャンセル", GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    make_dialog_window(dialog, parent);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    // The dialog ends before run returns.
    const Mode mode{dir_only, existing};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                     const_cast<Mode *>(&mode));

    gint x = 0;
    gint y = 0;
    if (GdkWindow *w = gtk_widget_get_window(parent)) {
        gdk_window_get_root_origin(w, &x, &y);
    }
    gtk_window_move(GTK_WINDOW(dialog), x + 40, y + 40);

    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    file_operations_off(dialog);
    set_place(chooser, start);
    if (with_dirs) {
        gtk_file_chooser_set_extra_widget(chooser, dir_buttons(dialog));
        for (const std::string &dir : {home_dir(), server_dic_dir()}) {
            gtk_file_chooser_add_shortcut_folder(chooser, dir.c_str(), nullptr);
        }
    }

    // Unless the user's chooser settings keep a size of their own (made the
    // default size on realize), the chooser's natural size is over 1000 by
    // 850 pixels: past the bottom of a 1024x768 screen, OK button and all.
    gtk_widget_show_all(dialog);
    gint width = -1;
    gint height = -1;
    gtk_window_get_default_size(GTK_WINDOW(dialog), &width, &height);
    if (width <= 0 || height <= 0) {
        gtk_window_resize(GTK_WINDOW(dialog), 640, 480);
    }
    kuv::gtk::run_nested_loop();
    gtk_widget_set_sensitive(parent, TRUE);
}

} // namespace

void file_selection_with_dirs(const char *start, GtkWidget *parent,
                              bool existing) {
    run(start, parent, true, false, existing);
}

void file_selection_plain(const char *start, GtkWidget *parent, int dir_only,
                          bool existing) {
    run(start, parent, false, dir_only != 0, existing);
}

std::string server_dic_dir() {
    return kuv_lib_tree() + "/dic/";
}

} // namespace kuv::env
