// The entry's input-method link against the orbim stand-in's XIM server:
// what the server is told (style, spot, areas, font set), what lands in the
// entry, and plain input without a server. Built twice, for ja_JP.UTF-8 and
// for ja_JP.eucJP.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include "common/gtk/gtkkuventry.h"
#include "common/gtk/kuv_im_context.h"
#include "common/gtk/xim_link.h"
#include "tests/common/gtk/entry_support.h"
#include "tests/common/gtk/xim_support.h"

using entrytest::await;
using entrytest::ImWindow;
using entrytest::start_orbim;
using entrytest::type;
using orbimtest::Event;

namespace {

std::vector<long long> rect(const GdkRectangle &r) {
    return {r.x, r.y, r.width, r.height};
}

TEST(EntryXim, StyleFollowsStatusWidgetFontSetAndServer) {
    struct Case {
        std::vector<std::string> args;
        bool status;
        const char *fontset; // KUV_XIM_FONTSET, nullptr: ours
        const char *style;
        bool sends_fontset;
    } cases[] = {
        {{}, true, nullptr, "PreeditPosition|StatusArea", true},
        {{}, false, nullptr, "PreeditPosition|StatusNothing", true},
        {{}, true, "-nobody-nofont-*", "PreeditNothing|StatusArea", false},
        {{"--xim-styles",
          "PreeditNothing|StatusNothing,PreeditNone|StatusNone"},
         true,
         nullptr,
         "PreeditNothing|StatusNothing",
         false},
        // No status area chosen: the missing font set is nobody's concern.
        {{"--xim-styles", "PreeditNothing|StatusNothing"},
         true,
         "-nobody-nofont-*",
         "PreeditNothing|StatusNothing",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        if (c.fontset != nullptr) {
            setenv("KUV_XIM_FONTSET", c.fontset, 1);
        } else {
            unsetenv("KUV_XIM_FONTSET");
        }
        auto orbim = start_orbim(c.args);
        entrytest::LogCatcher log;
        ImWindow w(c.status);
        const Event *made = await(*orbim, "xim_create_ic");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->s("style_name"), c.style);
        bool fontset = !entrytest::attrs(*orbim, "preedit", "fontSet").empty();
        EXPECT_EQ(fontset, c.sends_fontset);
        EXPECT_EQ(log.has("status_area style requires fontset"),
                  std::string(c.style).ends_with("StatusArea") &&
                      c.fontset != nullptr);
        EXPECT_FALSE(log.has("Can't create input context."));
        // The client and focus window are the entry's toplevel.
        auto client = entrytest::attrs(*orbim, "ic", "clientWindow");
        ASSERT_EQ(client.size(), 1u);
        EXPECT_EQ(client[0].n("value"),
                  static_cast<long long>(entrytest::xid_of(w.window)));
    }
    unsetenv("KUV_XIM_FONTSET");
}

TEST(EntryXim, StatusAreaIsTheStatusWidgetAndFollowsIt) {
    auto orbim = start_orbim();
    ImWindow w(true);
    ASSERT_NE(await(*orbim, "xim_create_ic"), nullptr);
    auto first = entrytest::attrs(*orbim, "status", "area");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].a("value"), rect(ImWindow::in_toplevel(w.label)));
    // The server puts its mode there.
    ASSERT_NE(await(*orbim, "xim_status"), nullptr);

    // Moved: the next expose sends where it is now.
    size_t mark = orbim->events().size();
    gtk_widget_set_margin_top(w.label, 30);
    // An expose before the new layout re-sends the old place: wait for the
    // new one.
    auto moved = [&](const Event &e) {
        return e.s("list") == "status" && e.s("name") == "area" &&
               e.a("value")[1] == first[0].a("value")[1] + 30 &&
               e.a("value") == rect(ImWindow::in_toplevel(w.label));
    };
    ASSERT_NE(await(*orbim, "xim_attr", mark, moved), nullptr);
    // Every expose sends it again, changed or not.
    mark = orbim->events().size();
    gtk_widget_queue_draw(w.label);
    EXPECT_NE(await(*orbim, "xim_attr", mark, moved), nullptr);
}

