// The input-method variable and the check whether orbim runs, against the
// test display and a private one with two screens.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include "common/base/no_memory.h"
#include "common/x11/orbim_check.h"
#include "envutil/core/settings.h"
#include "envutil/link/link.h"
#include "envutil/shell/startup.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::x11;
using namespace kuv::env;

namespace {

// Owns a selection for as long as it lives, as orbim does.
class Owner {
public:
    // The window is never mapped; it exists only to hold the selection, so that destroying it can
    // take the ownership away again.
    Owner(Display *dpy, const char *name) : dpy_(dpy) {
        win_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0,
                                   0, 0);
        // Passing False creates the name if need be. The name outlives this object, so a test that
        // asks whether it exists must do so before the first Owner.
        atom_ = XInternAtom(dpy, name, False);
        XSetSelectionOwner(dpy, atom_, win_, CurrentTime);
        // Xlib buffers requests; without the round trip a check made over another connection could
        // run before the server knows the owner.
        XSync(dpy, False);
    }
    // The server drops a selection whose owner window is destroyed, so nothing has to be released
    // by hand.
    ~Owner() {
        XDestroyWindow(dpy_, win_);
        XSync(dpy_, False);
    }

private:
    Display *dpy_;
    Window win_;
    Atom atom_;
};

// Runs the function on a prepared environment: before is the old value, or null for none, and w is
// the value of orbimcall during the call. The result is a copy, since a later setenv may
// invalidate what getenv returned.
std::string xmodifiers_after(const char *before, int w) {
    if (before != nullptr) {
        setenv("XMODIFIERS", before, 1);
    } else {
        unsetenv("XMODIFIERS");
    }
    orbimcall = w;
    envutil_set_xmodifiers();
    orbimcall = 0;
    const char *now = getenv("XMODIFIERS");
    return now != nullptr ? now : "(unset)";
}

} // namespace

TEST(OrbimRunning, LooksForTheSelectionWithoutMakingItsName) {
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    EXPECT_EQ(orbim_running_check(nullptr), -1);
    // True only looks a name up. An earlier test on the same display may already have made it, and
    // then its absence cannot be tested below.
    bool existed = XInternAtom(dpy, "_ORBIM", True) != None;
    EXPECT_EQ(orbim_running_check(dpy), -1);
    if (!existed) {
        EXPECT_EQ(XInternAtom(dpy, "_ORBIM", True), None)
            << "the check must not create the name";
    }
    {
        Owner orbim(dpy, "_ORBIM");
        EXPECT_EQ(orbim_running_check(dpy), 0);
    }
    // The owner went away with its window.
    EXPECT_EQ(orbim_running_check(dpy), -1);
    XCloseDisplay(dpy);
}

TEST(OrbimRunning, XmodifiersForTheProgramsOwnEntries) {
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    EXPECT_EQ(xmodifiers_after("@im=_ORBIM", 0), "@im=none");
    EXPECT_EQ(xmodifiers_after(nullptr, 0), "@im=none");
    // With orbimcall set the name is given although no one owns the selection yet.
    EXPECT_EQ(xmodifiers_after(nullptr, 1), "@im=_ORBIM");
    {
        Owner orbim(dpy, "_ORBIM");
        // With an owner present the old value stays only if it matches exactly: another input
        // method, or one trailing blank, gives none.
        EXPECT_EQ(xmodifiers_after("@im=_ORBIM", 0), "@im=_ORBIM");
        EXPECT_EQ(xmodifiers_after("@im=fcitx", 0), "@im=none");
        EXPECT_EQ(xmodifiers_after("@im=_ORBIM ", 0), "@im=none");
    }
    // Without a display nothing can be checked.
    std::string display = getenv("DISPLAY");
    setenv("DISPLAY", ":none", 1);
    EXPECT_EQ(xmodifiers_after("@im=_ORBIM", 0), "@im=none");
    setenv("DISPLAY", display.c_str(), 1);
    XCloseDisplay(dpy);
}

