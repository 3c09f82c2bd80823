#pragma once

// Shared by the tests of the entry's input-method link against the orbim
// stand-in's XIM server, on an X server of their own (xim_test_main.cpp).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

struct _XDisplay;
struct xcb_connection_t;

#include "tests/standin/orbim/driver.h"

namespace entrytest {

// A window with a GtkKuvEntry and, with status, a label below it attached
// as the entry's status area (asking for status_height pixels); shown, with
// the entry focused.
struct ImWindow {
    explicit ImWindow(bool status, int status_height = 24);
    ~ImWindow();
    ImWindow(const ImWindow &) = delete;
    ImWindow &operator=(const ImWindow &) = delete;

    std::string text() const;
    // The widget's allocation in the toplevel's coordinates.
    static GdkRectangle in_toplevel(GtkWidget *w);

    GtkWidget *window = nullptr, *entry = nullptr, *label = nullptr;
};

// Counts the bells rung on the display (XKB bell notifications), on a
// connection of its own.
class Bells {
public:
    Bells();
    ~Bells();
    Bells(const Bells &) = delete;
    Bells &operator=(const Bells &) = delete;
    // The bells rung since it was made.
    int count();

private:
    ::_XDisplay *dpy_ = nullptr;
    int event_base_ = 0;
    int n_ = 0;
};

// The longest the main loop went without running a 10 ms timer, from the
// last restart.
struct Heartbeat {
    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;
    void restart();
    gint64 max_gap_ms() const { return max_gap / 1000; }

    gint64 last = 0, max_gap = 0;
    guint id = 0;
};

// Another client of the display, with a thread of its own so that it goes
// on while the main loop is held: it writes the root window's list of input
// method servers, may own the stand-in's server selection and refuse every
// conversion of it, and times the answers to the window manager's pings it
// sends.
class Peer {
public:
    explicit Peer(bool own_server_selection = false);
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // XIM_SERVERS: "@server=_ORBIM" first when ours_first, then n names of
    // no input method.
    void write_servers(bool ours_first, size_t n);
    void delete_servers();
    // Sends _NET_WM_PING to w and runs the main loop until it is answered:
    // the milliseconds it took, or nullopt after ms.
    std::optional<double> ping(unsigned long w, int ms = 5000);

private:
    void run();

    xcb_connection_t *conn_ = nullptr;
    uint32_t root_ = 0, window_ = 0;
    uint32_t servers_ = 0, server_ = 0, protocols_ = 0, ping_ = 0;
    std::mutex mu_;
    std::map<uint32_t, gint64> answered_; // stamp: when
    uint32_t next_stamp_ = 1;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// The X window of a realised widget.
unsigned long xid_of(GtkWidget *w);

// The stand-in with its XIM server up, with the GTK main loop turning
// while it is waited for.
std::unique_ptr<orbimtest::Standin>
start_orbim(std::vector<std::string> args = {});

// The first event of kind ev after the first `from` events that pred
// accepts, waiting up to ms; nullptr when none came.
const orbimtest::Event *
await(orbimtest::Standin &orbim, std::string_view ev, size_t from = 0,
      const std::function<bool(const orbimtest::Event &)> &pred = {},
      int ms = 5000);

// The XIM attribute lines of an input context with this list and name.
std::vector<orbimtest::Event> attrs(const orbimtest::Standin &orbim,
                                    std::string_view list,
                                    std::string_view name, size_t from = 0);

} // namespace entrytest
