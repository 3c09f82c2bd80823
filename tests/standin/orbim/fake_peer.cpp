#include "tests/standin/orbim/fake_peer.h"

#include <poll.h>

#include <stdexcept>

#include "tests/standin/orbim/driver.h"

namespace orbimtest {

FakePeer::FakePeer(const char *display) {
    dpy_ = XOpenDisplay(display);
    if (!dpy_) {
        throw std::runtime_error("no display");
    }
    window_ = XCreateSimpleWindow(dpy_, root(), 0, 0, 10, 10, 0, 0, 0);
    // The round trip makes sure the window exists on the server before its id reaches another
    // client.
    XSync(dpy_, False);
}

FakePeer::~FakePeer() {
    XCloseDisplay(dpy_);
}

Atom FakePeer::atom(const std::string &name, bool only_if_exists) const {
    return XInternAtom(dpy_, name.c_str(), only_if_exists);
}

Window FakePeer::owner(const std::string &selection) const {
    Atom a = atom(selection, true);
    return a == None ? None : XGetSelectionOwner(dpy_, a);
}

void FakePeer::announce() {
    // The selection is taken before the message goes out, so a receiver of code 3 can already find
    // this window as its owner.
    XSetSelectionOwner(dpy_, atom("_ENV_PROP_START_OK_ja_JP"), window_,
                       CurrentTime);
    send(owner("_ENV_PROP_START_ja_JP"), 4001, 3);
}

void FakePeer::send(Window to, long w0, long code, long w2) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = w0;
    ev.xclient.data.l[1] = code;
    ev.xclient.data.l[2] = w2;
    XSendEvent(dpy_, to, False, NoEventMask, &ev);
    XFlush(dpy_);
}

std::optional<XClientMessageEvent> FakePeer::next_message(int timeout_ms) {
    long long deadline = now_us() + timeout_ms * 1000LL;
    for (;;) {
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ClientMessage) {
                return ev.xclient;
            }
        }
        // Queued events are drained before the deadline is tested, so a timeout of 0 still returns
        // a waiting message. With 500 µs left this gives 0 and poll waits 1 ms.
        long long left = (deadline - now_us()) / 1000;
        if (left < 0) {
            return std::nullopt;
        }
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left) + 1);
    }
}

RootProperty FakePeer::read_root(const std::string &name, bool del) {
    RootProperty out;
    Atom a = atom(name, true);
    if (a == None) {
        return out;
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB are read. With del set, the server deletes
    // the property only if nothing of it is left unread.
    if (XGetWindowProperty(dpy_, root(), a, 0, 1 << 20, del, AnyPropertyType,
                           &type, &format, &n, &after, &data) != Success ||
        type == None) {
        if (data) {
            XFree(data);
        }
        return out;
    }
    out.present = true;
    out.type = type;
    out.format = format;
    if (format == 32) {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits.
        auto *l = reinterpret_cast<long *>(data);
        out.words.assign(l, l + n);
    } else if (format == 8) {
        out.bytes.assign(reinterpret_cast<char *>(data), n);
    }
    XFree(data);
    return out;
}

void FakePeer::write_words(const std::string &name,
                           const std::vector<long> &w) {
    XChangeProperty(dpy_, root(), atom(name), XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(w.data()),
                    static_cast<int>(w.size()));
    XFlush(dpy_);
}

void FakePeer::write_bytes(const std::string &name, const std::string &b) {
    XChangeProperty(dpy_, root(), atom(name), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(b.data()),
                    static_cast<int>(b.size()));
    XFlush(dpy_);
}

} // namespace orbimtest
