// The first show of each notebook page (bench/first_show.h). Every run is a
// fresh process that builds the window as kuvenvutil does (its start-up, in
// system mode, so all nine pages exist), so every switch is the page's
// first. The pages not in
// front are made in the background once the window is drawn; the switches
// come after that, as a person's first click does. The first page is drawn
// with the window; a second kind of run therefore puts the last page in
// front before the first frame and measures the first page from there.
// Median of N runs per page, against one frame at 60 Hz and, for the seven
// pages it has, against the same page of the plain GTK 3 window of the same
// widgets (bench/plain_pages.h), measured the same way in runs of its own
// with GTK's plain input method for its entries (target 1.5).
//
//   page_show [N]
//
// Runs on $DISPLAY; finds the installed data through KUV7_ROOT.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/first_show.h"
#include "bench/plain_pages.h"
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include "common/gtk/help_view.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/link/link.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/window.h"

using namespace kuv;
using namespace kuv::gtk;
using namespace kuv::env;

namespace {

constexpr double kFrameMs = 16.7;
// The exit status of a run that could not open the display.
constexpr int kNoDisplay = 2;

// The window, then each page in turn from its tab switch to its frame.
// Writes "index ms latency" lines to fd.
void measure(GtkWidget *window, GtkNotebook *nb, bool (*built)(void *),
             void *arg, bool last_first, int fd) {
    int pages = gtk_notebook_get_n_pages(nb);
    // The window's own first frame.
    FirstShow probe(window,
                    gtk_notebook_get_nth_page(nb, last_first ? pages - 1 : 0));
    if (last_first) {
        gtk_notebook_set_current_page(nb, pages - 1);
    }
    probe.window_drawn();
    // The pages not in front are made in the background now; a person's
    // first click comes later than that.
    probe.settle(built, arg);

    std::vector<int> order;
    if (last_first) {
        order.push_back(0);
    } else {
        for (int i = 1; i < pages; ++i) {
            order.push_back(i);
        }
    }
    std::string out;
    for (int i : order) {
        FirstShow::Result r = probe.show(nb, i);
        out += std::to_string(i) + " " + std::to_string(r.ms) + " " +
               std::to_string(r.latency) + "\n";
    }
    if (write(fd, out.data(), out.size()) < 0) {
        _exit(1);
    }
    _exit(0);
}

// One process of kuvenvutil's window, started as the program starts.
void ours(bool last_first, int fd) {
    if (!envutil_start_toolkit(nullptr, nullptr)) {
        _exit(kNoDisplay);
    }
    system_flg = 1;
    message_file_load("kuvenvutil.msg");
    help_file_load("kuvsysenv_client.hlp");
    EnvUtilRecord *r = envutil_create_window();
    if (r == nullptr) {
        _exit(3);
    }
    measure(
        main_window(r).window, GTK_NOTEBOOK(main_window(r).notebook),
        [](void *rec) {
            return envutil_pages_built(static_cast<EnvUtilRecord *>(rec));
        },
        r, last_first, fd);
}

// One process of the plain window.
void floor_window(bool last_first, int fd) {
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    setlocale(LC_ALL, "");
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        _exit(kNoDisplay);
    }
    plain::Window w = plain::make_window("KuvPageShowPlain");
    measure(
        w.window, GTK_NOTEBOOK(w.notebook),
        [](void *) { return plain::pages_built(); }, nullptr, last_first, fd);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

using Times = std::vector<std::vector<double>>;

// 2 n runs of one kind, every other one with the last page in front first.
bool runs(int n, void (*run)(bool, int), Times &times, Times &latency) {
    times.assign(kPageCount, {});
    latency.assign(kPageCount, {});
    int retries = 0;
    for (int k = 0; k < 2 * n; ++k) {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            run(k % 2 == 1, fds[1]);
        }
        close(fds[1]);
        std::string text;
        char buf[512];
        for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) {
            text.append(buf, static_cast<size_t>(got));
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A display that refused the connection (a loaded X server does,
        // now and then): that run again, a few times at most.
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDisplay &&
            retries++ < 3) {
            --k;
            continue;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "page_show: run %d %s %d\n", k,
                    WIFEXITED(status) ? "exited with" : "ended by signal",
                    WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            return false;
        }
        int index = 0;
        double ms = 0, lat = 0;
        for (const char *s = text.c_str();
             sscanf(s, "%d %lf %lf", &index, &ms, &lat) == 3;) {
            if (index >= 0 && index < kPageCount) {
                times[static_cast<size_t>(index)].push_back(ms);
                latency[static_cast<size_t>(index)].push_back(lat);
            }
            s = strchr(s, '\n');
            if (s == nullptr) {
                break;
            }
            ++s;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 11;
    Times times, latency, plain_times, plain_latency;
    if (!runs(n, ours, times, latency) ||
        !runs(n, floor_window, plain_times, plain_latency)) {
        fprintf(stderr, "page_show: a run failed\n");
        return 1;
    }
    constexpr double kPlainTarget = 1.5;
    printf("first show of each page, work from the tab switch to drawn "
           "(median of %d, target <= %.1f ms and <= %.1f times the plain "
           "window's page; latency with the wait for the frame):\n",
           n, kFrameMs, kPlainTarget);
    int over = 0;
    for (int i = 0; i < kPageCount; ++i) {
        double m = median(times[static_cast<size_t>(i)]);
        double f = median(plain_times[static_cast<size_t>(i)]);
        bool ok = m >= 0 && m <= kFrameMs;
        std::string against = "\t\t";
        if (f > 0) {
            char buf[64];
            snprintf(buf, sizeof buf, "\tplain %5.2f ms, %.2f%s", f, m / f,
                     m / f <= kPlainTarget ? "" : " over");
            against = buf;
            ok = ok && m / f <= kPlainTarget;
        }
        over += ok ? 0 : 1;
        printf("  %s\t%6.2f ms%s%s\t(latency %.2f ms)\n",
               page_row(static_cast<PageIndex>(i)).tab, m,
               m <= kFrameMs ? "" : "  over", against.c_str(),
               median(latency[static_cast<size_t>(i)]));
    }
    printf("pages over a target: %d\n", over);
    return 0;
}
