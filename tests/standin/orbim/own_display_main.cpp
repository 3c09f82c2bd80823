// main() of the tests that run the orbim stand-in: they own the input-method
// selections and root-window properties of their display, so each test
// program gets an X server of its own instead of sharing the suite's with
// tests that expect no orbim there.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/standin/orbim/driver.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    orbimtest::PrivateXvfb x;
    if (!x.ok()) {
        std::fprintf(stderr, "cannot start an Xvfb of our own\n");
        return 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    return RUN_ALL_TESTS();
}
