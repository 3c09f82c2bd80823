// The installed kuvenvutil started with -w by the orbim stand-in, as orbim
// starts it: the conversation asserted from the stand-in's log.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"
#include "tests/support/xuser.h"

namespace {

// Without KUV_STAGE_DIR this is the path of a normal installation, /usr/local/bin/kuvenvutil.
std::string envutil_path() {
    const char *s = getenv("KUV_STAGE_DIR");
    return std::string(s ? s : "") + "/usr/local/bin/kuvenvutil";
}

// A root of our own whose installed trees are the stage's, so that the
// program's home and temporary files stay in the test's directory.
struct Root {
    kuvtest::TempRoot root;
    Root() {
        std::string stage =
            getenv("KUV_STAGE_DIR") ? getenv("KUV_STAGE_DIR") : "";
        // The link leads usr below our root to the stage, so the installed files are found there
        // without being copied.
        EXPECT_EQ(symlink((stage + "/usr").c_str(), (root / "usr").c_str()), 0);
    }
};

// Asks the utility for the romaji style file and measures the answer.
long long answer_time(orbimtest::Standin &orbim) {
    // Taken before the message is sent, so the result covers the whole round trip in microseconds.
    // It is compared with the time stamped on the answer, not with the moment the wait returned.
    long long t0 = orbimtest::now_us();
    EXPECT_EQ(orbim.cmd("send 69").ev(), "ok");
    auto r = orbim.cmd("wait 70");
    EXPECT_EQ(r.ev(), "ok");
    return r.n("at") - t0;
}

// The utility deals with orbim's messages in order: once it has answered
// this request, it has dealt with everything sent before (the settings
// pushed after its announcement, which refill the pages). Like the push, the
// answer leaves nothing marked changed.
bool dealt_with_all_before(orbimtest::Standin &orbim) {
    return orbim.cmd("send 69").ev() == "ok" &&
           orbim.cmd("wait 70").ev() == "ok";
}

using kuvtest::xdo;

// A user at the utility's window: the button row spans the bottom edge in
// five equal buttons (OK, Cancel, Try, Apply, Help).
class User {
public:
    explicit User(long long window) : w_(std::to_string(window)) {
        // A connection of its own, open just long enough to read the size. If the display or the
        // window cannot be reached, the width stays 0 and ok() is false.
        Display *d = XOpenDisplay(nullptr);
        XWindowAttributes a{};
        if (d && XGetWindowAttributes(d, static_cast<Window>(window), &a)) {
            width_ = a.width;
            height_ = a.height;
        }
        if (d) {
            XCloseDisplay(d);
        }
    }
    // Asking xdotool for its version shows whether it can be run at all.
    bool ok() const { return width_ > 0 && xdo({"version"}); }
    // From a fresh window: the second field of the conversion page, one
    // item down. xdotool ends only once the X server has taken the keys
    // (closing its display waits for them), and the utility takes X events
    // in order: a click that follows comes after them.
    bool change_a_setting() {
        return xdo({"windowfocus", "--sync", w_}) &&
               xdo({"key", "--delay", "50", "Tab", "Tab", "Down"});
    }
    // Aims at the middle of a button, 20 pixels above the bottom edge. In a window 500 wide,
    // kCancel is 1 and gives 500 * 3 / 10 = 150, the centre of the second button, which spans 100
    // to 200.
    bool press(int button) {
        return xdo({"mousemove", "--sync", "--window", w_,
                    std::to_string(width_ * (2 * button + 1) / 10),
                    std::to_string(height_ - 20), "click", "1"});
    }

private:
    std::string w_;
    int width_ = 0, height_ = 0;
};

// The values are positions from the left, which press computes with, so their order must follow
// the button row.
enum { kOk, kCancel, kTry, kApply, kHelp };

std::vector<long long> last_record(orbimtest::Standin &orbim) {
    auto p = orbim.props("_ENV_PROP_FIKUV_ja_JP");
    // The latest write counts; an empty result means that the property has not been written yet.
    return p.empty() ? std::vector<long long>() : p.back().a("words");
}

} // namespace