// A status widget too small for the server's font grows to fit it: the
// 14-pixel faces of the font set and two pixels above and below.
TEST(EntryXim, StatusWidgetGrowsToTheServersFont) {
    auto orbim = start_orbim();
    ImWindow w(true, 6);
    auto fits = [&](const Event &e) {
        return e.s("list") == "status" && e.s("name") == "area" &&
               e.a("value")[3] >= 18;
    };
    ASSERT_NE(await(*orbim, "xim_attr", 0, fits), nullptr);
    EXPECT_GE(gtk_widget_get_allocated_height(w.label), 18);
}

TEST(EntryXim, SpotFollowsTheCursorAndPreeditAreaIsTheTextArea) {
    auto orbim = start_orbim();
    ImWindow w(false);
    // The client focuses its IC once it has it.
    ASSERT_NE(await(*orbim, "xim_focus_in"), nullptr);
    auto area = entrytest::attrs(*orbim, "preedit", "area");
    ASSERT_EQ(area.size(), 1u);
    GdkRectangle ta;
    gtk_entry_get_text_area(GTK_ENTRY(w.entry), &ta);
    GdkRectangle er = ImWindow::in_toplevel(w.entry);
    EXPECT_EQ(area[0].a("value"),
              (std::vector<long long>{er.x + ta.x, er.y + ta.y, ta.width,
                                      ta.height}));
    auto spots = entrytest::attrs(*orbim, "preedit", "spotLocation");
    ASSERT_EQ(spots.size(), 1u);
    const long long x0 = spots[0].a("value")[0], y0 = spots[0].a("value")[1];
    EXPECT_EQ(x0, er.x + ta.x); // the cursor at the start of the text area
    EXPECT_GT(y0, er.y + ta.y); // on the baseline inside it
    EXPECT_LT(y0, er.y + ta.y + ta.height);

    // Keys go through the server (direct mode: it sends them back).
    type(w.entry, "abc");
    ASSERT_TRUE(entrytest::wait_for([&] { return w.text() == "abc"; }));
    orbim->poll_output();
    size_t forwarded = 0;
    for (const Event &e : orbim->events()) {
        forwarded += e.ev() == "xim_key" && e.n("press") == 1;
    }
    EXPECT_EQ(forwarded, 3u);
    auto further = [&](const Event &e) {
        return e.s("name") == "spotLocation" && e.a("value")[0] > x0;
    };
    EXPECT_NE(await(*orbim, "xim_attr", 0, further), nullptr);

    orbim->poll_output();
    size_t mark = orbim->events().size();
    entrytest::press(w.entry, GDK_KEY_Home);
    auto home = [&](const Event &e) {
        return e.s("name") == "spotLocation" && e.a("value")[0] == x0;
    };
    ASSERT_NE(await(*orbim, "xim_attr", mark, home), nullptr);

    // Redraws and a move to where the cursor is already send nothing: the
    // key after them finds no spot update before it at the server.
    orbim->poll_output();
    mark = orbim->events().size();
    gtk_widget_queue_draw(w.entry);
    entrytest::drain();
    entrytest::press(w.entry, GDK_KEY_Home);
    entrytest::press(w.entry, GDK_KEY_F5);
    auto f5 = [](const Event &e) { return e.n("keysym") == GDK_KEY_F5; };
    ASSERT_NE(await(*orbim, "xim_key", mark, f5), nullptr);
    size_t n = 0;
    for (size_t i = mark; i < orbim->events().size() && !f5(orbim->events()[i]);
         ++i) {
        n += orbim->events()[i].s("name") == "spotLocation";
    }
    EXPECT_EQ(n, 0u);
}

