#include "common/orbim_check.h"

#include <stdio.h>

#include <X11/Xlib.h>

namespace {

int trapped_error = 0;

int trap_errors(Display *, XErrorEvent *) {
    trapped_error = 1;
    return 0;
}

} // namespace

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
    XSync(dpy, False);
    trapped_error = 0;
    XErrorHandler old = XSetErrorHandler(trap_errors);
    Window owner = None;
    Atom atom = XInternAtom(dpy, name, True);
    if (atom != None) {
        owner = XGetSelectionOwner(dpy, atom);
    }
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (trapped_error != 0 || atom == None || owner == None) {
        return -1;
    }
    return 0;
}
