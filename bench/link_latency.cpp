// Latency of the link with orbim, against the orbim stand-in on an X server
// of our own: from the Try click to orbim having the record readable, from
// orbim sending 80 to our window being mapped, and from a request of orbim's
// to our answer, at rest and right after a storm of messages. Times come from
// the monotonic clock both processes share; run with
// --benchmark_repetitions=N --benchmark_report_aggregates_only=true for
// medians.
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/henv.h"
#include "envutil/link/link.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/orbim_filter.h"
#include "envutil/ui/window.h"
#include "tests/standin/orbim/driver.h"

using namespace kuv;
using namespace kuv::env;

namespace {

struct Linked {
    orbimtest::PrivateXvfb x;
    std::unique_ptr<orbimtest::Standin> orbim;
    EnvUtilRecord rec;
    bool ok = false;

    Linked() {
        if (!x.ok()) {
            return;
        }
        setenv("DISPLAY", x.display().c_str(), 1);
        if (!gtk_init_check(nullptr, nullptr)) {
            return;
        }
        orbimcall = 1;
        main_window(&rec).window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(main_window(&rec).window), box);
        main_window(&rec).notebook = gtk_notebook_new();
        gtk_box_pack_start(GTK_BOX(box), main_window(&rec).notebook, FALSE,
                           FALSE, 0);
        for (int i = 0; i < 7; ++i) {
            gtk_notebook_append_page(GTK_NOTEBOOK(main_window(&rec).notebook),
                                     gtk_label_new("page"), nullptr);
        }
        main_window(&rec).apply_button = gtk_button_new_with_label("適用");
        gtk_box_pack_start(GTK_BOX(box), main_window(&rec).apply_button, FALSE,
                           FALSE, 0);
        gtk_widget_realize(main_window(&rec).window);
        dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

        orbim = std::make_unique<orbimtest::Standin>(
            std::vector<std::string>{"--no-push"});
        orbim->set_pump([] {
            while (gtk_events_pending()) {
                gtk_main_iteration_do(FALSE);
            }
        });
        GdkWindow *gw = gtk_widget_get_window(main_window(&rec).window);
        DoCallFromOrbim(dpy, GDK_WINDOW_XID(gw), main_window(&rec).window);
        gdk_window_add_filter(gw, ClientMessageProc, &rec);
        gtk_widget_show_all(main_window(&rec).window);
        ok = orbim->cmd("wait 3").ev() == "ok" &&
             orbim->cmd("waitmap").ev() == "ok";
    }
};

Linked &linked() {
    // Built on the first call and kept for the rest of the process, so the setup is paid once,
    // outside the timed spans.
    static Linked l;
    return l;
}

void BM_TryUntilOrbimHasTheRecord(benchmark::State &state) {
    Linked &l = linked();
    if (!l.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    for (auto _ : state) {
        // Set again for each click, ahead of t0 so that it stays out of the measured time.
        save_file_flag = kSaveKuvenvrc;
        long long t0 = orbimtest::now_us();
        envutil_try_clicked(nullptr, &l.rec);
        if (l.orbim->cmd("wait 65").ev() != "ok") {
            state.SkipWithError("no 65");
            return;
        }
        // The stand-in's line for the record it has just read.
        long long t1 = l.orbim->props("_ENV_PROP_FIKUV_ja_JP").back().n("t");
        // Both stamps are in microseconds and the library wants seconds: 1500 us is reported as
        // 0.0015.
        state.SetIterationTime(double(t1 - t0) / 1e6);
    }
    l.rec.try_state.clear();
}
BENCHMARK(BM_TryUntilOrbimHasTheRecord)->UseManualTime()->Iterations(200);

void BM_Code80UntilMapped(benchmark::State &state) {
    Linked &l = linked();
    if (!l.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    for (auto _ : state) {
        gtk_widget_hide(main_window(&l.rec).window);
        if (l.orbim->cmd("waitunmap").ev() != "ok" ||
            l.orbim->cmd("send 80").ev() != "ok") {
            state.SkipWithError("no unmap");
            return;
        }
        long long sent = l.orbim->all("sent").back().n("t");
        auto mapped = l.orbim->cmd("waitmap");
        if (mapped.ev() != "ok") {
            state.SkipWithError("not mapped");
            return;
        }
        state.SetIterationTime(double(mapped.n("at") - sent) / 1e6);
    }
}
BENCHMARK(BM_Code80UntilMapped)->UseManualTime()->Iterations(200);

// Asks for the romaji style file (69) and times the answer (70), as the
// e2e test of a hostile orbim does: seconds, or -1 when none came.
double answer_seconds(Linked &l) {
    long long t0 = orbimtest::now_us();
    if (l.orbim->cmd("send 69").ev() != "ok") {
        return -1;
    }
    auto r = l.orbim->cmd("wait 70");
    return r.ev() == "ok" ? double(r.n("at") - t0) / 1e6 : -1;
}

// The yardstick of the next one: the same exchange with nothing before it.
void BM_AnswerAtRest(benchmark::State &state) {
    Linked &l = linked();
    if (!l.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    for (auto _ : state) {
        double t = answer_seconds(l);
        if (t < 0) {
            state.SkipWithError("no answer");
            return;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(BM_AnswerAtRest)->UseManualTime()->Iterations(200);

// The same exchange right after a storm of 2000 messages of any code and
// first word: what is left of the storm in our queue is dealt with first.
// The storm leaves out 4 (the end) and the two requests that are answered
// (66, 69), whose answers would be taken for the one measured.
void BM_AnswerAfterAStorm(benchmark::State &state) {
    Linked &l = linked();
    if (!l.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    std::mt19937 rng(65);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> storm;
        while (storm.size() < 2000) {
            long code = static_cast<long>(rng() % 90);
            if (code == 4 || code == 66 || code == 69) {
                continue;
            }
            long w0 = (rng() & 1) ? 4001 : static_cast<long>(rng() % 100000);
            storm.push_back("raw " + std::to_string(w0) + " " +
                            std::to_string(code) + " " +
                            std::to_string(static_cast<int>(rng())));
        }
        if (l.orbim->batch(storm) != storm.size() ||
            l.orbim->cmd("drain").ev() != "ok") {
            state.SkipWithError("storm not sent");
            return;
        }
        state.ResumeTiming();
        double t = answer_seconds(l);
        if (t < 0) {
            state.SkipWithError("no answer");
            return;
        }
        state.SetIterationTime(t);
    }
    l.rec.try_state.clear();
}
BENCHMARK(BM_AnswerAfterAStorm)->UseManualTime()->Iterations(50);

} // namespace

BENCHMARK_MAIN();
