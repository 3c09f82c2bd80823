// Start-up of kuvenvutil against the minimal GTK 3 program with the same
// notebook and buttons: time from exec to the main window being mapped, and
// resident memory at that moment; median of N runs of each, alternating, in
// one go.
//
//   startup_bench KUVENVUTIL MINIMAL [N]
//
// Runs on $DISPLAY; kuvenvutil finds its installed data through KUV7_ROOT.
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

bool titled(Display *dpy, Window w, const char *title) {
    char *name = nullptr;
    bool same = XFetchName(dpy, w, &name) && name != nullptr &&
                strcmp(name, title) == 0;
    if (name != nullptr) {
        XFree(name);
    }
    return same;
}

struct Sample {
    double ms;
    long rss;
};

// One start: fork, exec, wait for a top-level window with the title to be
// mapped, note time and memory, end the program.
bool one_run(Display *dpy, const char *prog, const char *title, Sample &s) {
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execl(prog, prog, static_cast<char *>(nullptr));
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
    if (argc < 3) {
        fprintf(stderr, "usage: %s KUVENVUTIL MINIMAL [N]\n", argv[0]);
        return 2;
    }
    int n = argc > 3 ? atoi(argv[3]) : 21;
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        fprintf(stderr, "startup_bench: no display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, True);

    struct Prog {
        const char *path;
        const char *title;
        std::vector<double> ms;
        std::vector<long> rss;
    } progs[] = {{argv[1], "KuvEnvUtil", {}, {}},
                 {argv[2], "KuvStartupMinimal", {}, {}}};
    // One warm-up each, so that both start from a warm page cache.
    for (Prog &p : progs) {
        Sample s;
        if (!one_run(dpy, p.path, p.title, s)) {
            fprintf(stderr, "startup_bench: %s did not map\n", p.path);
            return 1;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (Prog &p : progs) {
            Sample s;
            if (!one_run(dpy, p.path, p.title, s)) {
                fprintf(stderr, "startup_bench: %s did not map\n", p.path);
                return 1;
            }
            p.ms.push_back(s.ms);
            p.rss.push_back(s.rss);
        }
    }
    double a = median(progs[0].ms), b = median(progs[1].ms);
    printf("runs per program: %d\n", n);
    printf("kuvenvutil: %.1f ms to mapped, %ld kB resident\n", a,
           median(progs[0].rss));
    printf("minimal:    %.1f ms to mapped, %ld kB resident\n", b,
           median(progs[1].rss));
    printf("ratio (time): %.2f (target <= 1.30)\n", a / b);
    printf("ratio (memory): %.2f\n",
           static_cast<double>(median(progs[0].rss)) /
               static_cast<double>(median(progs[1].rss)));
    XCloseDisplay(dpy);
    return 0;
}
