// Start-up of one of our programs against a minimal GTK 3 program with the
// same widgets (and any others): time from exec to the main window being
// mapped, and resident memory at that moment and once the program has
// settled (what it does after the map: drawing, work left for later);
// median of N runs of each, alternating, in one go. The time ratio is also
// given as the median of the ratios of runs made one after the other, which
// the machine's changing load disturbs less.
//
//   startup_bench N TARGET NAME TITLE PROGRAM [ARG...] [-- NAME TITLE ...]...
//
// The first program is ours, the second the yardstick; the ratios are
// against the yardstick. TARGET is the time ratio ours must stay within,
// optionally followed by ":" and the settled memory's ("-" for none). Runs on
// $DISPLAY; our programs find their installed data through KUV7_ROOT.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

namespace {

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long rss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return atol(line.c_str() + 6);
        }
    }
    return -1;
}

// A title that begins with "*" matches any name that ends with the rest:
// another program's title may carry its own name before the window's.
bool titled(Display *dpy, Window w, const char *title) {
    char *name = nullptr;
    bool same = false;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
        if (title[0] == '*') {
            size_t n = strlen(name);
            size_t want = strlen(title + 1);
            same = n >= want && strcmp(name + n - want, title + 1) == 0;
        } else {
            same = strcmp(name, title) == 0;
        }
    }
    if (name != nullptr) {
        XFree(name);
    }
    return same;
}

struct Sample {
    double ms = 0;
    long rss = 0;
    long settled = 0;
};

// How long after the map the settled memory is read.
constexpr double kSettleMs = 400;

struct Prog {
    std::string name, title;
    std::vector<char *> argv;
    std::vector<double> ms;
    std::vector<long> rss, settled;
};

// One start: fork, exec, wait for a top-level window with the title to be
// mapped, note time and memory, end the program.
bool one_run(Display *dpy, const Prog &p, Sample &s) {
    const char *title = p.title.c_str();
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execv(p.argv[0], p.argv.data());
        _exit(127);
    }
    bool mapped = false;
    while (!mapped && now_ms() - t0 < 20000) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && titled(dpy, ev.xmap.window, title)) {
                s.ms = now_ms() - t0;
                s.rss = rss_kb(pid);
                mapped = true;
                break;
            }
        }
        if (!mapped) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return false;
            }
            usleep(200);
        }
    }
    double mapped_at = now_ms();
    while (mapped && now_ms() - mapped_at < kSettleMs) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
        usleep(1000);
    }
    s.settled = mapped ? rss_kb(pid) : 0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XSync(dpy, True);
    return mapped;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    std::vector<Prog> progs;
    for (int i = 3; i + 2 < argc; ++i) {
        Prog p{argv[i], argv[i + 1], {}, {}, {}, {}};
        for (i += 2; i < argc && strcmp(argv[i], "--") != 0; ++i) {
            p.argv.push_back(argv[i]);
        }
        p.argv.push_back(nullptr);
        progs.push_back(std::move(p));
    }
    if (progs.size() < 2) {
        fprintf(stderr,
                "usage: %s N TARGET NAME TITLE PROGRAM [ARG...] -- NAME TITLE "
                "PROGRAM [ARG...] [-- ...]\n",
                argv[0]);
        return 2;
    }
    int n = atoi(argv[1]);
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        fprintf(stderr, "startup_bench: no display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, True);

    // One warm-up each, so that all start from a warm page cache.
    for (int i = -1; i < n; ++i) {
        for (Prog &p : progs) {
            Sample s;
            if (!one_run(dpy, p, s)) {
                fprintf(stderr, "startup_bench: %s did not map\n", p.argv[0]);
                return 1;
            }
            if (i >= 0) {
                p.ms.push_back(s.ms);
                p.rss.push_back(s.rss);
                p.settled.push_back(s.settled);
            }
        }
    }
    printf("runs per program: %d\n", n);
    for (const Prog &p : progs) {
        printf("%-12s %.1f ms to mapped, %ld kB resident (%ld kB settled)\n",
               (p.name + ":").c_str(), median(p.ms), median(p.rss),
               median(p.settled));
    }
    const Prog &yard = progs[1];
    double time_target = 0, memory_target = 0;
    if (strcmp(argv[2], "-") != 0) {
        time_target = atof(argv[2]);
        if (const char *m = strchr(argv[2], ':')) {
            memory_target = atof(m + 1);
        }
    }
    auto against = [](double ratio, double target) {
        char buf[64] = "";
        if (target > 0) {
            snprintf(buf, sizeof buf, " (target <= %.2f%s)", target,
                     ratio <= target ? "" : ", MISSED");
        }
        return std::string(buf);
    };
    for (size_t i = 0; i < progs.size(); ++i) {
        if (i == 1) {
            continue;
        }
        const Prog &p = progs[i];
        std::vector<double> paired;
        for (size_t k = 0; k < p.ms.size(); ++k) {
            paired.push_back(p.ms[k] / yard.ms[k]);
        }
        double settled = static_cast<double>(median(p.settled)) /
                         static_cast<double>(median(yard.settled));
        printf("%s / %s: time %.2f, paired %.2f%s, memory %.2f, settled "
               "%.2f%s\n",
               p.name.c_str(), yard.name.c_str(),
               median(p.ms) / median(yard.ms), median(paired),
               against(median(paired), i == 0 ? time_target : 0).c_str(),
               static_cast<double>(median(p.rss)) /
                   static_cast<double>(median(yard.rss)),
               settled, against(settled, i == 0 ? memory_target : 0).c_str());
    }
    XCloseDisplay(dpy);
    return 0;
}
