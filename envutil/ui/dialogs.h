#pragma once

// The modal message dialog, the window-manager close of every window and the
// buttons of page dialogs. The modal dialogs, the file selection and the
// program's own main loop run on the nested loops of common/gtk/modal.h.

#include <gtk/gtk.h>

#include "envutil/core/messages.h"

namespace kuv::env {

// Shows text (EUC-JP) in a modal dialog that holds the input grab and
// returns once the user pressed "ＯＫ" or closed it. Usable before the main
// loop runs.
void envutil_message_dialog(const char *text);
void PrintError(const char *text);
// The same with a detail (EUC-JP) below the text, in smaller letters that
// can be selected and copied: what failed and why.
void envutil_message_dialog_detail(const char *text, const char *detail);
// The same for the program's own texts, written in UTF-8 in the source.
void envutil_message_dialog_utf8(const char *text);

// "delete-event" of every window: an insensitive window (a page dialog is
// open above it) ignores the close; otherwise the innermost main loop ends
// and the window is destroyed.
gboolean envutil_delete_event(GtkWidget *widget, GdkEvent *event,
                              gpointer data);

// Page dialogs' Help buttons: data is a help topic key or NULL.
void dialog_help_clicked(GtkWidget *widget, gpointer topic);
// Page dialogs' Cancel buttons: data is the dialog window, which is
// destroyed, and the dialog's nested loop ends.
void dialog_close_clicked(GtkWidget *widget, gpointer dialog);

// For a dialog with a button row of its own: ok is pressed by Return in a
// text field, cancel by Escape.
void dialog_keys(GtkWidget *dialog, GtkWidget *ok, GtkWidget *cancel);
// What every dialog of the utility is to the window manager and screen
// readers: a dialog, transient for parent's window, with the modal hint
// (but no input grab); Escape presses the button dialog_keys names.
void make_dialog_window(GtkWidget *dialog, GtkWidget *parent);

} // namespace kuv::env
