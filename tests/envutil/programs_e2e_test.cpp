// The installed kuvenvutil and kuvsysenv_client as a user starts them.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>

#include "tests/support/kuvtest.h"
#include "tests/support/xuser.h"

namespace {

std::string stage() {
    const char *s = getenv("KUV_STAGE_DIR");
    return s != nullptr ? s : "";
}

std::string bin(const char *name) {
    return stage() + "/usr/local/bin/" + name;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts argv (argv[0] is also the path) with KUV7_ROOT at the stage,
// optionally under another user id through setpriv.
Child start(std::vector<std::string> argv, const struct passwd *as = nullptr,
            const std::string &root = stage()) {
    std::string path = argv[0];
    if (as != nullptr) {
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=" + std::to_string(as->pw_uid),
                     "--regid=" + std::to_string(as->pw_gid), "--clear-groups",
                     "--"});
        path = "/usr/bin/setpriv";
    }
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        setenv("KUV7_ROOT", root.c_str(), 1);
        std::vector<char *> args;
        for (std::string &a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        execv(path.c_str(), args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

std::string drain_fd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return s;
}

// Exit status, or nullopt when the child has not ended within seconds.
std::optional<int> wait_for(pid_t pid, double seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        usleep(10000);
    }
    return std::nullopt;
}

// The next line the child writes to fd that begins with prefix, without its
// line end; nullopt when none comes within seconds.
std::optional<std::string> line_starting(int fd, const std::string &prefix,
                                         double seconds) {
    std::string line;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = seconds - (now.tv_sec - start.tv_sec) -
                      (now.tv_nsec - start.tv_nsec) / 1e9;
        pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) {
            return std::nullopt;
        }
        char c;
        if (read(fd, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c != '\n') {
            line += c;
        } else if (line.rfind(prefix, 0) == 0) {
            return line;
        } else {
            line.clear();
        }
    }
}

struct Result {
    int status;
    std::string out, err;
};

Result run(std::vector<std::string> argv) {
    Child c = start(std::move(argv));
    std::string out = drain_fd(c.out);
    std::string err = drain_fd(c.err);
    std::optional<int> status = wait_for(c.pid, 20);
    if (!status) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
    }
    return {status.value_or(-1), out, kuvtest::own_lines(err)};
}

// The -v banner: lines centred on 60 columns, at least one blank before.
std::string banner(const std::string &name) {
    std::string text;
    for (std::string line :
         {std::string(" "), name + "(Kuv7)",
          std::string("Version 1.01 2003/12/1"), std::string(" "),
          std::string("Kuv7 Japanese Input Method"),
          std::string("by the Kuv7 Project"), std::string(" ")}) {
        int pad = (60 - static_cast<int>(line.size())) / 2;
        text += std::string(pad < 1 ? 1 : pad, ' ') + line + "\n";
    }
    return text;
}

// Titles of the mapped top-level windows of the display.
// Top-level windows of one program on the shared test display: other tests
// show windows with the same titles there at the same time, so a window
// counts only when its _NET_WM_PID names the program.
class TopWindows {
public:
    TopWindows() : dpy_(XOpenDisplay(nullptr)) {
        // A window of another test may go between two requests.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~TopWindows() {
        if (dpy_ != nullptr) {
            XCloseDisplay(dpy_);
        }
    }
    bool ok() const { return dpy_ != nullptr; }
    void owned_by(pid_t pid) { pid_ = pid; }

    // The mapped window titled title, or 0.
    Window find(const char *title) {
        return search(DefaultRootWindow(dpy_), title, 0);
    }

    // Waits up to seconds for a window titled want; fails early when one
    // titled forbidden appears first.
    Window wait_for(const char *want, const char *forbidden, double seconds,
                    bool *saw_forbidden) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (forbidden != nullptr && find(forbidden) != 0) {
                *saw_forbidden = true;
            }
            if (Window w = find(want)) {
                return w;
            }
            usleep(50000);
        }
        return 0;
    }

    // What a window manager sends when the user closes a window.
    void close(Window w) { kuvtest::wm_close(dpy_, w); }

    // The milliseconds until w answered a window manager's _NET_WM_PING, or
    // nullopt when it did not within seconds.
    std::optional<double> ping(Window w, double seconds) {
        Atom protocols = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        Atom ping = XInternAtom(dpy_, "_NET_WM_PING", False);
        Window root = DefaultRootWindow(dpy_);
        // The answer goes to the root window, for the window manager.
        XSelectInput(dpy_, root, SubstructureNotifyMask);
        long stamp = ++stamp_;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(ping);
        ev.xclient.data.l[1] = stamp;
        ev.xclient.data.l[2] = static_cast<long>(w);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        XSendEvent(dpy_, w, False, NoEventMask, &ev);
        XFlush(dpy_);
        for (;;) {
            while (XPending(dpy_) > 0) {
                XEvent got;
                XNextEvent(dpy_, &got);
                if (got.type == ClientMessage &&
                    got.xclient.message_type == protocols &&
                    static_cast<Atom>(got.xclient.data.l[0]) == ping &&
                    got.xclient.data.l[1] == stamp &&
                    static_cast<Window>(got.xclient.data.l[2]) == w) {
                    return ms_since(start);
                }
            }
            double left = seconds * 1000 - ms_since(start);
            pollfd p = {ConnectionNumber(dpy_), POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left) + 1) < 0) {
                return std::nullopt;
            }
        }
    }

