#include "common/orbim_check.h"

#include <stdio.h>

#include "common/xhandle.h"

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
    kuv::XTrap trap(dpy);
    Window owner = None;
    // If the atom doesn't exist, nobody can own the selection, so the owner request is skipped.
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
