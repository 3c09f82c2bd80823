#pragma once

// The change marker and the handlers of the button row and of the pages'
// "初期設定に戻す" buttons.

#include <gtk/gtk.h>

struct EnvUtilRecord;
typedef struct _XDisplay Display; // as Xlib declares it

// The X connection of the toolkit, for the link with orbim.
extern Display *dpy;

// "changed" of combos and "clicked" of check and radio buttons, with a
// pointer into change_flag_table as data: records the files to write and
// makes Apply sensitive.
void mark_changed(GtkWidget *widget, gpointer flag_word);

// While one is alive the change marker does nothing: for a page that builds
// its widgets from its model when it is first shown, which is no change.
class ChangeMarkerHold {
public:
    ChangeMarkerHold();
    ~ChangeMarkerHold();
    ChangeMarkerHold(const ChangeMarkerHold &) = delete;
    ChangeMarkerHold &operator=(const ChangeMarkerHold &) = delete;
};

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
void envutil_help_clicked(GtkWidget *widget, gpointer record);

// The pages whose "初期設定に戻す" button resets them.
enum class ResetPage { henkan, nyuryoku, gakusyu, key, romaji, jisho, kankyo };
using ResetRoutine = int (*)(EnvUtilRecord *r);

// Connects a page's reset button: routine (do_first_*_page) resets the page
// and returns -1 when it failed and said so; otherwise the files the page
// feeds are marked changed.
void connect_reset_button(GtkWidget *button, EnvUtilRecord *r, ResetPage page,
                          ResetRoutine routine);
