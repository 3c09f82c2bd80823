// Both windows built in-process, without servers: the help topics, which
// text the error dialog shows after which lookup, and the canvas's mouse and
// key handling on a table filled by hand.
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "bushu/core/args.h"
#include "bushu/core/kanjidic.h"
#include "bushu/core/lookup.h"
#include "bushu/gui/dialogs.h"
#include "bushu/gui/viewer.h"
#include "bushu/gui/windows.h"
#include "client/kuvclient.h"
#include "common/base/euc_utf8.h"
#include "common/base/kuv_str.h"
#include "common/gtk/gtkkuventry.h"
#include "common/gtk/help_view.h"
#include "tests/bushu/kotod_process.h"
#include "tests/bushu/slow_relay.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::gtk;
using namespace kuv::bushu;

namespace {

void pump() {
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

std::string label_of(GtkWidget *dialog, const char *key) {
    auto *label = GTK_LABEL(g_object_get_data(G_OBJECT(dialog), key));
    return gtk_label_get_text(label);
}

std::string result_text() {
    return euc_to_utf8_lossy(gtk_kuventry_get_text(GTK_KUVENTRY(resultEntry)));
}

// A click on a search button, and its result on the viewer.
void search(GtkWidget *button) {
    gtk_button_clicked(GTK_BUTTON(button));
    wait_for_lookups();
}

void dismiss(GtkWidget *dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), 1);
    pump();
}

class WindowsGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init(nullptr, nullptr);
        create_toplevel();
        create_windows();
        gtk_widget_show(toplevel);
        pump();
    }
    void TearDown() override {
        gtk_widget_hide(err_dialog);
        gtk_grab_remove(err_dialog);
    }

    // Row 8 holds these kanji.
    static void fill(const std::string &utf8) {
        std::string euc = *utf8_to_euc(utf8);
        std::vector<kuv_wchar> u(euc.size() + 1);
        int n = kuv_Sstrcpy(u.data(), euc.c_str());
        mainviewer->model.table.clear();
        mainviewer->model.table.set_row(8, u.data(), n);
        set_pos(mainviewer, 0);
        refresh_buf(mainviewer);
        clear_and_draw_text(mainviewer);
    }
};

TEST_F(WindowsGui, HelpButtonsOpenTheirTopics) {
    kuvtest::TempRoot root;
    kuvtest::write_file(
        root / (std::string(KUV_LIBDIR) + "/man/kuvbushu.hlp"),
        kuvtest::read_file(kuvtest::source_dir() + "/data/man/kuvbushu.hlp"));
    ASSERT_EQ(help_file_load("kuvbushu.hlp"), 0);
    for (auto [button, key] : {std::pair{helpButton, "BUSHU_INPUT"},
                               std::pair{bsHelpButton, "BUSHU_LIST"}}) {
        gtk_button_clicked(GTK_BUTTON(button));
        ASSERT_NE(cur_hp, nullptr);
        EXPECT_EQ(cur_hp->key, key);
        EXPECT_TRUE(gtk_widget_get_visible(hwp->help_window));
    }
    gtk_widget_hide(hwp->help_window);
}

TEST_F(WindowsGui, NoCandidatesIsSaidOnlyAfterAnEmptyLookup) {
    kuvtest::TempRoot root; // where no server listens
    // Nothing was said at start-up.
    EXPECT_FALSE(gtk_widget_get_visible(err_dialog));
    // Both fields empty: no request, an empty viewer and the message, with
    // the input grabbed by the dialog.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 0);
    search(searchButton);
    ASSERT_TRUE(gtk_widget_get_visible(err_dialog));
    EXPECT_EQ(label_of(err_dialog, "err_label"), "候補はありません");
    EXPECT_EQ(gtk_grab_get_current(), err_dialog);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mainviewer->indicator)),
                 "             0/0");
    GtkWidget *same = err_dialog;
    dismiss(err_dialog);
    EXPECT_FALSE(gtk_widget_get_visible(err_dialog));
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
    EXPECT_EQ(err_dialog, same);

    // No server: the request fails, its error is shown and nothing after it.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 8);
    search(searchButton);
    ASSERT_TRUE(gtk_widget_get_visible(err_dialog));
    EXPECT_EQ(label_of(err_dialog, "err_label"),
              euc_to_utf8_lossy(kuv_perror()));
    dismiss(err_dialog);

    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 0);
    search(searchButton);
    EXPECT_EQ(label_of(err_dialog, "err_label"), "候補はありません");
}

