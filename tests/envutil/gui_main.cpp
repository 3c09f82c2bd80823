#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "tests/support/kuvtest.h"

// A dialog that nobody answers must not hang the suite.
int main(int argc, char **argv) {
    // GTK keeps recently used files and bookmarks below the user's data and
    // config directories: here a private pair, never the real home's.
    kuvtest::TempRoot gtk_home(false);
    g_setenv("XDG_DATA_HOME", (gtk_home / "data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (gtk_home / "config").c_str(), TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    alarm(60);
    // The file chooser keeps its settings: never in the real home's dconf.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // A widget destroyed twice shows up as a critical warning.
    g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
    return RUN_ALL_TESTS();
}
