#pragma once

// The main window's widgets, kept in the record beside the models: the
// window, its notebook and the button row, and how far the pages that are
// made later have got.

#include <vector>

#include <gtk/gtk.h>

#include "envutil/core/record.h"

namespace kuv::env {

// Fills a page's frame with its widgets.
using PageContents = void (*)(EnvUtilRecord *r, GtkWidget *frame);

// A page of the notebook and how far its widgets are made.
struct PageFrame {
    GtkWidget *frame = nullptr;
    PageContents contents = nullptr; // still to run; nullptr once made
    bool show_later = false; // made in the background, hidden until shown
};

struct EnvUtilWindow : RecordView {
    GtkWidget *window = nullptr;
    GtkWidget *notebook = nullptr;
    // The button row; try_button stays nullptr without -w.
    GtkWidget *ok_button = nullptr;
    GtkWidget *cancel_button = nullptr;
    GtkWidget *apply_button = nullptr;
    GtkWidget *try_button = nullptr;
    GtkWidget *help_button = nullptr;

    // The pages in notebook order, and the idle source that makes those
    // not made yet once the window has been drawn, while it runs.
    std::vector<PageFrame> pages;
    bool switch_connected = false; // the notebook makes pages when shown
    gulong first_draw = 0;         // the handler that starts the idle source
    guint later_source = 0;
    bool later_done = false;
};

// The record's window view, made empty on first use.
EnvUtilWindow &main_window(EnvUtilRecord *r);
// The same, once made.
const EnvUtilWindow &main_window(const EnvUtilRecord *r);

} // namespace kuv::env
