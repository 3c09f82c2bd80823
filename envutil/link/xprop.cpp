#include "envutil/link/xprop.h"

#include <gdk/gdkx.h>

namespace orbimlink {

namespace {

int g_trapped = 0;

int note_error(Display *, XErrorEvent *e) {
    if (g_trapped == 0) {
        g_trapped = e->error_code;
    }
    return 0;
}

} // namespace

XTrap::XTrap(Display *dpy) : dpy_(dpy) {
    gdk_ = gdk_x11_lookup_xdisplay(dpy);
    if (gdk_) {
        gdk_x11_display_error_trap_push(gdk_);
    } else {
        XSync(dpy_, False);
        g_trapped = 0;
        old_ = XSetErrorHandler(note_error);
    }
}

XTrap::~XTrap() {
    if (open_) {
        pop_ignored();
    }
}

int XTrap::pop() {
    open_ = false;
    if (gdk_) {
        return gdk_x11_display_error_trap_pop(gdk_);
    }
    XSync(dpy_, False);
    XSetErrorHandler(old_);
    return g_trapped;
}

void XTrap::pop_ignored() {
    if (gdk_) {
        open_ = false;
        gdk_x11_display_error_trap_pop_ignored(gdk_);
    } else {
        pop();
    }
}

ReadStatus read_and_delete(Display *dpy, const char *name, long cap_units,
                           Property &out) {
    out = Property{};
    Atom prop = XInternAtom(dpy, name, True);
    if (prop == None) {
        return ReadStatus::Missing;
    }
    Window root = DefaultRootWindow(dpy);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *raw = nullptr;
    XTrap trap(dpy);
    int rc =
        XGetWindowProperty(dpy, root, prop, 0, cap_units, True, AnyPropertyType,
                           &type, &format, &n, &after, &raw);
    out.data.reset(raw);
    if (rc == Success && type != None && after > 0) {
        // Too big to take; do not leave it for the next reader either.
        XDeleteProperty(dpy, root, prop);
    }
    if (trap.pop() != 0 || rc != Success) {
        out.data.reset();
        return ReadStatus::Failed;
    }
    if (type == None) {
        return ReadStatus::Missing;
    }
    if (after > 0) {
        out.data.reset();
        return ReadStatus::TooLarge;
    }
    out.type = type;
    out.format = format;
    out.n = n;
    return ReadStatus::Ok;
}

Window selection_owner(Display *dpy, const char *name) {
    Atom a = XInternAtom(dpy, name, True);
    return a == None ? None : XGetSelectionOwner(dpy, a);
}

} // namespace orbimlink
