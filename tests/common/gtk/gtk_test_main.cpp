#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

// In-process widget tests under the suite's Xvfb; a wait that never ends
// must not hang the suite.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    alarm(60);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
