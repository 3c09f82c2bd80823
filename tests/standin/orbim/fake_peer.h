#pragma once

// The other end for the stand-in's own tests: a bare Xlib client that plays
// the settings utility (or the radical tool) on its own connection.

#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orbimtest {

struct RootProperty {
    bool present = false;
    Atom type = None;
    int format = 0;
    std::vector<long> words; // format 32
    std::string bytes;       // format 8
};

class FakePeer {
public:
    explicit FakePeer(const char *display = nullptr);
    ~FakePeer();
    FakePeer(const FakePeer &) = delete;
    FakePeer &operator=(const FakePeer &) = delete;

    Display *dpy() const { return dpy_; }
    Window window() const { return window_; }
    Window root() const { return DefaultRootWindow(dpy_); }
    Atom atom(const std::string &name, bool only_if_exists = false) const;
    Window owner(const std::string &selection) const;

    // Takes the answer selection and sends code 3 to the start selection's
    // owner, as the utility announces itself.
    void announce();
    void send(Window to, long w0, long code, long w2 = 0);
    // The next client message on our window, or nothing within timeout_ms.
    std::optional<XClientMessageEvent> next_message(int timeout_ms = 5000);
    RootProperty read_root(const std::string &name, bool del = true);
    void write_words(const std::string &name, const std::vector<long> &w);
    void write_bytes(const std::string &name, const std::string &b);

private:
    Display *dpy_ = nullptr;
    Window window_ = 0;
};

} // namespace orbimtest