// The server draws in the client window's own pixels: at scale 2 each
// coordinate it is given is twice the one at scale 1, so the preedit sits at
// the cursor and the mode in the status widget, in a font twice as large.
TEST(EntryXim, AtScaleTwoTheServerGetsDevicePixels) {
    GdkDisplay *display = gdk_display_get_default();
    auto geometry = [&](int scale) {
        gdk_x11_display_set_window_scale(display, scale);
        auto orbim = start_orbim();
        ImWindow w(true);
        EXPECT_EQ(gtk_widget_get_scale_factor(w.entry), scale);
        std::vector<std::vector<long long>> got;
        EXPECT_NE(await(*orbim, "xim_create_ic"), nullptr);
        auto first = entrytest::attrs(*orbim, "preedit", "spotLocation");
        if (first.empty()) {
            ADD_FAILURE() << "no spot at scale " << scale;
            return got;
        }
        const long long x0 = first[0].a("value")[0];
        type(w.entry, "ab");
        EXPECT_TRUE(entrytest::wait_for([&] { return w.text() == "ab"; }));
        // The spot after the text, and the areas as they are then.
        auto after_text = [&](const Event &e) {
            return e.s("name") == "spotLocation" && e.a("value")[0] > x0;
        };
        EXPECT_NE(await(*orbim, "xim_attr", 0, after_text), nullptr);
        // Its font is as many times larger.
        auto fontset = entrytest::attrs(*orbim, "preedit", "fontSet");
        EXPECT_TRUE(!fontset.empty() && fontset[0].s("value").find(
                                            "--" + std::to_string(14 * scale) +
                                            "-") != std::string::npos);
        for (auto [list, name] :
             {std::pair{"preedit", "spotLocation"},
              std::pair{"preedit", "area"}, std::pair{"status", "area"}}) {
            auto sent = entrytest::attrs(*orbim, list, name);
            got.push_back(sent.empty() ? std::vector<long long>{}
                                       : sent.back().a("value"));
        }
        return got;
    };
    const auto one = geometry(1);
    const auto two = geometry(2);
    gdk_x11_display_set_window_scale(display, 1);
    ASSERT_EQ(one.size(), 3u);
    for (size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(one[i].empty());
        std::vector<long long> doubled;
        for (long long v : one[i]) {
            doubled.push_back(2 * v);
        }
        EXPECT_EQ(two[i], doubled);
    }
}

TEST(EntryXim, CommitsLandAsEucJp) {
    auto orbim = start_orbim();
    ImWindow w(true);
    ASSERT_NE(await(*orbim, "xim_focus_in"), nullptr);
    ASSERT_EQ(orbim->cmd("commit 漢字かな").ev(), "ok");
    ASSERT_TRUE(entrytest::wait_for([&] { return w.text() == "漢字かな"; }));
    EXPECT_STREQ(gtk_kuventry_get_text(GTK_KUVENTRY(w.entry)),
                 "\xB4\xC1\xBB\xFA\xA4\xAB\xA4\xCA");

    // Romaji in kana mode: preedit over the spot, Return commits it.
    ASSERT_EQ(orbim->cmd("mode kana").ev(), "ok");
    size_t mark = orbim->events().size();
    type(w.entry, "nihongo");
    const Event *pre = await(*orbim, "xim_preedit", mark, [](const Event &e) {
        return e.s("text") == "にほんご";
    });
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(w.text(), "漢字かな"); // nothing typed reached the entry yet
    entrytest::press(w.entry, GDK_KEY_Return);
    ASSERT_TRUE(
        entrytest::wait_for([&] { return w.text() == "漢字かなにほんご"; }));
    EXPECT_NE(await(*orbim, "xim_status", mark,
                    [](const Event &e) { return e.s("text") == "かな"; }),
              nullptr);
}

TEST(EntryXim, KeysTypedWhileTheContextIsMadeGoToTheServer) {
    auto orbim = start_orbim({"--kana"});
    // Focused first while the link still opens, then while the link is
    // open and only the context is asked for.
    for (const char *keys : {"ka", "ki"}) {
        size_t mark = orbim->events().size();
        ImWindow w(true);
        type(w.entry, keys);
        std::string kana = keys == std::string("ka") ? "か" : "き";
        EXPECT_NE(await(*orbim, "xim_preedit", mark,
                        [&](const Event &e) { return e.s("text") == kana; }),
                  nullptr)
            << keys;
        EXPECT_EQ(w.text(), "") << keys;
    }
}

