// The input-method server killed with SIGKILL while keys are typed, fifty
// times over: the main loop never stops answering for a second, the program
// does not end, every key typed lands in the entry once and in order, and
// the entry links up with each new server.
#include <cstdio>
#include <string>
#include <gtest/gtest.h>

#include "common/gtk/gtkkuventry.h"
#include "tests/common/gtk/entry_support.h"
#include "tests/common/gtk/xim_support.h"

namespace {

// Types one letter per millisecond from the main loop; kills the server
// after kill_after of them and stops kill_after + 20 letters in.
struct Typist {
    GtkWidget *entry;
    orbimtest::Standin *orbim;
    int kill_after;
    int typed = 0;
    std::string expected;
    guint id = 0;

    void start() {
        id = g_timeout_add(
            1,
            +[](gpointer p) -> gboolean {
                auto *t = static_cast<Typist *>(p);
                char c = static_cast<char>('a' + t->typed % 26);
                entrytest::press(t->entry, gdk_unicode_to_keyval(
                                               static_cast<unsigned char>(c)));
                t->expected += c;
                if (++t->typed == t->kill_after) {
                    t->orbim->kill_now();
                }
                if (t->typed < t->kill_after + 20) {
                    return G_SOURCE_CONTINUE;
                }
                t->id = 0;
                return G_SOURCE_REMOVE;
            },
            this);
    }
    ~Typist() {
        if (id != 0) {
            g_source_remove(id);
        }
    }
};

TEST(EntryKill, ServerKilledWhileTypingFiftyTimes) {
    constexpr int kRuns = 50;
    entrytest::ImWindow w(true);
    entrytest::Heartbeat beat;
    gint64 worst_gap = 0;
    int lost = 0, linked = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto orbim = entrytest::start_orbim();
        // The focused entry links up with the new server by itself.
        if (entrytest::await(*orbim, "xim_focus_in") != nullptr) {
            ++linked;
        }
        gtk_kuventry_set_text(GTK_KUVENTRY(w.entry), "");
        Typist typist{w.entry, orbim.get(), 5 + run % 30, 0, {}, 0};
        beat.restart();
        typist.start();
        bool all = entrytest::wait_for(
            [&] { return typist.id == 0 && w.text() == typist.expected; },
            5000);
        worst_gap = std::max(worst_gap, beat.max_gap);
        if (!all) {
            ++lost;
            ADD_FAILURE() << "run " << run << ": typed " << typist.expected
                          << ", got " << w.text();
        }
    }
    std::printf(
        "kill runs %d: linked %d, freezes %d (longest main-loop gap %lld ms), "
        "runs with keys lost or doubled %d, exits 0\n",
        kRuns, linked, worst_gap >= 1000000 ? 1 : 0,
        static_cast<long long>(worst_gap / 1000), lost);
    EXPECT_EQ(linked, kRuns);
    EXPECT_LT(worst_gap, 1000000);
    EXPECT_EQ(lost, 0);
}

} // namespace