TEST(LinkE2e, StartAnnouncePushShowAnswerAndEnd) {
    Root root;
    orbimtest::Standin orbim({"--envutil", envutil_path()});
    ASSERT_EQ(orbim.cmd("start").ev(), "ok");
    // Starting the program takes longer than a message, hence the explicit limit. Its window id is
    // known from here on.
    ASSERT_EQ(orbim.cmd("wait 3 20000").ev(), "ok");
    auto who = orbim.all("utility");
    ASSERT_EQ(who.size(), 1u);
    EXPECT_NE(who[0].n("window"), 0);
    // The stand-in answered with its settings; the window is then shown.
    EXPECT_EQ(orbim.all("sent").size(), 3u);
    ASSERT_EQ(orbim.cmd("waitmap 10000").ev(), "ok");

    // The program takes its messages in order after the push.
    ASSERT_EQ(orbim.cmd("send 66").ev(), "ok");
    ASSERT_EQ(orbim.cmd("wait 57").ev(), "ok");
    EXPECT_GE(answer_time(orbim), 0);
    for (const char *c : {"send 81", "send 82", "send 80"}) {
        ASSERT_EQ(orbim.cmd(c).ev(), "ok");
    }
    ASSERT_EQ(orbim.cmd("status").ev(), "ok");
    // The messages before must leave the program running; code 4 below is the one that ends it,
    // with status 0.
    EXPECT_EQ(orbim.all("exit").size(), 0u);

    ASSERT_EQ(orbim.cmd("send 4").ev(), "ok");
    auto end = orbim.cmd("waitexit 10000");
    ASSERT_EQ(end.ev(), "ok");
    EXPECT_EQ(end.n("status"), 0);
}

TEST(LinkE2e, HostilePropertiesAndAStormLeaveTheProgramServing) {
    Root root;
    orbimtest::Standin orbim({"--envutil", envutil_path(), "--no-push"});
    ASSERT_EQ(orbim.cmd("start").ev(), "ok");
    ASSERT_EQ(orbim.cmd("wait 3 20000").ev(), "ok");
    ASSERT_EQ(orbim.cmd("waitmap 10000").ev(), "ok");

    std::string forty = "prop _ENV_PROP_FIKUV_ja_JP INTEGER 32";
    for (int i = 0; i < 40; ++i) {
        forty += i == 35 ? " 1000000" : " 1";
    }
    std::vector<std::string> attacks = {
        forty,     "prop _ENV_PROP_FIKUV_LIST_ja_JP STRING 8 \"\"",
        "send 65", "prop _ENV_PROP_FIKUV_ja_JP STRING 8 abc",
        "send 65", "propfill _ENV_PROP_FIKUV_ja_JP INTEGER 32 4194304 -1",
        "send 65", "prop _ENV_PROP_KEYBIND_ja_JP STRING 16 1 2 3",
        "send 57", "propfill _ENV_PROP_KEYBIND_ja_JP STRING 8 16777216 0",
        "send 57", "prop _ENV_PROP_KEYBIND_ja_JP STRING 8 7",
        "send 57",
    };
    for (const auto &a : attacks) {
        ASSERT_EQ(orbim.cmd(a, 30000).ev(), "ok") << a;
    }
    std::mt19937 rng(65);
    std::vector<std::string> storm;
    for (int i = 0; i < 10000; ++i) {
        long code = static_cast<long>(rng() % 90);
        if (code == 4) {
            continue;
        }
        long w0 = (rng() & 1) ? 4001 : static_cast<long>(rng() % 100000);
        storm.push_back("raw " + std::to_string(w0) + " " +
                        std::to_string(code) + " " +
                        std::to_string(static_cast<int>(rng())));
    }
    ASSERT_EQ(orbim.batch(storm), storm.size());
    // The storm's own requests for the romaji style file are answered in
    // order before the one measured below: their answers first, else the
    // wait there could take one of them.
    for (const std::string &line : storm) {
        if (line.starts_with("raw 4001 69 ")) {
            ASSERT_EQ(orbim.cmd("wait 70").ev(), "ok");
        }
    }
    ASSERT_EQ(orbim.cmd("drain").ev(), "ok");

    // Still there, and a legitimate exchange goes through (how soon after a
    // storm: bench/link_latency, BM_AnswerAfterAStorm).
    EXPECT_GE(answer_time(orbim), 0);
    EXPECT_EQ(orbim.all("exit").size(), 0u);
    ASSERT_EQ(orbim.cmd("push").ev(), "ok");
    EXPECT_GE(answer_time(orbim), 0);
    ASSERT_EQ(orbim.cmd("send 4").ev(), "ok");
    auto end = orbim.cmd("waitexit 10000");
    ASSERT_EQ(end.ev(), "ok");
    EXPECT_EQ(end.n("status"), 0);
}

