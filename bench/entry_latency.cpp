// Latency of the entry's input-method link: from a key press reaching the
// entry to its text in the entry, through the orbim stand-in's XIM server
// (which hands the key back in its direct mode), over 1000 keys; the same
// for a plain GtkEntry of the same window (what GTK alone costs); a burst of
// 50 keys typed at once (no key waits for another's answer, so per key it is
// well below one key's latency); and the X round trip (XSync) of the same
// run; last, with the server gone, a window manager's ping answered right
// after another client wrote a list of 200 000 servers on the root window.
// Each reports median and 99th percentile in microseconds; the key
// benchmark also splits the median at the server's log line for the key
// (to_server_us, back_us; both processes share the monotonic clock).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "common/gtk/gtkkuventry.h"
#include "tests/common/gtk/entry_support.h"
#include "tests/common/gtk/xim_support.h"

namespace {

struct Rig {
    orbimtest::PrivateXvfb x;
    std::unique_ptr<orbimtest::Standin> orbim;
    std::unique_ptr<entrytest::ImWindow> w;
    GtkWidget *plain = nullptr;
    bool ok = false;

    Rig() {
        if (!x.ok()) {
            return;
        }
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("XMODIFIERS", "@im=_ORBIM", 1);
        if (!gtk_init_check(nullptr, nullptr)) {
            return;
        }
        orbim = entrytest::start_orbim();
        w = std::make_unique<entrytest::ImWindow>(true);
        plain = gtk_entry_new();
        g_object_set(plain, "im-module", "gtk-im-context-none", nullptr);
        gtk_container_add(GTK_CONTAINER(gtk_widget_get_parent(w->entry)),
                          plain);
        gtk_widget_show(plain);
        ok = entrytest::await(*orbim, "xim_focus_in") != nullptr;
    }
};

Rig &rig() {
    static Rig r;
    return r;
}

guint length(GtkWidget *entry) {
    return gtk_entry_get_text_length(GTK_ENTRY(entry));
}

// Blocks in the main loop until the entry holds n characters.
void until_length(GtkWidget *entry, guint n) {
    while (length(entry) < n) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

// Write calls the process has made so far (write, writev, send...).
long long writes_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("syscw:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(benchmark::State &state, std::vector<double> us) {
    if (us.empty()) {
        return;
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] =
        us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// One X round trip from GTK's connection, in microseconds.
double xsync_us() {
    Display *dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    gint64 t0 = g_get_monotonic_time();
    XSync(dpy, False);
    return static_cast<double>(g_get_monotonic_time() - t0);
}

// One key at a time into entry; t0 and t1 of each when asked. Right before
// each key an X round trip is timed too (floor_us): on a loaded machine a
// round trip taken in a tight loop of its own is far cheaper than one taken
// after a pause, as every key is, so this is the floor the key is held to.
// Keys come at a typist's pace, not back to back: with `settle` the next
// waits until the server has the spot the last one moved (up to 100 ms).
std::vector<double> type_keys(benchmark::State &state, Rig &r, GtkWidget *entry,
                              bool settle, std::vector<gint64> *t0s = nullptr,
                              std::vector<gint64> *t1s = nullptr) {
    gtk_widget_grab_focus(entry);
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    std::vector<double> us, floor;
    int i = 0;
    size_t mark = 0;
    auto spot = [](const orbimtest::Event &e) {
        return e.s("name") == "spotLocation";
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (length(entry) >= 100) {
            gtk_entry_set_text(GTK_ENTRY(entry), "");
        }
        if (settle && i > 0) {
            entrytest::await(*r.orbim, "xim_attr", mark, spot, 100);
        }
        entrytest::drain();
        r.orbim->poll_output(); // its log must not fill the pipe and stop it
        floor.push_back(xsync_us());
        state.ResumeTiming();
        guint before = length(entry);
        gint64 t0 = g_get_monotonic_time();
        entrytest::press(entry, GDK_KEY_a + i++ % 26);
        until_length(entry, before + 1);
        gint64 t1 = g_get_monotonic_time();
        mark = r.orbim->events().size();
        us.push_back(static_cast<double>(t1 - t0));
        state.SetIterationTime(static_cast<double>(t1 - t0) / 1e6);
        if (t0s != nullptr) {
            t0s->push_back(t0);
            t1s->push_back(t1);
        }
    }
    double f = median(floor);
    state.counters["floor_us"] = f;
    if (f > 0) {
        state.counters["x_floor"] = median(us) / f;
    }
    return us;
}

void BM_KeyToText(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    std::vector<gint64> t0s, t1s;
    const pid_t sides[] = {getpid(), r.x.pid(), r.orbim->pid()};
    long long before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = writes_of(sides[i]);
    }
    std::vector<double> us = type_keys(state, r, r.w->entry, true, &t0s, &t1s);
    // Each key's round trip before it: one write of ours, one of the X
    // server's.
    const char *names[] = {"client_writes", "xserver_writes", "server_writes"};
    const double floor_writes[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        long long after = writes_of(sides[i]);
        if (before[i] >= 0 && after >= 0 && !us.empty()) {
            state.counters[names[i]] = static_cast<double>(after - before[i]) /
                                           static_cast<double>(us.size()) -
                                       floor_writes[i];
        }
    }
    r.orbim->poll_output();
    std::vector<long long> at_server;
    for (const auto &e : r.orbim->events()) {
        if (e.ev() == "xim_key" && e.n("press") == 1) {
            at_server.push_back(e.n("t"));
        }
    }
    if (at_server.size() >= t0s.size()) {
        size_t off = at_server.size() - t0s.size();
        std::vector<double> to, back;
        for (size_t k = 0; k < t0s.size(); ++k) {
            to.push_back(static_cast<double>(at_server[off + k] - t0s[k]));
            back.push_back(static_cast<double>(t1s[k] - at_server[off + k]));
        }
        state.counters["to_server_us"] = median(to);
        state.counters["back_us"] = median(back);
    }
    report(state, us);
}
BENCHMARK(BM_KeyToText)->UseManualTime()->Iterations(1000);

void BM_PlainGtkEntryKeyToText(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    report(state, type_keys(state, r, r.plain, false));
    gtk_widget_grab_focus(r.w->entry);
}
BENCHMARK(BM_PlainGtkEntryKeyToText)->UseManualTime()->Iterations(1000);

void BM_BurstOf50PerKey(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    GtkWidget *e = r.w->entry;
    std::vector<double> us;
    for (auto _ : state) {
        state.PauseTiming();
        gtk_kuventry_set_text(GTK_KUVENTRY(e), "");
        entrytest::drain();
        r.orbim->poll_output();
        state.ResumeTiming();
        gint64 t0 = g_get_monotonic_time();
        for (int k = 0; k < 50; ++k) {
            entrytest::press(e, GDK_KEY_a + k % 26);
        }
        until_length(e, 50);
        double t = static_cast<double>(g_get_monotonic_time() - t0) / 50;
        us.push_back(t);
        state.SetIterationTime(t / 1e6);
    }
    report(state, us);
}
BENCHMARK(BM_BurstOf50PerKey)->UseManualTime()->Iterations(40);

void BM_XSyncFloor(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        double t = xsync_us();
        us.push_back(t);
        state.SetIterationTime(t / 1e6);
    }
    report(state, us);
}
BENCHMARK(BM_XSyncFloor)->UseManualTime()->Iterations(1000);

// Last, for it ends the server: with no server, another client writes a
// list of input-method servers of range(0) names on the root window, then
// pings the entry's window as a window manager does; the time to the answer
// (the budget is 100 ms), against an X round trip taken before each.
void BM_PingAfterServerListWrite(benchmark::State &state) {
    Rig &r = rig();
    if (!r.ok) {
        state.SkipWithError("no X server or stand-in");
        return;
    }
    r.orbim->kill_now();
    entrytest::wait_for([] { return false; }, 300);
    entrytest::Peer peer;
    std::vector<double> us, floor;
    for (auto _ : state) {
        state.PauseTiming();
        floor.push_back(xsync_us());
        state.ResumeTiming();
        peer.write_servers(false, static_cast<size_t>(state.range(0)));
        double t =
            peer.ping(entrytest::xid_of(r.w->window)).value_or(5000) * 1000;
        us.push_back(t);
        state.SetIterationTime(t / 1e6);
    }
    peer.delete_servers();
    report(state, us);
    state.counters["floor_us"] = median(floor);
}
BENCHMARK(BM_PingAfterServerListWrite)
    ->Arg(200000)
    ->UseManualTime()
    ->Iterations(30);

// After the table: the key's median against the round trip timed before
// each key, against the target.
class KeyReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_name.function_name == "BM_KeyToText") {
                key_ = run;
                have_ = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!have_) {
            return;
        }
        auto at = [&](const char *name) {
            auto it = key_.counters.find(name);
            return it == key_.counters.end() ? 0.0 : it->second.value;
        };
        double ratio = at("x_floor");
        printf("key to text %.0f us, X round trip %.0f us, ratio %.2f "
               "(target <= 3)%s; writes per key: ours %.1f, X server %.1f, "
               "stand-in %.1f\n",
               at("median_us"), at("floor_us"), ratio,
               ratio <= 3 ? "" : " MISSED", at("client_writes"),
               at("xserver_writes"), at("server_writes"));
    }

private:
    Run key_;
    bool have_ = false;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    KeyReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
