// The installed kuvenvutil, started by the orbim stand-in, with a romaji
// entry added as a user adds it: the kana typed as romaji through the
// stand-in's input method in kana mode, in both Japanese locales, then
// Apply. On an X server of the test's own. The points clicked are the
// widgets' places in their windows.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/base/euc_utf8.h"
#include "tests/bushu/screen.h"
#include "tests/bushu/typing_support.h"
#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"
#include "tests/support/xuser.h"

using namespace kuv;

namespace {

using bushutest::Screen;
using typingtest::stage;
using typingtest::wait_event;
using RomajiTyping = typingtest::InLocale;
using bushutest::wait_until;

// A click at a point of a window. Without --sync: xdotool's wait for the
// pointer to arrive hangs for seconds when it sits on that point already.
bool click(Window w, int x, int y) {
    return kuvtest::xdo({"mousemove", "--window", std::to_string(w),
                         std::to_string(x), std::to_string(y), "click", "1"});
}

TEST_P(RomajiTyping, KanaTypedThroughTheInputMethodReachesTheTable) {
    std::string home = root / getpwuid(getuid())->pw_dir;
    orbimtest::Standin orbim({"--kana", "--envutil",
                              stage() + "/usr/local/bin/kuvenvutil",
                              "--start"});
    Window main = screen.wait_shown("KuvEnvUtil");
    ASSERT_NE(main, None);
    // To the romaji page (its tab), then ローマ字カスタマイズ; until the
    // page shows, the point is empty.
    ASSERT_EQ(orbim.cmd("waitmap 20000").ev(), "ok"); // it has announced
    ASSERT_EQ(orbim.cmd("send 82").ev(), "ok");
    Window custom = None;
    ASSERT_TRUE(wait_until([&] {
        click(main, 205, 250);
        return (custom = screen.wait_shown("KuvEnvUtil Romaji Customize",
                                           500)) != None;
    }));
    ASSERT_TRUE(click(custom, 309, 32)); // 追加
    Window add = screen.wait_shown("KuvEnvUtil Romaji Add");
    ASSERT_NE(add, None);
    // The romaji field has the focus; the kana field is next.
    ASSERT_TRUE(screen.type(add, "zzk"));
    ASSERT_TRUE(screen.keys(add, {"Tab"}));
    ASSERT_TRUE(screen.type(add, "zakku"));
    ASSERT_TRUE(wait_event(orbim, "xim_preedit", "ざっく"));
    ASSERT_TRUE(screen.keys(add, {"Return"}));
    ASSERT_TRUE(wait_event(orbim, "xim_commit", "ざっく"));
    ASSERT_TRUE(click(add, 68, 110)); // ＯＫ
    ASSERT_TRUE(screen.wait_hidden("KuvEnvUtil Romaji Add"));
    ASSERT_TRUE(click(custom, 68, 401)); // ＯＫ
    ASSERT_TRUE(screen.wait_hidden("KuvEnvUtil Romaji Customize"));
    // 適用: the main window takes clicks again only once the dialog's loop
    // has given back its sensitivity, so a click may come too early.
    std::string table = home + "/.Kuv7/rk/KANAMAP.kuv7";
    std::string line = "\nZZK\t" + *utf8_to_euc("ざっく") + "\n";
    auto written = [&] {
        return kuvtest::read_file(table).find(line) != std::string::npos;
    };
    // 適用 is the fourth of the five buttons spread along the bottom edge,
    // whose places follow the window's width.
    XWindowAttributes at{};
    ASSERT_TRUE(XGetWindowAttributes(screen.dpy(), main, &at));
    EXPECT_TRUE(wait_until(
        [&] {
            return click(main, at.width * 7 / 10, at.height - 20) &&
                   wait_until(written, 1000);
        },
        20000))
        << table;
    screen.close(main);
}

INSTANTIATE_TEST_SUITE_P(Locales, RomajiTyping,
                         ::testing::Values("ja_JP.UTF-8", "ja_JP.eucJP"),
                         [](const auto &param) {
                             return std::string(param.index == 0 ? "Utf8"
                                                                 : "EucJp");
                         });

} // namespace