// Keys typed while the server is stopped wait for it; when it dies they all
// reach the entry as plain keys, in order, up to 4096 of them. Past that
// each further key is refused with the bell, and none typed before is lost.
TEST(EntryXim, KeysTypedWhileTheServerIsStoppedAreKeptUpToTheBound) {
    constexpr int kBound = 4096;
    for (int keys : {300, kBound + 3}) {
        SCOPED_TRACE(keys);
        auto orbim = start_orbim();
        ImWindow w(false);
        gtk_kuventry_set_max_length(GTK_KUVENTRY(w.entry), 0);
        ASSERT_NE(await(*orbim, "xim_focus_in"), nullptr);
        entrytest::Bells bells;
        orbim->pause_now();
        // Two letters and a BackSpace, over and over: a key lost or out of
        // order changes the text.
        std::string expected;
        for (int i = 0; i < keys; ++i) {
            char letter = static_cast<char>('a' + (i / 3 + i % 3) % 26);
            bool back = i % 3 == 2;
            entrytest::press(w.entry,
                             back ? GDK_KEY_BackSpace
                                  : gdk_unicode_to_keyval(
                                        static_cast<unsigned char>(letter)));
            if (i < kBound) {
                back ? expected.pop_back() : expected.push_back(letter);
            }
        }
        EXPECT_EQ(w.text(), "");
        orbim->kill_now();
        EXPECT_TRUE(
            entrytest::wait_for([&] { return w.text() == expected; }, 10000))
            << w.text().size() << " characters of " << expected.size();
        EXPECT_EQ(bells.count(), std::max(0, keys - kBound));
    }
}

// A server that lets key presses come without asking for an acknowledgement
// gets one asking key at a time: those typed while it is out go without, and
// its acknowledgement covers them. Keys it has not acknowledged when it dies
// still reach the entry.
TEST(EntryXim, KeysAskTheServerOnlyOneAtATimeWhereItLetsThem) {
    auto orbim = start_orbim({"--async-keys"});
    ImWindow w(false);
    ASSERT_NE(await(*orbim, "xim_focus_in"), nullptr);
    auto presses = [&](size_t from) {
        orbim->poll_output();
        std::vector<long long> asked;
        for (size_t i = from; i < orbim->events().size(); ++i) {
            const Event &e = orbim->events()[i];
            if (e.ev() == "xim_key" && e.n("press") == 1) {
                asked.push_back(e.n("sync"));
            }
        }
        return asked;
    };
    // Typed at once: the first asks, the rest go behind it.
    size_t mark = orbim->events().size();
    type(w.entry, "abcdef");
    ASSERT_TRUE(entrytest::wait_for([&] { return w.text() == "abcdef"; }));
    EXPECT_EQ(presses(mark), (std::vector<long long>{1, 0, 0, 0, 0, 0}));
    // Once it is acknowledged, the next key asks again.
    mark = orbim->events().size();
    type(w.entry, "g");
    ASSERT_TRUE(entrytest::wait_for([&] { return w.text() == "abcdefg"; }));
    EXPECT_EQ(presses(mark), (std::vector<long long>{1}));
    // A server stopped with keys of both kinds waiting, then gone.
    orbim->pause_now();
    type(w.entry, "hij");
    orbim->kill_now();
    EXPECT_TRUE(
        entrytest::wait_for([&] { return w.text() == "abcdefghij"; }, 10000))
        << w.text();
}

