// The installed kuvbushu started by the orbim stand-in with -D, talking to
// the stand-in conversion server, driven as a user drives it: keys and
// clicks through xdotool, windows found by their titles.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"
#include "common/base/msgcat.h"
#include "tests/bushu/kotod_process.h"
#include "tests/bushu/screen.h"
#include "tests/bushu/slow_relay.h"
#include "tests/bushu/typing_support.h"
#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

extern char **environ;

namespace {

using bushutest::KotodProcess;
using bushutest::Screen;

const char *kMain = "kuvbushu";
const char *kList = "kuvbushu - bushulist";
const char *kError = "kuvbushu - error";
const char *kWarning = "kuvbushu - warning";

std::string stage() {
    const char *s = getenv("KUV_STAGE_DIR");
    return s != nullptr ? s : "";
}

std::string bushu_path() {
    return stage() + "/usr/local/bin/kuvbushu";
}

std::vector<long long> units_of(const std::string &utf8) {
    std::string euc = *utf8_to_euc(utf8);
    std::vector<kuv_wchar> u(euc.size() + 1);
    u.resize(static_cast<size_t>(kuv_Sstrcpy(u.data(), euc.c_str())));
    return {u.begin(), u.end()};
}

struct Outcome {
    int status = -1;
    std::string out, err;
    bool window_shown = false;
};

// Runs the program to its end (at most 20 s) and notes whether any window
// of it was mapped meanwhile.
Outcome run_bushu(const kuvtest::TempRoot &root,
                  std::vector<std::string> args) {
    Outcome o;
    Screen watch;
    XSelectInput(watch.dpy(), DefaultRootWindow(watch.dpy()),
                 SubstructureNotifyMask);
    XSync(watch.dpy(), False);
    args.insert(args.begin(), bushu_path());
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::string out = root / "run.out", err = root / "run.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        return o;
    }
    bool ended = bushutest::wait_until(
        [&] {
            while (XPending(watch.dpy()) > 0) {
                XEvent ev;
                XNextEvent(watch.dpy(), &ev);
                // Popups (the input-method server's preedit and status
                // among them) are no window of the program.
                o.window_shown = o.window_shown || (ev.type == MapNotify &&
                                                    !ev.xmap.override_redirect);
            }
            return waitpid(pid, &o.status, WNOHANG) == pid;
        },
        20000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &o.status, 0);
    }
    o.status = WIFEXITED(o.status) ? WEXITSTATUS(o.status) : -1;
    o.out = kuvtest::read_file(out);
    o.err = kuvtest::own_lines(kuvtest::read_file(err));
    return o;
}

// A root whose installed trees are the stage's; the program's socket and
// home stay in the test's directory.
class BushuE2e : public ::testing::Test {
protected:
    BushuE2e() {
        EXPECT_EQ(symlink((stage() + "/usr").c_str(), (root / "usr").c_str()),
                  0);
        setenv("NO_AT_BRIDGE", "1", 1);
    }

    // orbim starts the tool, which reports ready with its window; the tool
    // reaches the conversion server through relay when there is one.
    void start() {
        kotod = std::make_unique<KotodProcess>();
        ASSERT_TRUE(kotod->ready());
        orbim = std::make_unique<orbimtest::Standin>(std::vector<std::string>{
            "--bushu", bushu_path(), "--kotod",
            relay != nullptr ? relay->server_name() : "unix"});
        ASSERT_EQ(orbim->cmd("bushu").ev(), "ok");
        ASSERT_EQ(orbim->cmd("wait 2000 20000").ev(), "ok");
        main = screen.wait_shown(kMain);
        ASSERT_NE(main, None);
        auto ready = orbim->messages(2000);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].a("data")[1], static_cast<long long>(main));
    }

    // Kana that xdotool types live on a keycode it remaps only for the
    // moment, so they must not wait in the entry for its input context.
    void type_kana(const std::string &utf8) {
        ASSERT_TRUE(screen.focus(main));
        ASSERT_TRUE(typingtest::wait_event(*orbim, "xim_create_ic",
                                           [](const auto &) { return true; }));
        ASSERT_TRUE(screen.type(main, utf8));
    }

    // The answer of the next 2003.
    orbimtest::Event answer() {
        EXPECT_EQ(orbim->cmd("wait 2003").ev(), "ok");
        auto props = orbim->props("_BUSHU_START_PRO_OK");
        return props.empty() ? orbimtest::Event{} : props.back();
    }

    // Dismisses the error dialog with its OK.
    void expect_error_dialog() {
        Window d = screen.wait_shown(kError);
        ASSERT_NE(d, None);
        ASSERT_TRUE(screen.keys(d, {"Return"}));
        EXPECT_TRUE(screen.wait_hidden(kError));
    }

    kuvtest::TempRoot root;
    Screen screen;
    std::unique_ptr<KotodProcess> kotod;
    std::unique_ptr<bushutest::SlowRelay> relay;
    std::unique_ptr<orbimtest::Standin> orbim;
    Window main = None;
};

