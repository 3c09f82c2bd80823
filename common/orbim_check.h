#pragma once

typedef struct _XDisplay Display; // as Xlib declares it

// What the programs require of orbim: while it serves a display it owns the
// selection "_ORBIM", or on a display with several screens "_ORBIM.n" with n
// the default screen's number.
inline constexpr const char *kOrbimSelection = "_ORBIM";

// 0 when orbim runs on the display, -1 otherwise (also without a display).
// The atom is only looked up, never created, and an X error during the check
// counts as "not running" instead of ending the program.
int orbim_running_check(Display *dpy);
