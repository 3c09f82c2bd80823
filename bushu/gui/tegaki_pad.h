#pragma once

// The handwriting pad (手書き): a square on which a kanji is drawn stroke by
// stroke, the candidates of the recogniser after every stroke (best first),
// and "一画戻す", "消去", "閉じる". A chosen candidate (a click, or the arrow
// keys and Return) goes to the caller's choice, like a choice in the
// candidate viewer, and the pad is cleared for the next kanji. The pad opens
// beside the main window, hides with it and keeps nothing between shows.

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "bushu/core/recogniser.h"

namespace kuv::bushu {

inline constexpr int kPadCandidates = 10;
// The drawing square, in logical pixels, at its smallest.
inline constexpr int kPadSide = 300;

extern GtkWidget *tegakiShell;  // the pad's window
extern GtkWidget *tegakiCanvas; // the drawing square
extern GtkWidget *tegakiUndoButton;
extern GtkWidget *tegakiClearButton;
extern GtkWidget *tegakiCloseButton;
// Best first; those without a candidate are hidden.
extern GtkWidget *tegakiCandidates[kPadCandidates];

// The pad opens beside main_window, transient for it; choose gets the chosen
// candidate's EUC-JP text. Its window is made on its first show (the
// widgets below are null until then), not at start-up.
void init_tegaki_pad(GtkWidget *main_window, void (*choose)(const char *));
// The main window's "手書き" button: sensitive when the handwriting model is
// there, else insensitive with a tooltip that names the missing package.
void tegaki_button_setup(GtkWidget *button);
// "手書き": opens the recogniser on first use (when Zinnia's library or the
// model does not open, the error dialog says why, naming the package, and
// the button then stays insensitive) and shows the pad beside the main
// window.
void cb_popup_tegaki(GtkWidget *, gpointer);
// Hides the pad and forgets its strokes and candidates.
void popdown_tegaki();

// What the pad holds: the strokes so far (pad coordinates, the side of the
// square as the scale) and the candidates shown for them (EUC-JP).
const std::vector<Stroke> &tegaki_strokes();
const std::vector<std::string> &tegaki_candidates();
// A finished stroke, as the canvas gives it on the button's release; the
// candidates follow. Nothing before the pad's first show.
void tegaki_add_stroke(Stroke stroke);

} // namespace kuv::bushu
