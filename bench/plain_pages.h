#pragma once

// kuvenvutil's window built with plain GTK 3: the same widgets, nothing of
// ours in between (no theme or font set-up, no input-method context of our
// own, plain GtkEntry for the text fields). Like kuvenvutil it builds the
// first page and the dictionary page's outline (which gives the window its
// final size) before the window maps, and every other page once the window
// has been drawn, one a turn of the idle loop. Only the combos' rows come
// from our value tables, so that they are the same.

#include <gtk/gtk.h>

namespace plain {

struct Window {
    GtkWidget *window = nullptr;
    GtkWidget *notebook = nullptr;
};

// The window, shown, its seven pages under kuvenvutil's tabs.
Window make_window(const char *title);
// Every page has been built.
bool pages_built();

} // namespace plain
