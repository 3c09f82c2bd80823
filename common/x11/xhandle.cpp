#include "common/x11/xhandle.h"

namespace kuv::x11 {

namespace {

// The first error code of the innermost trap.
int g_trapped = 0;

int note_error(Display *, XErrorEvent *e) {
    if (g_trapped == 0) {
        g_trapped = e->error_code;
    }
    return 0;
}

} // namespace

XTrap::XTrap(Display *dpy) : dpy_(dpy) {
    XSync(dpy_, False);
    saved_ = g_trapped;
    g_trapped = 0;
    old_ = XSetErrorHandler(note_error);
}

XTrap::~XTrap() {
    if (open_) {
        pop();
    }
}

int XTrap::pop() {
    open_ = false;
    XSync(dpy_, False);
    XSetErrorHandler(old_);
    int code = g_trapped;
    g_trapped = saved_;
    return code;
}

void XTrap::pop_ignored() {
    pop();
}

} // namespace kuv::x11