// _NET_WM_PING as a window manager sends it to w, and the milliseconds until
// the answer reaches the root window; -1 when none came within 5 s.
class Pinger {
public:
    Pinger() : dpy_(XOpenDisplay(nullptr)) {
        root_ = DefaultRootWindow(dpy_);
        protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~Pinger() { XCloseDisplay(dpy_); }

    double ping(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = protocols_;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(ping_);
        ev.xclient.data.l[1] = ++stamp_;
        ev.xclient.data.l[2] = static_cast<long>(w);
        auto t0 = std::chrono::steady_clock::now();
        XSendEvent(dpy_, w, False, NoEventMask, &ev);
        XFlush(dpy_);
        auto elapsed = [&] {
            return std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now() - t0)
                .count();
        };
        while (elapsed() < 5000) {
            while (XPending(dpy_) > 0) {
                XEvent in;
                XNextEvent(dpy_, &in);
                if (in.type == ClientMessage &&
                    in.xclient.message_type == protocols_ &&
                    static_cast<Atom>(in.xclient.data.l[0]) == ping_ &&
                    in.xclient.data.l[1] == stamp_) {
                    return elapsed();
                }
            }
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return -1;
    }

private:
    Display *dpy_;
    Window root_;
    Atom protocols_, ping_;
    long stamp_ = 0;
};

TEST_F(BushuE2e, EachRefusalPrintsItsLineAndShowsNoWindow) {
    Outcome o = run_bushu(root, {"-D", "unix"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kuvbushu cannot start alone\n");
    EXPECT_FALSE(o.window_shown);

    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-D"}, {"-D", "-b", "x"}, {"-x"}}) {
        o = run_bushu(root, args);
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "option error\n") << args[0];
        EXPECT_FALSE(o.window_shown);
    }
    o = run_bushu(root, {"-v", "-D"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("kuvbushu(Kuv7)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Version 1.01"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");

    orbimtest::Standin orbim_only;
    o = run_bushu(root, {"stray"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kuvbushu cannot start alone\n");
    EXPECT_FALSE(o.window_shown);

    // orbim is there, the conversion server is not: its error, then ours.
    o = run_bushu(root, {"-D", "unix"});
    EXPECT_EQ(o.status, 1);
    MsgCataloguePtr cat(
        msg_open((stage() + "/usr/local/lib/kuv7/msg/libkuv.msg").c_str()));
    EXPECT_EQ(o.err, euc_to_utf8_lossy(msg_get(cat.get(), 72, nullptr)) +
                         "\ncannot connect to kotod\n");
    EXPECT_FALSE(o.window_shown);
    EXPECT_TRUE(orbim_only.messages(2000).empty());
}

TEST_F(BushuE2e, ASecondInstanceIsRefusedAndTheFirstGoesOn) {
    start();
    Outcome o = run_bushu(root, {"-D", "unix"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kuvbushu cannot start alone\n");
    EXPECT_FALSE(o.window_shown);
    EXPECT_EQ(orbim->messages(2000).size(), 1u);

    // The first still answers: Ctrl+G is "キャンセル".
    ASSERT_TRUE(screen.keys(main, {"ctrl+g"}));
    orbimtest::Event a = answer();
    EXPECT_TRUE(a.n("present"));
    EXPECT_EQ(a.n("n"), 0);
    EXPECT_TRUE(screen.wait_hidden(kMain));
}

TEST_F(BushuE2e, AWholeLookupAndTheAnswer) {
    start();
    ASSERT_NO_FATAL_FAILURE(type_kana("さんずい"));
    ASSERT_TRUE(screen.keys(main, {"Tab", "Tab", "ctrl+a"}));
    ASSERT_TRUE(screen.type(main, "8"));
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    std::optional<bushutest::Box> box;
    ASSERT_TRUE(bushutest::wait_until([&] {
        return (box = screen.cursor_box(main)).has_value();
    })) << "no cursor box after the search";
    EXPECT_EQ(kotod->readings(),
              (std::vector<std::string>{"nさんずい", "水08"}));

    // Candidates stand a cell and half a cell apart: 泳 沿 河 泣 ...
    int pitch = box->width * 3 / 2;
    int y = box->y + box->height / 2;
    ASSERT_TRUE(screen.click(main, box->x + 2 * pitch + box->width / 2, y));
    ASSERT_TRUE(screen.click(main, box->x + pitch + box->width / 2, y));
    // Between two candidates nothing is chosen.
    ASSERT_TRUE(screen.click(main, box->x + box->width + 3, y));
    ASSERT_TRUE(screen.keys(main, {"alt+l"}));
    orbimtest::Event a = answer();
    EXPECT_EQ(a.a("units"), units_of("河沿"));
    EXPECT_EQ(a.s("text"), "河沿");
    EXPECT_EQ(a.n("n"), 4);
    EXPECT_TRUE(screen.wait_hidden(kMain));

    // orbim shows it again; キャンセル answers with nothing.
    ASSERT_EQ(orbim->cmd("sendbushu 2005").ev(), "ok");
    ASSERT_NE(screen.wait_shown(kMain), None);
    ASSERT_TRUE(screen.keys(main, {"ctrl+g"}));
    a = answer();
    EXPECT_TRUE(a.n("present"));
    EXPECT_EQ(a.n("n"), 0);
    EXPECT_TRUE(a.a("units").empty());
    EXPECT_TRUE(screen.wait_hidden(kMain));
    ASSERT_EQ(orbim->cmd("sendbushu 2006").ev(), "ok");
    ASSERT_EQ(orbim->cmd("sendbushu 2005").ev(), "ok");
    EXPECT_NE(screen.wait_shown(kMain), None);
}

TEST_F(BushuE2e, InputWithoutTextWarnsAndGoesBackOrEnds) {
    start();
    // Both fields empty: nothing to ask for, and the viewer says so.
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    expect_error_dialog();
    EXPECT_TRUE(kotod->readings().empty());

    ASSERT_TRUE(screen.keys(main, {"alt+l"}));
    Window w = screen.wait_shown(kWarning);
    ASSERT_NE(w, None);
    ASSERT_TRUE(screen.keys(w, {"Escape"})); // its キャンセル
    EXPECT_TRUE(screen.wait_hidden(kWarning));
    EXPECT_NE(screen.shown(kMain), None);

    ASSERT_TRUE(screen.keys(main, {"alt+l"}));
    w = screen.wait_shown(kWarning);
    ASSERT_NE(w, None);
    ASSERT_TRUE(screen.keys(w, {"Return"})); // its OK
    orbimtest::Event a = answer();
    EXPECT_EQ(a.n("n"), 0);
    EXPECT_TRUE(screen.wait_hidden(kMain));
    EXPECT_EQ(orbim->messages(2003).size(), 1u);
}

TEST_F(BushuE2e, ClosingTheMainWindowWhileTheListIsOpenDoesNothing) {
    start();
    ASSERT_TRUE(screen.keys(main, {"alt+b"}));
    Window list = screen.wait_shown(kList);
    ASSERT_NE(list, None);
    screen.close(main);
    screen.close(list);
    ASSERT_TRUE(screen.wait_hidden(kList));
    EXPECT_NE(screen.shown(kMain), None);
    // Closed now, it ends the lookup like キャンセル, with the first 2003.
    screen.close(main);
    EXPECT_EQ(answer().n("n"), 0);
    EXPECT_TRUE(screen.wait_hidden(kMain));
    EXPECT_EQ(orbim->messages(2003).size(), 1u);
}

TEST_F(BushuE2e, AServerKilledMidSessionGivesTheErrorDialog) {
    start();
    kotod->kill_now();
    ASSERT_NO_FATAL_FAILURE(type_kana("さんずい"));
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    expect_error_dialog();
    // The first opening of the radical list finds the server gone too.
    ASSERT_TRUE(screen.keys(main, {"alt+b"}));
    expect_error_dialog();
    EXPECT_EQ(screen.shown(kList), None);
    // And the tool still serves orbim.
    ASSERT_TRUE(screen.keys(main, {"ctrl+g"}));
    EXPECT_EQ(answer().n("n"), 0);
}

// A server that answers late: the window answers the window manager's pings
// at once throughout the search, and キャンセル still answers orbim while a
// reply is held back; the search it abandons asks nothing more.
TEST_F(BushuE2e, ASlowServerNeverFreezesTheWindow) {
    relay = std::make_unique<bushutest::SlowRelay>();
    start();
    ASSERT_NO_FATAL_FAILURE(type_kana("さんずい"));
    Pinger pinger;
    ASSERT_GE(pinger.ping(main), 0);

    // Stroke count 0: the name, then the code with every count; the first
    // two replies come 3 s late.
    relay->delay_replies(2, 3000);
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    double worst = 0;
    int pings = 0;
    while (kotod->readings().size() < 35) {
        double ms = pinger.ping(main);
        ASSERT_GE(ms, 0) << "no answer to ping " << pings;
        worst = std::max(worst, ms);
        ++pings;
        usleep(50000);
    }
    EXPECT_GE(pings, 40);
    EXPECT_LE(worst, 100.0);
    ASSERT_TRUE(bushutest::wait_until(
        [&] { return screen.cursor_box(main).has_value(); }));
    EXPECT_EQ(screen.shown(kError), None);

    // Abandoned with its first reply held back.
    relay->delay_replies(1, 3000);
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    ASSERT_TRUE(bushutest::wait_until([&] { return relay->holding(); }));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(screen.keys(main, {"ctrl+g"}));
    EXPECT_EQ(answer().n("n"), 0);
    EXPECT_TRUE(relay->holding());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(screen.wait_hidden(kMain));
    ASSERT_TRUE(bushutest::wait_until([&] { return !relay->holding(); }));
    usleep(300000);
    EXPECT_EQ(kotod->readings().size(), 36u);

    // The connection is in step for the next search.
    ASSERT_EQ(orbim->cmd("sendbushu 2005").ev(), "ok");
    ASSERT_NE(screen.wait_shown(kMain), None);
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    EXPECT_TRUE(bushutest::wait_until(
        [&] { return kotod->readings().size() == 36u + 35u; }));
    EXPECT_EQ(screen.shown(kError), None);
}

// The conversion server ends and is started again between two searches:
// the second search opens the connection again and finds its kanji.
TEST_F(BushuE2e, AServerRestartedBetweenTwoSearchesServesTheSecond) {
    start();
    ASSERT_NO_FATAL_FAILURE(type_kana("さんずい"));
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    ASSERT_TRUE(
        bushutest::wait_until([&] { return kotod->readings().size() == 35u; }));
    kotod->kill_now();
    kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    ASSERT_TRUE(screen.keys(main, {"alt+s"}));
    EXPECT_TRUE(
        bushutest::wait_until([&] { return kotod->readings().size() == 35u; }));
    ASSERT_TRUE(bushutest::wait_until(
        [&] { return screen.cursor_box(main).has_value(); }));
    EXPECT_EQ(screen.shown(kError), None);
}

} // namespace
