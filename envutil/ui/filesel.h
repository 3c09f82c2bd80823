#pragma once

// The file selection of the "参照" buttons: the toolkit's file chooser as a
// modal dialog over the window that opened it. It runs a nested main loop,
// keeps that window insensitive meanwhile, and leaves what the user chose
// in filesel_accepted and filesel_path, which the caller reads when it
// returns.

#include <string>

#include <gtk/gtk.h>

// 0 when a dialog starts; 1 when the user accepted a file.
extern int filesel_accepted;
// The accepted path, at most 1023 bytes, as the chooser reports it.
extern std::string filesel_path;

// The chooser without the two directory buttons, starting at start (a path,
// EUC-JP), over parent. With dir_only set only a directory can be chosen.
// Does nothing when start or parent is missing.
void file_selection_plain(const char *start, GtkWidget *parent, int dir_only);
