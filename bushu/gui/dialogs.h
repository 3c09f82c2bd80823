#pragma once

// The tool's two dialogs, each created once and hidden when not in use. They
// are modal through an input grab alone.

#include <gtk/gtk.h>

namespace kuv::bushu {

// Both are transient for parent (none when null).

// The error dialog: one text and "OK".
void init_dialog(GtkWidget *parent);
void show_dialog(const char *euc);
void show_dialog_utf8(const char *text);

// The warning of "入力" without text: "OK" ends the lookup without text
// (end_without_text: the empty answer to orbim, both windows hidden),
// "キャンセル" (or closing it) goes back to editing.
void init_warning_dialog(GtkWidget *parent, void (*end_without_text)());
void show_warning_dialog(const char *text);

// The two dialog windows; null before their init.
extern GtkWidget *err_dialog;
extern GtkWidget *warning_dialog;

} // namespace kuv::bushu
