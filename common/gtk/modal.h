#pragma once

// Modal windows of both programs: the main loops they run nested in the
// current one (one stack for the whole program, innermost last), and the
// small window that shows a text above a row of buttons.

#include <initializer_list>
#include <vector>

#include <gtk/gtk.h>

namespace kuv::gtk {

// Runs a main loop nested in the current one until quit_innermost_loop() is
// called while it is the innermost, or the loop is quit otherwise. A
// program's own main loop may be run this way too.
void run_nested_loop();
void quit_innermost_loop();

// The two frames of a text above its buttons, as the programs have them.
enum class MessageFrame {
    // A top-level window, modal, not resizable, always centred: inside a box
    // with border 5, the text (expand, fill, padding 10), a separator and a
    // spread button box whose buttons have border 5.
    box,
    // The toolkit's dialog, placed at the centre: the text in its content
    // area (border 5; expand, fill, padding 5), the buttons centred in its
    // action area with 5 pixels on either side. Modal only through a grab
    // of its owner's.
    dialog,
};

struct MessageWindowSpec {
    MessageFrame frame = MessageFrame::box;
    const char *title = "";
    const char *text = ""; // UTF-8
    // The buttons from the left; a dialog reports the response of each.
    struct Button {
        const char *label;
        int response = 0;
    };
    std::initializer_list<Button> buttons;
    // box: what the window is to the window manager, a dialog or a plain
    // window.
    bool dialog_hint = false;
    // box: a smaller text (UTF-8) below the text, that can be selected and
    // copied; none when null or empty.
    const char *detail = nullptr;
    // dialog: the window it stays over; none when null.
    GtkWidget *parent = nullptr;
};

struct MessageWindow {
    GtkWidget *window = nullptr;
    GtkWidget *label = nullptr; // the text
    std::vector<GtkWidget *> buttons;
};

// Builds the window (not shown). The first button has the focus.
MessageWindow message_window_new(const MessageWindowSpec &spec);

// Shows a box-framed window, takes the input grab and runs a nested loop
// until one of its buttons is pressed or something quits the loop (a close
// by the window manager that the window's own handler answers); then
// releases the grab and destroys the window, unless it is gone already.
void run_message_window(const MessageWindow &w);

} // namespace kuv::gtk
