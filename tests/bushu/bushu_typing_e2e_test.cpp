// The radical name typed as a user types it: romaji through the orbim
// stand-in's input method in kana mode, in both Japanese locales, then the
// whole lookup up to the answer orbim reads. On an X server of the test's
// own.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/bushu/kotod_process.h"
#include "tests/bushu/screen.h"
#include "tests/bushu/typing_support.h"
#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"

namespace {

using bushutest::Screen;
using bushutest::wait_until;
using typingtest::stage;
using typingtest::wait_event;
using BushuTyping = typingtest::InLocale;

// What the input-method server saw, for a failure's message.
std::string xim_log(const orbimtest::Standin &orbim) {
    std::string log;
    for (const orbimtest::Event &e : orbim.events()) {
        if (e.ev().starts_with("xim_")) {
            log += e.line + "\n";
        }
    }
    return log;
}

TEST_P(BushuTyping, TheRadicalNameTypedThroughTheInputMethod) {
    bushutest::KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    orbimtest::Standin orbim({"--kana", "--bushu",
                              stage() + "/usr/local/bin/kuvbushu", "--kotod",
                              "unix"});
    ASSERT_EQ(orbim.cmd("bushu").ev(), "ok");
    ASSERT_EQ(orbim.cmd("wait 2000 20000").ev(), "ok");
    Window main = screen.wait_shown("kuvbushu");
    ASSERT_NE(main, None);

    ASSERT_TRUE(screen.type(main, "sanzui"));
    // Over the spot, with the mode in the status label under the entries.
    EXPECT_TRUE(wait_event(orbim, "xim_create_ic", [](const auto &e) {
        return e.s("style_name") == "PreeditPosition|StatusArea";
    }));
    EXPECT_TRUE(wait_event(orbim, "xim_status", [](const auto &e) {
        auto area = e.a("area");
        return e.s("text") == "かな" && area.size() == 4 && area[2] > 0;
    }));
    ASSERT_TRUE(
        wait_event(orbim, "xim_preedit",
                   [](const auto &e) { return e.s("text") == "さんずい"; }))
        << "no preedit さんずい:\n"
        << xim_log(orbim);
    ASSERT_TRUE(screen.keys(main, {"Return"}));
    ASSERT_TRUE(wait_event(orbim, "xim_commit", [](const auto &e) {
        return e.s("text") == "さんずい";
    }));
    ASSERT_TRUE(screen.keys(main, {"Tab", "Tab", "ctrl+a"}));
    ASSERT_TRUE(screen.type(main, "8"));
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    std::optional<bushutest::Box> box;
    ASSERT_TRUE(wait_until([&] {
        return (box = screen.cursor_box(main)).has_value();
    })) << "no cursor box after the search";
    // The name reached the server as the committed kana.
    EXPECT_EQ(kotod.readings(),
              (std::vector<std::string>{"nさんずい", "水08"}));

    // 泳 沿 河 ...: the third, then the first.
    int pitch = box->width * 3 / 2;
    int y = box->y + box->height / 2;
    ASSERT_TRUE(screen.click(main, box->x + 2 * pitch + box->width / 2, y));
    ASSERT_TRUE(screen.click(main, box->x + box->width / 2, y));
    ASSERT_TRUE(screen.keys(main, {"alt+l"}));
    ASSERT_EQ(orbim.cmd("wait 2003").ev(), "ok");
    auto props = orbim.props("_BUSHU_START_PRO_OK");
    ASSERT_FALSE(props.empty());
    EXPECT_EQ(props.back().s("text"), "河泳");
}

INSTANTIATE_TEST_SUITE_P(Locales, BushuTyping,
                         ::testing::Values("ja_JP.UTF-8", "ja_JP.eucJP"),
                         [](const auto &param) {
                             return std::string(param.index == 0 ? "Utf8"
                                                                 : "EucJp");
                         });

} // namespace