TEST_F(WindowsGui, NearCountCheckAlsoFillsTheCountsOnEitherSide) {
    kuvtest::TempRoot root;
    bushutest::KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    kotod_name = nullptr;
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    auto rows = [] {
        std::vector<int> out;
        for (int i = 1; i <= 34; ++i) {
            if (mainviewer->model.table.counts[i] > 0) {
                out.push_back(i);
            }
        }
        return out;
    };
    gtk_kuventry_set_text(GTK_KUVENTRY(bushuEntry),
                          utf8_to_euc("サンズイ")->c_str());
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 8);
    // Off at start: the count as the user gave it.
    EXPECT_FALSE(
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(nearCountCheck)));
    search(searchButton);
    EXPECT_EQ(rows(), std::vector<int>{8});
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(nearCountCheck), TRUE);
    search(searchButton);
    EXPECT_EQ(rows(), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(kotod.readings().back(), "水09");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(nearCountCheck), FALSE);
    search(searchButton);
    EXPECT_EQ(rows(), std::vector<int>{8});
    EXPECT_FALSE(gtk_widget_get_visible(err_dialog));
}

// Runs the main loop until cond holds (at most 10 s).
bool loop_until(const std::function<bool()> &cond) {
    gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!cond() && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return cond();
}

bool searches_open() {
    return gtk_widget_is_sensitive(searchButton) &&
           gtk_widget_is_sensitive(ichiranButton) &&
           gtk_widget_is_sensitive(bsSearchButton);
}

// Behind a server that answers late the window goes on; a search that is
// abandoned (the window answered orbim and hid) asks nothing more, and its
// result never reaches the viewer.
TEST_F(WindowsGui, ASlowServerLeavesTheWindowAlive) {
    kuvtest::TempRoot root;
    bushutest::KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    bushutest::SlowRelay relay;
    static std::string name;
    name = relay.server_name();
    kotod_name = name.c_str();
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    gtk_kuventry_set_text(GTK_KUVENTRY(bushuEntry),
                          utf8_to_euc("さんずい")->c_str());
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 8);
    GdkWindow *main_window = gtk_widget_get_window(toplevel);
    int ticks = 0;
    guint timer = g_timeout_add(
        20,
        [](gpointer n) -> gboolean {
            ++*static_cast<int *>(n);
            return G_SOURCE_CONTINUE;
        },
        &ticks);

    relay.delay_replies(2, 500);
    // Pressed with the keyboard focus on it, as a click gives it.
    gtk_widget_grab_focus(searchButton);
    gtk_button_clicked(GTK_BUTTON(searchButton));
    EXPECT_TRUE(lookup_running());
    EXPECT_FALSE(gtk_widget_is_sensitive(searchButton));
    EXPECT_FALSE(gtk_widget_is_sensitive(ichiranButton));
    EXPECT_FALSE(gtk_widget_is_sensitive(bsSearchButton));
    EXPECT_NE(gdk_window_get_cursor(main_window), nullptr);
    ASSERT_TRUE(loop_until([] { return !lookup_running(); }));
    // The main loop ran all along: about fifty ticks in a second.
    EXPECT_GT(ticks, 20);
    EXPECT_TRUE(searches_open());
    EXPECT_EQ(gdk_window_get_cursor(main_window), nullptr);
    // The button that lost the focus to its insensitive time has it back.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(toplevel)), searchButton);
    const int eight = mainviewer->model.table.counts[8];
    EXPECT_GT(eight, 0);
    EXPECT_FALSE(gtk_widget_get_visible(err_dialog));

    // Every count this time; the window is answered while the first reply
    // is held back.
    const size_t asked = kotod.readings().size();
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(soukakuEntry), 0);
    relay.delay_replies(1, 500);
    gtk_button_clicked(GTK_BUTTON(searchButton));
    ASSERT_TRUE(loop_until([&] { return relay.holding(); }));
    popdown_widgets();
    EXPECT_FALSE(lookup_running());
    EXPECT_TRUE(searches_open());
    EXPECT_EQ(gdk_window_get_cursor(main_window), nullptr);
    wait_for_lookups();
    EXPECT_EQ(kotod.readings().size(), asked + 1);
    EXPECT_EQ(mainviewer->model.table.counts[8], eight);
    EXPECT_EQ(mainviewer->model.table.nonempty, 1);
    // The connection is in step for the next search.
    search(searchButton);
    EXPECT_EQ(kotod.readings().size(), asked + 1 + 35);
    EXPECT_GT(mainviewer->model.table.nonempty, 1);
    EXPECT_FALSE(gtk_widget_get_visible(err_dialog));
    g_source_remove(timer);
    gtk_widget_show(toplevel);
}

