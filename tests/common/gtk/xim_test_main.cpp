// main() of the tests of the entry's input-method link: an X server of
// their own (the stand-in takes the input-method selections of its display),
// XMODIFIERS as start-up sets it, the locale the build names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "tests/standin/orbim/driver.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    alarm(110);
    orbimtest::PrivateXvfb x;
    if (!x.ok()) {
        std::fprintf(stderr, "cannot start an Xvfb of our own\n");
        return 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("XMODIFIERS", "@im=_ORBIM", 1);
    setenv("LC_ALL", KUV_TEST_LOCALE, 1); // the stand-in's too
    setenv("LANG", KUV_TEST_LOCALE, 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
