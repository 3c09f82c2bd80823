#pragma once

typedef struct _XDisplay Display; // as Xlib declares it

namespace kuv::x11 {

// What the programs require of orbim: while it serves a display it owns the
// selection "_ORBIM", or on a display with several screens "_ORBIM.n" with n
// the default screen's number.
inline constexpr const char *kOrbimSelection = "_ORBIM";

// 0 when orbim runs on the display, -1 otherwise (also without a display).
// The atom is only looked up, never created, and an X error during the check
// counts as "not running" instead of ending the program.
int orbim_running_check(Display *dpy);

// A client message to orbim's window: format 32, no message type, the two
// words in data.l[0] and data.l[1], flushed. The window may be gone by now:
// that is a lost message, not the end of the program. True when Xlib sent
// it.
bool orbim_send_message(Display *dpy, unsigned long window, long l0, long l1);

} // namespace kuv::x11