TEST_F(WindowsGui, TheCanvasChoosesByClickAndByKeys) {
    gtk_kuventry_set_text(GTK_KUVENTRY(resultEntry), "");
    fill("河泳油");
    pump();
    ViewerModel &m = mainviewer->model;
    ASSERT_EQ(m.line_count(), 1);
    auto button = [&](GdkEventType type, double x, double y) {
        GdkEvent *ev = gdk_event_new(type);
        ev->button.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainviewer->canvas)));
        ev->button.x = x;
        ev->button.y = y;
        ev->button.button = 1;
        gtk_widget_event(mainviewer->canvas, ev);
        gdk_event_free(ev);
    };
    auto centre = [&](int index) {
        CellRect r = m.cell_rect(index, 0);
        return std::pair<double, double>(r.x + r.width / 2.0,
                                         m.metrics.top_margin + 2);
    };
    auto [x2, y2] = centre(2);
    button(GDK_BUTTON_PRESS, x2, y2);
    button(GDK_BUTTON_RELEASE, x2, y2);
    EXPECT_EQ(result_text(), "油");
    EXPECT_EQ(m.pos, 2);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mainviewer->indicator)),
                 "  3/  3");

    // Down on a candidate, up between two: the cursor goes to the first,
    // nothing is chosen.
    auto [x1, y1] = centre(1);
    button(GDK_BUTTON_PRESS, x1, y1);
    button(GDK_BUTTON_RELEASE, x1 + m.metrics.w / 2.0 + 2, y1);
    EXPECT_EQ(m.pos, 1);
    EXPECT_EQ(result_text(), "油");

    auto key = [&](guint keyval, GdkModifierType state) {
        GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainviewer->canvas)));
        ev->key.keyval = keyval;
        ev->key.state = state;
        gboolean handled = gtk_widget_event(mainviewer->canvas, ev);
        gdk_event_free(ev);
        return handled;
    };
    EXPECT_TRUE(key(GDK_KEY_Left, GdkModifierType(0)));
    EXPECT_TRUE(key(GDK_KEY_Return, GdkModifierType(0)));
    EXPECT_EQ(result_text(), "油河");
    EXPECT_TRUE(key(GDK_KEY_e, GDK_CONTROL_MASK));
    EXPECT_EQ(m.pos, 2);
    // The window's accelerators get theirs.
    EXPECT_FALSE(key(GDK_KEY_l, GDK_MOD1_MASK));
    EXPECT_FALSE(key(GDK_KEY_Tab, GdkModifierType(0)));
}

TEST_F(WindowsGui, ChoosingARadicalFillsTheNameAndClosesTheList) {
    gtk_kuventry_set_text(GTK_KUVENTRY(bushuEntry), "");
    bs_shown = 1; // probed before
    gtk_button_clicked(GTK_BUTTON(ichiranButton));
    ASSERT_TRUE(gtk_widget_get_visible(bsShell));
    EXPECT_FALSE(gtk_widget_is_sensitive(toplevel));
    std::string water = *utf8_to_euc("水");
    cb_bushu_selected(bsviewer, nullptr); // a click beside every radical
    EXPECT_TRUE(gtk_widget_get_visible(bsShell));
    cb_bushu_selected(bsviewer, water.c_str());
    EXPECT_STREQ(gtk_kuventry_get_text(GTK_KUVENTRY(bushuEntry)),
                 water.c_str());
    EXPECT_FALSE(gtk_widget_get_visible(bsShell));
    EXPECT_TRUE(gtk_widget_is_sensitive(toplevel));
}

// The line under the viewer: kanjidic's readings, meanings, stroke count
// and grade of the candidate under the cursor, wherever keys or the mouse
// put it, and the viewer's accessible description; empty without a
// candidate and without the file.
TEST_F(WindowsGui, TheInformationLineFollowsTheCursor) {
    auto line = [] {
        return std::string(gtk_label_get_text(GTK_LABEL(kouhoInfoLabel)));
    };
    auto description = [] {
        const char *d = atk_object_get_description(
            gtk_widget_get_accessible(mainviewer->canvas));
        return std::string(d != nullptr ? d : "");
    };
    forget_kanji_info();
    fill("河海");
    EXPECT_EQ(line(), "カ　かわ　river　8画　小5");
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainviewer->canvas)));
    ev->key.keyval = GDK_KEY_Right;
    gtk_widget_event(mainviewer->canvas, ev);
    gdk_event_free(ev);
    EXPECT_EQ(line(), "カイ　うみ　sea, ocean　9画　小2");
    EXPECT_EQ(description(), line());
    // A click on 河.
    const ViewerModel &m = mainviewer->model;
    CellRect r = m.cell_rect(0, 0);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent *b = gdk_event_new(type);
        b->button.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainviewer->canvas)));
        b->button.x = r.x + r.width / 2.0;
        b->button.y = r.y + r.height / 2.0;
        b->button.button = 1;
        gtk_widget_event(mainviewer->canvas, b);
        gdk_event_free(b);
    }
    EXPECT_EQ(line(), "カ　かわ　river　8画　小5");
    EXPECT_EQ(description(), line());

    mainviewer->model.table.clear();
    refresh_buf(mainviewer);
    set_pos(mainviewer, 0);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(description(), "");

    const char *saved = kanjidic_path;
    kanjidic_path = "/nonexistent/kanjidic";
    forget_kanji_info();
    fill("河海");
    EXPECT_EQ(line(), "");
    EXPECT_EQ(description(), "");
    kanjidic_path = saved;
    forget_kanji_info();
}

} // namespace
