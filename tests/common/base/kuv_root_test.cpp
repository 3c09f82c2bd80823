/*
 * Checks the library tree, configuration tree and socket path with KUV7_ROOT unset and with a root
 * in front of them. Trailing slashes of the root are dropped, so "/" alone adds nothing.
 */
#include <gtest/gtest.h>

#include "common/base/kuv_root.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

TEST(KuvRoot, BuiltInPathsWithoutRelocation) {
    unsetenv("KUV7_ROOT");
    EXPECT_EQ(kuv_lib_tree(), KUV_LIBDIR);
    EXPECT_EQ(kuv_etc_tree(), KUV_ETCDIR);
    EXPECT_EQ(kuv_socket_path(), "/tmp/kd_sockV7=");
}

TEST(KuvRoot, RelocationPrefixesEveryFixedPath) {
    kuvtest::TempRoot root;
    EXPECT_EQ(kuv_lib_tree(), root.path() + KUV_LIBDIR);
    EXPECT_EQ(kuv_socket_path(), root.path() + "/tmp/kd_sockV7=");
    setenv("KUV7_ROOT", (root.path() + "//").c_str(), 1);
    EXPECT_EQ(kuv_etc_tree(), root.path() + KUV_ETCDIR);
    setenv("KUV7_ROOT", "/", 1);
    EXPECT_EQ(kuv_etc_tree(), KUV_ETCDIR);
}
