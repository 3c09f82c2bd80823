#pragma once

// The tool's two windows: the main window, where kanji are found by radical
// name and total stroke count and collected in the result entry, and the
// radical list, where a radical is picked by its own stroke count.

#include <gtk/gtk.h>

#include "bushu/gui/viewer.h"

namespace kuv::bushu {

extern GtkWidget *toplevel; // the main window
extern GtkWidget *bsShell;  // the radical list
extern GtkWidget *stat_label;
extern GtkWidget *bushuEntry;
extern GtkWidget *soukakuEntry;
extern GtkWidget *resultEntry;
extern GtkWidget *bsKakusuuEntry;
extern GtkWidget *ichiranButton;
extern GtkWidget *searchButton;
extern GtkWidget *applyButton;
extern GtkWidget *cancelButton;
extern GtkWidget *helpButton;
extern GtkWidget *bsSearchButton;
extern GtkWidget *bsCancelButton;
extern GtkWidget *bsHelpButton;
// "±1画" beside the stroke count, off at start: on, a search for n strokes
// also fills the rows of n - 1 and n + 1.
extern GtkWidget *nearCountCheck;
// "手書き", after the specified buttons: opens the handwriting pad.
extern GtkWidget *tegakiButton;
// Under the candidate viewer: the readings, meanings, stroke count and grade
// of the candidate under the cursor, from kanjidic; empty without one. The
// same text is the viewer's accessible description.
extern GtkWidget *kouhoInfoLabel;
extern kouho_viewer *mainviewer;
extern kouho_viewer *bsviewer;
// 0 until the radical list was opened once.
extern int bs_shown;

// The main window itself, before its contents: title "kuvbushu", at the
// centre of the screen.
GtkWidget *create_toplevel();
void create_main_window();
void create_bushu_window();
// Both windows, the two dialogs, and both viewers in their empty state.
void create_windows();

// Shows the main window (orbim's pop-up message); hides both windows, and
// drops the result of a lookup still running.
void popup_widgets();
void popdown_widgets();

// The lookups behind the two search buttons, on a viewer's table, and the
// first-open probe of the radical list: the requests go to the worker, one
// lookup at a time; the result fills the table and is drawn (a failed
// request shows the error dialog) once it comes back to the main loop.
// Meanwhile the windows stay alive, both "検索" and " 部首一覧 " are
// insensitive and the pointer shows the tool is busy.
void get_main_kouho(kouho_viewer *v, int count, const char *name);
void get_bs_kouho(kouho_viewer *v, int count);
// A lookup's result is awaited.
bool lookup_running();
// Until the worker is idle and the main loop has run what it handed back;
// for tests.
void wait_for_lookups();

// Callbacks of the main window.
void cb_popup_bs(GtkWidget *, gpointer);
void cb_search(GtkWidget *, gpointer);
void cb_apply(GtkWidget *, gpointer);
void cb_cancel(GtkWidget *, gpointer);
void cb_help(GtkWidget *, gpointer);
gboolean cb_main_delete(GtkWidget *, GdkEvent *, gpointer);
void cb_kouho_selected(kouho_viewer *v, const char *euc);
// Callbacks of the radical list.
void cb_bs_search(GtkWidget *, gpointer);
void cb_popdown_bs(GtkWidget *, gpointer);
void cb_bs_help(GtkWidget *, gpointer);
gboolean cb_bs_delete(GtkWidget *, GdkEvent *, gpointer);
void cb_bushu_selected(kouho_viewer *v, const char *euc);

} // namespace kuv::bushu
