#pragma once

// X requests on what other clients own: trapped so that a window or a
// property that vanished in between is an error code, not Xlib's exit.

#include <memory>

#include <X11/Xlib.h>

typedef struct _GdkDisplay GdkDisplay;

namespace orbimlink {

// Traps X errors from construction to pop() (or the end of the scope). On
// GTK's own connection this is GDK's trap; on any other connection a
// temporary Xlib error handler.
class XTrap {
public:
    explicit XTrap(Display *dpy);
    ~XTrap();
    XTrap(const XTrap &) = delete;
    XTrap &operator=(const XTrap &) = delete;

    // Waits for the requests so far and returns the first error code, or 0.
    int pop();
    // Ends the trap without a round trip; errors still to come are dropped.
    void pop_ignored();

private:
    Display *dpy_;
    GdkDisplay *gdk_ = nullptr;
    XErrorHandler old_ = nullptr;
    bool open_ = true;
};

struct XFreeDeleter {
    void operator()(unsigned char *p) const {
        if (p) {
            XFree(p);
        }
    }
};

// A root-window property read and deleted in one request.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long n = 0; // items of format bits
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

// Reads at most cap_units 32-bit units of the named property of the default
// screen's root window and deletes it. The name is only looked up: a name
// nobody created is a missing property. A property larger than the cap is
// deleted unread.
ReadStatus read_and_delete(Display *dpy, const char *name, long cap_units,
                           Property &out);

// The owner of a selection that is only looked for, or None.
Window selection_owner(Display *dpy, const char *name);

} // namespace orbimlink
