#include "envutil/ui/filesel.h"

#include "common/eucutf8.h"
#include "envutil/core/locations.h"
#include "envutil/ui/dialogs.h"

int filesel_accepted = 0;
std::string filesel_path;

namespace {

constexpr size_t kPathMax = kPathBufSize - 1;

void on_response(GtkDialog *dialog, gint response, gpointer) {
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        filesel_path.assign(name != nullptr ? name : "");
        g_free(name);
        if (filesel_path.size() > kPathMax) {
            filesel_path.resize(kPathMax);
        }
        filesel_accepted = 1;
    } else if (response != GTK_RESPONSE_CANCEL) {
        return; // a close by the window manager is envutil_delete_event's
    }
    dialog_close_clicked(nullptr, dialog);
}

// Where the chooser starts: the directory part of start and, for a file
// that may not exist yet, the name after it.
void set_start(GtkFileChooser *chooser, const std::string &start) {
    std::string::size_type slash = start.rfind('/');
    if (slash != std::string::npos) {
        gtk_file_chooser_set_current_folder(chooser,
                                            start.substr(0, slash + 1).c_str());
    }
    std::string name =
        slash == std::string::npos ? start : start.substr(slash + 1);
    if (!name.empty() &&
        gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_name(chooser,
                                          euc_to_utf8_lossy(name).c_str());
    }
}

} // namespace

void file_selection_plain(const char *start, GtkWidget *parent, int dir_only) {
    if (start == nullptr || parent == nullptr) {
        return;
    }
    gtk_widget_set_sensitive(parent, FALSE);
    filesel_accepted = 0;

    // The save action lets a name be typed that does not exist yet (an
    // export); it never asks before an existing file is chosen.
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        system_flg != 0 ? "KuvSysEnv_Client File Selection"
                        : "KuvEnvUtil File Selection",
        nullptr,
        dir_only != 0 ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                      : GTK_FILE_CHOOSER_ACTION_SAVE,
        "キャンセル", GTK_RESPONSE_CANCEL, "ＯＫ", GTK_RESPONSE_ACCEPT,
        nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    set_start(chooser, start);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(envutil_delete_event),
                     nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);

    gint x = 0, y = 0;
    if (GdkWindow *w = gtk_widget_get_window(gtk_widget_get_toplevel(parent))) {
        gdk_window_get_root_origin(w, &x, &y);
    }
    gtk_window_move(GTK_WINDOW(dialog), x + 40, y + 40);
    gtk_widget_show_all(dialog);
    envutil_run_loop();
    gtk_widget_set_sensitive(parent, TRUE);
}
