#pragma once

// The candidate viewer's widgets: an indicator label, a drawing area on which
// the model's display lines are drawn with Pango in a monospace CJK font,
// and a vertical scrollbar. Both windows have one. The drawing follows the
// theme (its text colour on its background, the cursor the inverse) and the
// scale; the wheel scrolls as the scrollbar does; screen readers hear the
// candidate under the cursor.

#include <gtk/gtk.h>

#include "bushu/core/viewer_model.h"

namespace kuv::bushu {

struct kouho_viewer;

// Called with the chosen candidate's EUC-JP text, or with null for a click
// beside every candidate.
using ViewerChoice = void (*)(kouho_viewer *viewer, const char *euc);

struct kouho_viewer {
    GtkWidget *canvas = nullptr;
    GtkAdjustment *adjustment = nullptr;
    GtkWidget *scrollbar = nullptr;
    GtkWidget *indicator = nullptr;
    // The two ways of drawing, from the theme at each drawing: text in its
    // text colour on its background, the cursor cell the other way round.
    GdkRGBA text_color = {0, 0, 0, 1};
    GdkRGBA back_color = {1, 1, 1, 1};
    PangoFontDescription *font = nullptr;
    ViewerChoice choice = nullptr;
    // Called whenever the cursor was put somewhere (or the table emptied).
    void (*cursor_moved)(kouho_viewer *viewer) = nullptr;
    ViewerModel model;
};

// The "no candidates" message of each viewer: 0 at start, 1 right after a
// failed request (the error was shown, say nothing more), 2 otherwise.
extern int first_call;    // the main window's viewer
extern int bs_first_call; // the radical list's viewer

// Builds the viewer into a vertical box; name is "kouhoViewer" or
// "bsKouhoViewer". Lives for the process.
kouho_viewer *create_viewer(GtkWidget *parent, const char *name,
                            ViewerChoice choice);
// Takes the drawing colours from the theme (again at every drawing).
void init_gc(kouho_viewer *v);
void refresh_buf(kouho_viewer *v);
void clear_and_draw_text(kouho_viewer *v);
void set_top(kouho_viewer *v, int line);
void set_top2(kouho_viewer *v, int line);
void set_pos(kouho_viewer *v, int index);
void follow_resize(kouho_viewer *v);
void refresh_scrollbar(kouho_viewer *v);
void update_indicator(kouho_viewer *v);

} // namespace kuv::bushu