private:
    Window search(Window w, const char *title, int depth) {
        XWindowAttributes attr;
        char *name = nullptr;
        if (XGetWindowAttributes(dpy_, w, &attr) &&
            attr.map_state == IsViewable && owner_matches(w) &&
            XFetchName(dpy_, w, &name) && name != nullptr) {
            bool same = strcmp(name, title) == 0;
            XFree(name);
            if (same) {
                return w;
            }
        }
        if (depth > 2) {
            return 0;
        }
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) {
            return 0;
        }
        Window hit = 0;
        for (unsigned i = 0; i < n && hit == 0; ++i) {
            hit = search(children[i], title, depth + 1);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return hit;
    }

    bool owner_matches(Window w) {
        if (pid_ == 0) {
            return true;
        }
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        Atom prop = XInternAtom(dpy_, "_NET_WM_PID", False);
        bool same =
            XGetWindowProperty(dpy_, w, prop, 0, 1, False, XA_CARDINAL, &type,
                               &format, &n, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && n == 1 &&
            *reinterpret_cast<long *>(data) == pid_;
        if (data != nullptr) {
            XFree(data);
        }
        return same;
    }

    static double ms_since(const timespec &start) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (now.tv_sec - start.tv_sec) * 1e3 +
               (now.tv_nsec - start.tv_nsec) / 1e6;
    }

    Display *dpy_;
    pid_t pid_ = 0;
    long stamp_ = 0;
};

void stop(Child &c) {
    kill(c.pid, SIGTERM);
    if (!wait_for(c.pid, 5)) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
    }
    close(c.out);
    close(c.err);
}

} // namespace

TEST(Programs, VersionBannerAndUsage) {
    ASSERT_FALSE(stage().empty());
    for (auto args : {std::vector<std::string>{bin("kuvenvutil"), "-v"},
                      {bin("kuvenvutil"), "-w", "-v", "--bogus"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner("kuvenvutil"));
        EXPECT_EQ(r.err, "");
    }
    Result sys = run({bin("kuvsysenv_client"), "-v"});
    EXPECT_EQ(sys.out, banner("kuvsysenv_client"));

    const std::string usage =
        "Usage: " + bin("kuvenvutil") + " -v \n-v show version\n";
    for (auto args : {std::vector<std::string>{bin("kuvenvutil"), "-x"},
                      {bin("kuvenvutil"), "--display"},
                      {bin("kuvenvutil"), "--display", "-w"},
                      {bin("kuvenvutil"), "-w", "-v2"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(r.err, usage) << args.back();
    }
}

TEST(Programs, TheProgramNameDecidesTheMode) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "system mode needs root";
    }
    TopWindows screen;
    ASSERT_TRUE(screen.ok());
    kuvtest::TempRoot dir(false);
    struct Case {
        const char *name;
        const char *title;
    } cases[] = {
        {"kuvsysenv_client", "KuvSysEnv_Client"},
        {"kuvsysenv_client.old", "KuvEnvUtil"},
        {"client", "KuvEnvUtil"},
    };
    for (const Case &c : cases) {
        std::string link = dir / c.name;
        ASSERT_EQ(symlink(bin("kuvenvutil").c_str(), link.c_str()), 0);
        Child child = start({link});
        screen.owned_by(child.pid);
        bool unused = false;
        EXPECT_NE(screen.wait_for(c.title, nullptr, 15, &unused), 0u) << c.name;
        stop(child);
    }
}

TEST(Programs, SystemModeRefusesAnyoneButRootBeforeItsWindow) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "creating a user needs root";
    }
    const char *user = "kuvnotroot";
    bool created = false;
    if (getpwnam(user) == nullptr) {
        std::string cmd = std::string("useradd -M -s /usr/sbin/nologin ") +
                          user + " >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0);
        created = true;
    }
    struct passwd pw = *getpwnam(user);

    TopWindows screen;
    ASSERT_TRUE(screen.ok());
    Child child = start({bin("kuvsysenv_client")}, &pw);
    screen.owned_by(child.pid);
    bool main_window = false;
    Window dialog =
        screen.wait_for("Message", "KuvSysEnv_Client", 15, &main_window);
    ASSERT_NE(dialog, 0u) << drain_fd(child.err);
    EXPECT_FALSE(main_window);
    EXPECT_EQ(wait_for(child.pid, 0.5), std::nullopt)
        << "the message waits for the user";
    screen.close(dialog);
    EXPECT_EQ(wait_for(child.pid, 10), std::optional<int>(1));
    EXPECT_EQ(screen.find("KuvSysEnv_Client"), 0u);
    close(child.out);
    close(child.err);

    if (created) {
        std::string cmd = std::string("userdel ") + user + " >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
}

