#pragma once

// What the tests that type through the orbim stand-in's input method share:
// the installed layout, the locale the stand-in and the program run in, and
// waiting for what the stand-in logs.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "tests/bushu/screen.h"
#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"

namespace typingtest {

inline std::string stage() {
    const char *s = getenv("KUV_STAGE_DIR");
    return s != nullptr ? s : "";
}

// The first event of kind ev for which pred holds, waited for.
inline bool
wait_event(orbimtest::Standin &orbim, std::string_view ev,
           const std::function<bool(const orbimtest::Event &)> &pred) {
    return bushutest::wait_until([&] {
        orbim.poll_output();
        for (const orbimtest::Event &e : orbim.all(ev)) {
            if (pred(e)) {
                return true;
            }
        }
        return false;
    });
}

inline bool wait_event(orbimtest::Standin &orbim, std::string_view ev,
                       std::string_view text) {
    return wait_event(orbim, ev, [&](const orbimtest::Event &e) {
        return e.s("text") == text;
    });
}

// A test in the locale of its parameter, over a root with the installed
// layout; the stand-in and the program it starts inherit the locale.
class InLocale : public ::testing::TestWithParam<const char *> {
protected:
    InLocale() {
        EXPECT_EQ(symlink((stage() + "/usr").c_str(), (root / "usr").c_str()),
                  0);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("LANG", GetParam(), 1);
        setenv("LC_ALL", GetParam(), 1);
    }
    ~InLocale() override {
        unsetenv("LC_ALL");
        unsetenv("LANG");
    }

    kuvtest::TempRoot root;
    bushutest::Screen screen;
};

} // namespace typingtest
