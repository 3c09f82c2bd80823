#pragma once

// The viewer's drawing area as screen readers see it: an accessible list,
// named after what it shows, whose text is what is said of the candidate
// under the cursor ("河 8画 3/51"). A change of that text is announced as
// text inserted at the caret, so a reader speaks it as the cursor moves.

#include <gtk/gtk.h>

namespace kuv::bushu {

// A drawing area that can take the focus.
GtkWidget *viewer_canvas_new();

// Replaces the accessible text (UTF-8); announced when it changed.
void viewer_canvas_set_speech(GtkWidget *canvas, const char *utf8);
// The accessible text as it stands.
const char *viewer_canvas_get_speech(GtkWidget *canvas);

} // namespace kuv::bushu
