#pragma once

// What the X tests do as a user or a window manager would: run xdotool, and
// ask a client to close one of its windows.

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace kuvtest {

// Runs xdotool with args; false when it is missing or fails.
bool xdo(std::vector<std::string> args);

// WM_DELETE_WINDOW, as a window manager sends it for the close button.
void wm_close(Display *dpy, Window w);

} // namespace kuvtest
