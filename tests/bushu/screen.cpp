#include "tests/bushu/screen.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "common/x11/xhandle.h"
#include "tests/support/xuser.h"

using namespace kuv::x11;

namespace bushutest {

using kuvtest::xdo;

bool wait_until(const std::function<bool()> &cond, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Screen::Screen() : dpy_(XOpenDisplay(nullptr)) {}

namespace {

pid_t parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// Whether the window belongs to a program this test started (directly or
// through a stand-in). Other test programs on the shared display show
// windows of the same titles meanwhile; a window without a process id is
// taken.
bool started_by_us(Display *dpy, Window w) {
    Atom prop = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, prop, 0, 1, False, XA_CARDINAL, &type,
                           &format, &n, &after, &data) != Success ||
        data == nullptr) {
        return true;
    }
    kuv::x11::XPtr<unsigned char> owned(data);
    if (format != 32 || n != 1) {
        return true;
    }
    auto pid = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data));
    for (int hops = 0; pid > 1 && hops < 64; ++hops) {
        pid = parent_of(pid);
        if (pid == getpid()) {
            return true;
        }
    }
    return false;
}

} // namespace

Screen::~Screen() {
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
    }
}

Window Screen::shown(const std::string &title) {
    Window root_ret, parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    // Other clients' windows come and go meanwhile (the input-method
    // server's and its clients' among them): a vanished one is no error.
    kuv::x11::XTrap trap(dpy_);
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_ret, &parent,
                    &children, &n)) {
        return None;
    }
    for (unsigned i = 0; i < n && found == None; ++i) {
        XWindowAttributes a;
        char *name = nullptr;
        if (XGetWindowAttributes(dpy_, children[i], &a) &&
            a.map_state == IsViewable && XFetchName(dpy_, children[i], &name) &&
            name != nullptr && title == name &&
            started_by_us(dpy_, children[i])) {
            found = children[i];
        }
        if (name != nullptr) {
            XFree(name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

Window Screen::wait_shown(const std::string &title, int ms) {
    Window w = None;
    wait_until([&] { return (w = shown(title)) != None; }, ms);
    return w;
}

bool Screen::wait_hidden(const std::string &title, int ms) {
    return wait_until([&] { return shown(title) == None; }, ms);
}

void Screen::close(Window w) {
    kuvtest::wm_close(dpy_, w);
}

std::optional<Box> Screen::cursor_box(Window w) {
    XWindowAttributes a;
    kuv::x11::XTrap trap(dpy_);
    if (!XGetWindowAttributes(dpy_, w, &a)) {
        return std::nullopt;
    }
    XImage *img =
        XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width),
                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (img == nullptr) {
        return std::nullopt;
    }
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= a.width || y >= a.height) {
            return false;
        }
        unsigned long p = XGetPixel(img, x, y);
        return ((p >> 16) & 0xFF) < 48 && ((p >> 8) & 0xFF) < 48 &&
               (p & 0xFF) < 48;
    };
    // The run of dark pixels that starts at (x, y), 0 when none does.
    auto run = [&](int x, int y) {
        if (!dark(x, y) || dark(x - 1, y)) {
            return 0;
        }
        int n = 0;
        while (dark(x + n, y)) {
            ++n;
        }
        return n;
    };
    std::optional<Box> box;
    // A glyph's strokes are thin; the box is closed: full runs on its top
    // and bottom rows, and between them a dark edge on at least one side on
    // every row (a stroke may reach the other).
    for (int y = 0; y < a.height && !box; ++y) {
        for (int x = 0; x < a.width && !box; ++x) {
            int n = run(x, y);
            if (n < 10 || n > 60 || run(x, y + 1) != n) {
                continue;
            }
            int bottom = y + 1;
            for (int row = y + 2;
                 row < a.height && (dark(x, row) || dark(x + n - 1, row));
                 ++row) {
                if (run(x, row) == n) {
                    bottom = row;
                }
            }
            if (bottom - y + 1 >= n / 2) {
                box = Box{x, y, n, bottom - y + 1};
            }
        }
    }
    XDestroyImage(img);
    return box;
}

bool Screen::keys(Window w, const std::vector<std::string> &keys) {
    std::vector<std::string> args = {
        "windowfocus", "--sync", std::to_string(w), "key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdo(args);
}

bool Screen::focus(Window w) {
    return xdo({"windowfocus", "--sync", std::to_string(w)});
}

bool Screen::type(Window w, const std::string &utf8) {
    return xdo({"windowfocus", "--sync", std::to_string(w), "type", "--delay",
                "60", utf8});
}

bool Screen::click(Window w, int x, int y) {
    return xdo({"mousemove", "--sync", "--window", std::to_string(w),
                std::to_string(x), std::to_string(y), "click", "1"});
}

} // namespace bushutest