TEST(LinkE2e, TryThenCancelFromTheWindow) {
    Root root;
    orbimtest::Standin orbim({"--envutil", envutil_path()});
    ASSERT_EQ(orbim.cmd("fuzoku 9").ev(), "ok");
    ASSERT_EQ(orbim.cmd("start").ev(), "ok");
    ASSERT_EQ(orbim.cmd("wait 3 20000").ev(), "ok");
    ASSERT_EQ(orbim.cmd("waitmap 10000").ev(), "ok");
    auto pushed = orbim.all("wrote")[0].a("words");
    std::vector<long long> in_force(pushed.begin(), pushed.begin() + 35);
    in_force.push_back(9);
    User user(orbim.all("utility")[0].n("window"));
    if (!user.ok()) {
        GTEST_SKIP() << "no xdotool";
    }
    ASSERT_TRUE(dealt_with_all_before(orbim));

    ASSERT_TRUE(user.change_a_setting());
    ASSERT_TRUE(user.press(kTry));
    ASSERT_EQ(orbim.cmd("wait 65").ev(), "ok");
    auto tried = last_record(orbim);
    ASSERT_EQ(tried.size(), 36u);
    int differ = 0;
    for (size_t i = 0; i < 35; ++i) {
        differ += tried[i] != in_force[i];
    }
    EXPECT_EQ(differ, 1) << "one setting changed";
    EXPECT_EQ(tried[35], 0);

    ASSERT_TRUE(user.press(kCancel));
    ASSERT_EQ(orbim.cmd("wait 65").ev(), "ok");
    EXPECT_EQ(last_record(orbim), in_force);
    ASSERT_EQ(orbim.cmd("waitunmap").ev(), "ok");

    ASSERT_EQ(orbim.cmd("send 81").ev(), "ok");
    ASSERT_EQ(orbim.cmd("waitmap").ev(), "ok");
    ASSERT_EQ(orbim.cmd("send 4").ev(), "ok");
    auto end = orbim.cmd("waitexit 10000");
    ASSERT_EQ(end.ev(), "ok");
    EXPECT_EQ(end.n("status"), 0);
}

TEST(LinkE2e, OkWritesSendsAndHides) {
    Root root;
    orbimtest::Standin orbim({"--envutil", envutil_path()});
    ASSERT_EQ(orbim.cmd("start").ev(), "ok");
    ASSERT_EQ(orbim.cmd("wait 3 20000").ev(), "ok");
    ASSERT_EQ(orbim.cmd("waitmap 10000").ev(), "ok");
    User user(orbim.all("utility")[0].n("window"));
    if (!user.ok()) {
        GTEST_SKIP() << "no xdotool";
    }
    ASSERT_TRUE(dealt_with_all_before(orbim));
    ASSERT_TRUE(user.change_a_setting());
    ASSERT_TRUE(user.press(kOk));
    ASSERT_EQ(orbim.cmd("wait 65").ev(), "ok");
    ASSERT_EQ(orbim.cmd("waitunmap").ev(), "ok");
    EXPECT_EQ(last_record(orbim).size(), 36u);
    // The program's home lies inside our root.
    bool written = false;
    for (const auto &e :
         std::filesystem::recursive_directory_iterator(root.root.path())) {
        written |= e.path().filename() == "kuvenvrc" &&
                   e.path().string().find("/.Kuv7/") != std::string::npos;
    }
    EXPECT_TRUE(written);
    ASSERT_EQ(orbim.cmd("send 4").ev(), "ok");
    auto end = orbim.cmd("waitexit 10000");
    ASSERT_EQ(end.ev(), "ok");
    EXPECT_EQ(end.n("status"), 0);
}
