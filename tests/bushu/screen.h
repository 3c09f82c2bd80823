#pragma once

// A user at the X display of the test: finds the tool's windows by title,
// looks at them, types and clicks through xdotool, and closes windows the
// way a window manager asks a client to.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace bushutest {

// Waits for cond up to ms milliseconds, polling.
bool wait_until(const std::function<bool()> &cond, int ms = 10000);

struct Box {
    int x, y, width, height;
};

class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    Display *dpy() const { return dpy_; }
    // The viewable top-level window with this title, or None.
    Window shown(const std::string &title);
    // Waits until a window with this title is shown, or is not.
    Window wait_shown(const std::string &title, int ms = 10000);
    bool wait_hidden(const std::string &title, int ms = 10000);
    // WM_DELETE_WINDOW, as a window manager sends it for the close button.
    void close(Window w);
    // The candidate viewer's cursor box: the solid dark rectangle that the
    // box makes of the background around the (inverted) character.
    std::optional<Box> cursor_box(Window w);
    // Keys to a window (xdotool names) and a click at a point in it.
    bool keys(Window w, const std::vector<std::string> &keys);
    bool focus(Window w);
    bool type(Window w, const std::string &utf8);
    bool click(Window w, int x, int y);

private:
    Display *dpy_;
};

} // namespace bushutest
