// The dictionary page with many dictionaries (a kuvenvrc of 1 000 setdic
// lines in the user's directory): the page made in the background (per
// row, target 10 us), its first show (bench/first_show.h, target 8 ms), and
// Apply of the file against the floor of any atomic save, the same bytes
// written to a temporary file, synced and renamed over it (in turns with
// Apply, the median of the pairs' ratios, target 2). Every run is a fresh
// process that starts as kuvenvutil does, in user mode.
//
//   jisho_page [N] [ROWS]
//
// Runs on $DISPLAY; finds the installed data through KUV7_ROOT, and writes
// the user's kuvenvrc in that tree.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/first_show.h"
#include <gtk/gtk.h>
#include <sys/wait.h>

#include "common/gtk/help_view.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/line_reader.h"
#include "envutil/pages/page.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/window.h"

using namespace kuv;
using namespace kuv::env;

namespace {

constexpr int kApplies = 15;

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string many_dictionaries(int rows) {
    std::string f = "giji_number KANSUUJI\nsetfuzokugo\t\tsys/kihon.fzk\n";
    for (int i = 0; i < rows; ++i) {
        f += "setdic\tsys/d" + std::to_string(i) + ".dic\tusr/d" +
             std::to_string(i) + ".frq 5 1 0 - - 0\n";
    }
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One process. Writes "build show apply ratio" to fd.
void one_run(int rows, int fd) {
    get_user_id();
    std::filesystem::create_directories(homedir_path);
    std::ofstream(homedir_path + "kuvenvrc") << many_dictionaries(rows);
    if (!envutil_start_toolkit(nullptr, nullptr)) {
        _exit(2);
    }
    system_flg = 0;
    message_file_load("kuvenvutil.msg");
    kuv::gtk::help_file_load("kuvenvutil.hlp");
    EnvUtilRecord *r = envutil_create_window();
    if (r == nullptr) {
        _exit(3);
    }
    GtkNotebook *nb = GTK_NOTEBOOK(main_window(r).notebook);
    FirstShow probe(main_window(r).window, gtk_notebook_get_nth_page(nb, 0));
    probe.window_drawn();
    // The page as the background makes it, before the others.
    auto t0 = Clock::now();
    envutil_build_page(r, kPageJisho);
    double build = ms_between(t0, Clock::now());
    probe.settle(
        [](void *rec) {
            return envutil_pages_built(static_cast<EnvUtilRecord *>(rec));
        },
        r);
    double show = probe.show(nb, kPageJisho).ms;

    std::vector<double> ratios, applies;
    std::string bytes;
    for (int i = 0; i < kApplies; ++i) {
        save_file_flag = kSaveKuvenvrc;
        auto a0 = Clock::now();
        int rc = envutil_apply(r);
        auto a1 = Clock::now();
        if (rc != 0 || read_whole_file(homedir_path + "kuvenvrc", bytes) !=
                           ReadResult::ok) {
            _exit(4);
        }
        auto f0 = Clock::now();
        rc = save_settings_file(homedir_path, "kuvenvrc", bytes);
        auto f1 = Clock::now();
        if (rc != 0) {
            _exit(5);
        }
        applies.push_back(ms_between(a0, a1));
        ratios.push_back(ms_between(a0, a1) / ms_between(f0, f1));
    }
    std::string out = std::to_string(build) + " " + std::to_string(show) + " " +
                      std::to_string(median(applies)) + " " +
                      std::to_string(median(ratios)) + "\n";
    if (write(fd, out.data(), out.size()) < 0) {
        _exit(1);
    }
    _exit(0);
}

} // namespace

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 11;
    int rows = argc > 2 ? atoi(argv[2]) : 1000;
    std::vector<double> build, show, apply, ratio;
    for (int k = 0, retries = 0; k < n; ++k) {
        int fds[2];
        if (pipe(fds) != 0) {
            return 1;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            one_run(rows, fds[1]);
        }
        close(fds[1]);
        char buf[256] = {};
        ssize_t got = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A display that refused the connection: that run again.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && retries++ < 3) {
            --k;
            continue;
        }
        double b = 0, s = 0, a = 0, q = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0 ||
            sscanf(buf, "%lf %lf %lf %lf", &b, &s, &a, &q) != 4) {
            fprintf(stderr, "jisho_page: run %d failed (status %d)\n", k,
                    status);
            return 1;
        }
        build.push_back(b);
        show.push_back(s);
        apply.push_back(a);
        ratio.push_back(q);
    }
    auto against = [](double v, double target) {
        return v <= target ? "" : " MISSED";
    };
    double per_row = median(build) * 1000 / rows;
    printf("dictionary page with %d dictionaries (median of %d runs):\n", rows,
           n);
    printf("  made in the background: %.2f ms, %.1f us per row (target <= "
           "10)%s\n",
           median(build), per_row, against(per_row, 10));
    printf("  first show: %.2f ms (target <= 8)%s\n", median(show),
           against(median(show), 8));
    printf("  Apply: %.2f ms, ratio to the atomic save of its bytes %.2f "
           "(target <= 2)%s\n",
           median(apply), median(ratio), against(median(ratio), 2));
    return 0;
}
