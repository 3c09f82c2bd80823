#pragma once

// The handlers of the button row: Apply, OK, Cancel, Try and Help.
//
// Apply, Try and Cancel are written out as the sequences they run, in order,
// each step a direct call of the reader, writer or sender that does it. A
// module that is not built yet has its place in the sequence marked by a
// comment naming its calls; it adds them there.

#include <gtk/gtk.h>

namespace kuv::env {

struct EnvUtilRecord;

// Apply: writes the changed files (and with -w hands the changes to orbim).
// 0, or -1 when a path could not be split or a writer failed (reported).
int envutil_apply(EnvUtilRecord *r);
void envutil_apply_clicked(GtkWidget *widget, gpointer record);
void envutil_ok_clicked(GtkWidget *widget, gpointer record);
// Cancel runs two handlers: this one with the record, then the one that
// ends the program or hides the window, with the window.
void envutil_cancel_clicked(GtkWidget *widget, gpointer record);
void envutil_cancel_close_clicked(GtkWidget *widget, gpointer window);
// Only with -w: hands the changes to orbim without writing a file.
void envutil_try_clicked(GtkWidget *widget, gpointer record);
// Opens the help at the topic of the page in front (the page table's).
void envutil_help_clicked(GtkWidget *widget, gpointer record);

} // namespace kuv::env