// Any client can write the root window's list of input method servers.
// However long it is, and whoever owns the names in it, the main loop never
// stops answering: not while no server is there, not while an owner of the
// stand-in's name refuses to be one, not when the server the entry was
// linked with dies after the list was written. The entry takes plain keys
// all the while.
TEST(EntryXim, NoServerListHoldsTheMainLoop) {
    struct Case {
        const char *what;
        size_t names;
        bool ours_first; // the stand-in's name first, owned by the peer
        bool server;     // linked with the stand-in, killed after the write
    } cases[] = {
        {"20 000 names, no server", 20000, false, false},
        {"200 000 names, no server", 200000, false, false},
        {"ours first, its owner refuses", 20000, true, false},
        {"the server killed after the write", 20000, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<orbimtest::Standin> orbim;
        if (c.server) {
            orbim = start_orbim();
        }
        entrytest::Peer peer(c.ours_first);
        ImWindow w(true);
        if (c.server) {
            ASSERT_NE(await(*orbim, "xim_focus_in"), nullptr);
        }
        entrytest::Heartbeat beat;
        peer.write_servers(c.ours_first, c.names);
        if (c.server) {
            orbim->kill_now();
        }
        std::optional<double> ping = peer.ping(entrytest::xid_of(w.window));
        EXPECT_TRUE(ping.has_value());
        // The entry may learn of the server's end only after the ping.
        entrytest::wait_for([] { return false; }, 300);
        std::printf("%s: longest main-loop gap %lld ms, ping answered in "
                    "%.1f ms\n",
                    c.what, static_cast<long long>(beat.max_gap_ms()),
                    ping.value_or(-1));
        EXPECT_LT(beat.max_gap_ms(), 1000);
        EXPECT_LT(ping.value_or(1e9), 1000);
        type(w.entry, "ab");
        EXPECT_TRUE(entrytest::wait_for([&] { return w.text() == "ab"; }));
        peer.delete_servers();
    }
}

// No input method to make a context with: nothing is said.
// The widgets that are not GtkKuvEntry take GTK's plain input method, with
// a server and without one (GTK would pick its XIM module for Japanese
// locales); a module the user names otherwise stays.
TEST(EntryXim, OtherWidgetsTakeThePlainInputMethod) {
    struct Case {
        const char *modifiers; // XMODIFIERS, null: unset
        const char *module;    // GTK_IM_MODULE before, null: unset
        const char *after;
    } cases[] = {
        {"@im=_ORBIM", nullptr, "gtk-im-context-simple"},
        {"@im=_ORBIM", "xim", "gtk-im-context-simple"},
        {"@im=none", nullptr, "gtk-im-context-simple"},
        {nullptr, "", "gtk-im-context-simple"},
        {"@im=none", "ibus", "ibus"},
    };
    const std::string saved_mods =
        getenv("XMODIFIERS") ? getenv("XMODIFIERS") : "";
    const bool had_mods = getenv("XMODIFIERS") != nullptr;
    const char *saved_module = getenv("GTK_IM_MODULE");
    const std::string module_before = saved_module ? saved_module : "";
    for (const Case &c : cases) {
        auto set = [](const char *name, const char *v) {
            v != nullptr ? setenv(name, v, 1) : unsetenv(name);
        };
        set("XMODIFIERS", c.modifiers);
        set("GTK_IM_MODULE", c.module);
        kuv::gtk::keep_toolkit_im_off_xim();
        const char *now = getenv("GTK_IM_MODULE");
        EXPECT_STREQ(now, c.after) << (c.modifiers ? c.modifiers : "(unset)")
                                   << ", " << (c.module ? c.module : "(unset)");
    }
    had_mods ? setenv("XMODIFIERS", saved_mods.c_str(), 1)
             : unsetenv("XMODIFIERS");
    saved_module != nullptr ? setenv("GTK_IM_MODULE", module_before.c_str(), 1)
                            : unsetenv("GTK_IM_MODULE");
}

TEST(EntryXim, WithoutAServerTheEntryTakesPlainKeys) {
    entrytest::LogCatcher log;
    ImWindow w(true);
    type(w.entry, "ab");
    EXPECT_EQ(w.text(), "ab");
    EXPECT_EQ(log.count("Can't create input context."), 0u);
}

// A context kept after its entry (by an input-method module, say) holds
// nothing of the window from its dispose on.
TEST(EntryXim, ADisposedContextLetsGoOfItsWindow) {
    GtkWidget *top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(top);
    GdkWindow *window = gtk_widget_get_window(top);
    const guint before = G_OBJECT(window)->ref_count;
    GtkIMContext *ctx = kuv_im_context_new();
    gtk_im_context_set_client_window(ctx, window);
    EXPECT_EQ(G_OBJECT(window)->ref_count, before + 1);
    g_object_run_dispose(G_OBJECT(ctx));
    EXPECT_EQ(G_OBJECT(window)->ref_count, before);
    g_object_unref(ctx);
    gtk_widget_destroy(top);
}

} // namespace