TEST(Programs, MissingMessageAndHelpFilesAreSaidAndStartUpGoesOn) {
    TopWindows screen;
    ASSERT_TRUE(screen.ok());
    kuvtest::TempRoot empty(false);
    Child child = start({bin("kuvenvutil")}, nullptr, empty.path());
    screen.owned_by(child.pid);
    bool main_window = false;
    Window dialog = screen.wait_for("Message", "KuvEnvUtil", 15, &main_window);
    ASSERT_NE(dialog, 0u) << drain_fd(child.err);
    EXPECT_FALSE(main_window);
    screen.close(dialog);
    // The help file is missing as well; the program goes on without help.
    dialog = screen.wait_for("onlinehelp error message", "KuvEnvUtil", 15,
                             &main_window);
    ASSERT_NE(dialog, 0u) << drain_fd(child.err);
    EXPECT_FALSE(main_window);
    screen.close(dialog);
    bool unused = false;
    EXPECT_NE(screen.wait_for("KuvEnvUtil", nullptr, 15, &unused), 0u);
    stop(child);
}

// A FIFO in place of the message file or the help file is a missing one: the
// program says so in its window, which answers the window manager's pings,
// and goes on to its main window.
TEST(Programs, AFifoInPlaceOfTheMessageOrHelpFileIsAMissingOne) {
    for (const char *file : {"/msg/kuvenvutil.msg", "/man/kuvenvutil.hlp"}) {
        SCOPED_TRACE(file);
        TopWindows screen;
        ASSERT_TRUE(screen.ok());
        kuvtest::TempRoot root(false);
        kuvtest::make_odd_file(root / (std::string(KUV_LIBDIR) + file),
                               kuvtest::OddFile::fifo);
        Child child = start({bin("kuvenvutil")}, nullptr, root.path());
        screen.owned_by(child.pid);
        // The other file is missing as well.
        for (const char *title : {"Message", "onlinehelp error message"}) {
            bool main_window = false;
            Window dialog =
                screen.wait_for(title, "KuvEnvUtil", 15, &main_window);
            ASSERT_NE(dialog, 0u) << title;
            EXPECT_FALSE(main_window);
            std::optional<double> ms = screen.ping(dialog, 5);
            EXPECT_TRUE(ms.has_value()) << title;
            std::printf("%s: %s answered a ping in %.1f ms\n", file, title,
                        ms.value_or(-1));
            screen.close(dialog);
        }
        bool unused = false;
        Window main = screen.wait_for("KuvEnvUtil", nullptr, 15, &unused);
        ASSERT_NE(main, 0u);
        EXPECT_TRUE(screen.ping(main, 5).has_value());
        stop(child);
    }
}

// With a screen reader on the accessibility bus, a close by the window
// manager ends the program without a critical of GTK (its notebook pages'
// accessibles asked for the tab labels of pages already gone).
TEST(Programs, CloseUnderAScreenReader) {
    if (std::string(KUV_A11Y_LISTENER).empty() ||
        !kuvtest::file_exists("/usr/bin/dbus-run-session") ||
        !kuvtest::file_exists("/usr/libexec/at-spi-bus-launcher")) {
        GTEST_SKIP() << "no accessibility bus here";
    }
    TopWindows screen;
    ASSERT_TRUE(screen.ok());
    // The buses' daemons keep what they inherit open for a while after the
    // session: the program's standard error goes to a file.
    kuvtest::TempRoot dir(false);
    std::string err_file = dir / "stderr";
    Child child = start({"/bin/sh", "-c",
                         "G_DEBUG=fatal-criticals exec dbus-run-session -- "
                         "\"$0\" \"$1\" 2>\"$2\"",
                         KUV_A11Y_LISTENER, bin("kuvenvutil"), err_file});
    // Other programs on the session talk on the same output.
    std::optional<std::string> pid = line_starting(child.out, "pid ", 15);
    ASSERT_TRUE(pid.has_value()) << kuvtest::read_file(err_file);
    screen.owned_by(std::stoi(pid->substr(4)));
    bool unused = false;
    Window w = screen.wait_for("KuvEnvUtil", nullptr, 15, &unused);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(line_starting(child.out, "seen", 15).has_value());
    screen.close(w);
    std::optional<int> status = wait_for(child.pid, 20);
    if (!status) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    std::string err = kuvtest::read_file(err_file);
    EXPECT_EQ(status, std::optional<int>(0)) << err;
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    close(child.out);
    close(child.err);
}
