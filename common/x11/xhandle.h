#pragma once

// X11 owners shared by both programs: data Xlib hands out, and one trap for
// the X errors of requests on what other clients own (a window or property
// that vanished in between is an error code, not Xlib's exit).

#include <memory>
#include <type_traits>

#include <X11/Xlib.h>

#include "common/base/handle.h"

namespace kuv::x11 {

// Anything Xlib allocates and XFree releases (property data, atom names).
template <typename T>
using XPtr = Handle<T, XFree>;

// A display connection of our own (not the toolkit's).
using DisplayPtr = Handle<Display, XCloseDisplay>;

// A font set, freed on the display that made it.
struct FontSetFree {
    Display *dpy;
    void operator()(XFontSet fs) const {
        if (fs) {
            XFreeFontSet(dpy, fs);
        }
    }
};
using FontSetPtr =
    std::unique_ptr<std::remove_pointer_t<XFontSet>, FontSetFree>;

// Traps X errors from construction to pop() (or the end of the scope) with a
// temporary Xlib error handler. The connection is synchronised on both ends,
// so every error of the trapped requests arrives while it is installed; on
// GTK's connection GDK's handler is back before GDK reads another event.
// Traps nest.
class XTrap {
public:
    explicit XTrap(Display *dpy);
    ~XTrap();
    XTrap(const XTrap &) = delete;
    XTrap &operator=(const XTrap &) = delete;

    // Waits for the requests so far and returns the first error code, or 0.
    int pop();
    // pop() for a caller with no use for the code: the same round trip, so
    // the errors of the trapped requests are dropped, none reaches Xlib's
    // handler later.
    void pop_ignored();

private:
    Display *dpy_;
    XErrorHandler old_ = nullptr;
    int saved_ = 0;
    bool open_ = true;
};

} // namespace kuv::x11