TEST(OrbimRunning, OnTwoScreensTheNameCarriesTheDefaultScreen) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The write end stays open across exec, so Xvfb can report the display number it picked
        // through it.
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
               "-screen", "0", "64x64x24", "-screen", "1", "64x64x24",
               static_cast<char *>(nullptr));
        // Reached only if exec failed. _exit keeps the child from running the test program's exit
        // handlers and from flushing its buffers a second time.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file if Xvfb
    // failed to start.
    close(fds[1]);
    // Up to the line feed: Xvfb writes it apart from the number, and dies
    // if the pipe is closed in between.
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        num += c;
    }
    close(fds[0]);
    ASSERT_FALSE(num.empty()) << "Xvfb did not start";
    std::string base = ":" + num;

    // The suffix sets the default screen of each connection: with number 5 these are :5.0 and :5.1
    // on one server.
    Display *screen0 = XOpenDisplay((base + ".0").c_str());
    Display *screen1 = XOpenDisplay((base + ".1").c_str());
    ASSERT_NE(screen0, nullptr);
    ASSERT_NE(screen1, nullptr);
    ASSERT_EQ(ScreenCount(screen1), 2);
    {
        // Both owners live in this block so that their windows are destroyed before the connection
        // closes.
        Owner plain(screen1, "_ORBIM");
        EXPECT_EQ(orbim_running_check(screen1), -1);
        Owner numbered(screen1, "_ORBIM.1");
        EXPECT_EQ(orbim_running_check(screen1), 0);
        EXPECT_EQ(orbim_running_check(screen0), -1) << "looks at _ORBIM.0";
    }
    XCloseDisplay(screen0);
    XCloseDisplay(screen1);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

TEST(Startup, ModeFromTheProgramName) {
    // The cases pin the rule to the end of the name: a path or an x in front still counts, while a
    // suffix or one missing letter does not.
    struct {
        const char *argv0;
        int system;
    } cases[] = {
        {"kuvsysenv_client", 1},
        {"/usr/local/bin/kuvsysenv_client", 1},
        {"./xkuvsysenv_client", 1},
        {"kuvsysenv_client.old", 0},
        {"client", 0},
        {"kuvenvutil", 0},
        {"kuvsysenv_clien", 0},
        {"", 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(envutil_mode_of(c.argv0), c.system) << c.argv0;
    }
}

TEST(Startup, ALaterDisplayReplacesAnEarlierOne) {
    const char *argv[] = {"kuvenvutil", "--display", ":1",
                          "-w",         "--display", ":2.0"};
    orbimcall = 0;
    EXPECT_EQ(envutil_scan_args(6, const_cast<char **>(argv)), 0);
    EXPECT_STREQ(display_string, ":2.0");
    EXPECT_EQ(orbimcall, 1);
    // Both are globals that other tests in this process would see.
    orbimcall = 0;
    display_string = nullptr;
}

TEST(Startup, RunningOutOfMemoryEndsTheProgramUnlessTheCallerAnswersIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports the request itself";
#endif
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // The new handler is process-wide and ends the process, so all of this happens in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        envutil_install_new_handler();
        // 2 to the power of 62 bytes is more than the allocator can hand out, so the request fails
        // at once without using up memory.
        constexpr std::size_t kTooMuch = std::size_t(1) << 62;
        // What the caller answers comes back empty ...
        if (kuv::new_array_or_null<char>(kTooMuch) != nullptr) {
            // Codes 3, 4 and 5 tell which step went wrong; the handler's own exit gives 1.
            _exit(3);
        }
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, "null\n", 5);
        // ... anything else ends the program instead of throwing.
        void *p = ::operator new(kTooMuch);
        _exit(p != nullptr ? 4 : 5);
    }
    close(err[1]);
    std::string said;
    char buf[256];
    // Reads to end of file before waiting, so the child cannot block on a full pipe.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) {
        said.append(buf, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "null\nkuvenvutil: out of memory\n");
}
