#pragma once

// Shared by the tests of the entry's input-method link against the orbim
// stand-in's XIM server, on an X server of their own (xim_test_main.cpp).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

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
