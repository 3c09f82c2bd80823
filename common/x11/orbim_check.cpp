#include "common/x11/orbim_check.h"

#include <stdio.h>

#include "common/x11/xhandle.h"

namespace kuv::x11 {

int orbim_running_check(Display *dpy) {
    if (dpy == nullptr) {
        return -1;
    }
    char name[32];
    if (ScreenCount(dpy) > 1) {
        snprintf(name, sizeof name, "%s.%1d", kOrbimSelection,
                 DefaultScreen(dpy));
    } else {
        snprintf(name, sizeof name, "%s", kOrbimSelection);
    }

    // A broken or hostile server must not end the program through Xlib's
    // default error handler.
    kuv::x11::XTrap trap(dpy);
    Window owner = None;
    Atom atom = XInternAtom(dpy, name, True);
    if (atom != None) {
        owner = XGetSelectionOwner(dpy, atom);
    }
    int error = trap.pop();
    if (error != 0 || atom == None || owner == None) {
        return -1;
    }
    return 0;
}

bool orbim_send_message(Display *dpy, unsigned long window, long l0, long l1) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = window;
    ev.xclient.message_type = None;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    kuv::x11::XTrap trap(dpy);
    Status sent = XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
    trap.pop_ignored();
    return sent != 0;
}

} // namespace kuv::x11
