#pragma once

// A main window of the utility's shape (notebook, Apply button), linked
// with the orbim stand-in through the real announcement and the real GDK
// filter, recording what the pages were asked to show.

#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "envutil/core/record.h"
#include "tests/standin/orbim/driver.h"

namespace linktest {

// What the link handed on to the page and table modules.
struct Seen {
    int fikuv_calls = 0;
    std::array<std::int32_t, 35> fikuv{}; // henv[0..28] and the six
};
extern Seen seen;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in and announces our window to it.
    void link(std::vector<std::string> args = {});
    // Runs GTK until every message the stand-in sent has been handled.
    void settle();
    // Runs GTK until pred holds; false after timeout_ms.
    bool pump_until(const std::function<bool()> &pred, int timeout_ms = 5000);
    // Apply sensitive and a change bit set, as after an edit.
    void edited();
    bool apply_sensitive() const;

    Display *xdpy() const;
    unsigned long xid() const;
    // Writes a root-window property from the test's own connection.
    void put_words(const char *name, Atom type, int format,
                   const std::vector<long> &values);
    void put_bytes(const char *name, Atom type, const std::string &bytes);

    kuv::env::EnvUtilRecord rec;
    std::unique_ptr<orbimtest::Standin> orbim;
};

} // namespace linktest
