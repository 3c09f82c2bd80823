#pragma once

// The file selection dialogs behind the "参照" (browse) buttons of the
// pages: the toolkit's file chooser, run as a modal dialog of our own.
//
// How a caller uses them:
//
//     file_selection_plain(start, parent, 0);
//     if (filesel_accepted == 1) {
//         ... take filesel_path ...
//     }
//
// Each call returns when the dialog is closed: by its OK button (a path is
// accepted), by its Cancel button or by the window manager (nothing is
// accepted). Meanwhile a nested main loop runs and parent (normally the
// window of the button) is insensitive, so it can neither be used nor
// closed. The dialog sits 40 pixels right of and below parent's window and
// is titled "KuvEnvUtil File Selection" ("KuvSysEnv_Client File Selection"
// in system mode).
//
// A file need not exist to be chosen: the user may type a new name (whether
// the file can be used is the caller's to check). With existing, only a
// file that exists is accepted: OK with no file chosen, on a directory or on
// a name that does not exist closes the dialog as Cancel does, so that the
// caller's entry is left as it was. Texts are bytes as the
// file system has them, which inside the programs is EUC-JP: the start text
// as an entry gives it, filesel_path as a file name to open or to show.

#include <string>

#include <gtk/gtk.h>

namespace kuv::env {

// 0 when a dialog starts, 1 once the user accepted a path.
extern int filesel_accepted;
// The accepted path (at most 1023 bytes). A directory chosen in
// directory-only mode ends in "/".
extern std::string filesel_path;

// The dialog with two more buttons, "ホームディレクトリ" (to the user's home
// directory) and "サーバディレクトリ" (to server_dic_dir()); both places are
// also among the chooser's shortcut folders. start is where the dialog
// opens: a file (its directory, with its name filled in) or a directory
// (ending in "/", or one that exists); "" is the working directory. Without
// start or parent nothing happens and the result stays as the last dialog
// left it.
void file_selection_with_dirs(const char *start, GtkWidget *parent,
                              bool existing = false);

// The dialog without them; with dir_only not 0 only a directory can be
// chosen.
void file_selection_plain(const char *start, GtkWidget *parent, int dir_only,
                          bool existing = false);

// The conversion server's dictionary directory, "/usr/local/lib/kuv7/dic/"
// (below KUV7_ROOT when that is set).
std::string server_dic_dir();

} // namespace kuv::env
