/*
 * Runs the online help window in process: help files are written in EUC to a temporary library
 * tree, loaded, and opened at the topic of a key. The tests then read the widgets through the
 * global hwp, and the current topic's row from sel_row, which the single layout and the one with a
 * contents list share. A load has to succeed before an open can show a topic. Error windows run a
 * nested loop inside the call under test, so whatever answers them is set up before that call.
 */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/gtk/help_view.h"
#include "common/gtk/modal.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::gtk;

namespace {

using kuvgui::descendants;
using kuvgui::drain;
using kuvgui::toplevel_titled;

constexpr const char *error_title = "onlinehelp error message";

// After the identification line, %% gives the title, # starts a topic with its key, % gives the
// topic's label, and the lines up to the next # are its body. The three topics take rows 0 to 2.
const std::string sample = "Kuv7 helpfile\n%%Kuv7 オンラインヘルプ\n"
                           "#ONE\n%一つ目\n一つ目の本文\n"
                           "#TWO\n%二つ目\n二つ目の本文\n"
                           "#THREE\n%三つ目\n三つ目の本文\n";

class HelpViewTest : public ::testing::Test {
protected:
    void install(const char *name, const std::string &utf8) {
        // The text has to be convertible to EUC, as the optional result is used directly.
        kuvtest::write_file(root_ / (std::string(KUV_LIBDIR) + "/man/" + name),
                            *utf8_to_euc(utf8));
    }
    void load_sample() {
        install("t.hlp", sample);
        ASSERT_EQ(help_file_load("t.hlp"), 0);
    }
    void TearDown() override {
        // The window lives on in global state after a test, so it is hidden here and the next test
        // starts without it on screen.
        if (hwp && hwp->help_window != nullptr) {
            gtk_widget_hide(hwp->help_window);
        }
        drain();
    }

    static std::string shown_text() {
        GtkTextBuffer *b =
            gtk_text_view_get_buffer(GTK_TEXT_VIEW(hwp->help_text));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        gchar *t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        std::string r = t;
        g_free(t);
        return r;
    }
    static std::string shown_label() {
        return gtk_entry_get_text(GTK_ENTRY(hwp->topic_entry));
    }
    // Needs the contents layout, since topic_list is null in the single one. The list is flat, so
    // the first index of the path is the row; -1 means that nothing is selected.
    static int selected_row() {
        GtkTreeModel *m = nullptr;
        GtkTreeIter it;
        GtkTreeSelection *s =
            gtk_tree_view_get_selection(GTK_TREE_VIEW(hwp->topic_list));
        if (!gtk_tree_selection_get_selected(s, &m, &it)) {
            return -1;
        }
        GtkTreePath *p = gtk_tree_model_get_path(m, &it);
        int row = gtk_tree_path_get_indices(p)[0];
        gtk_tree_path_free(p);
        return row;
    }
    // Sends the event to w itself and not through the toplevel, so w gets the key whether or not
    // it has the focus, but it must be realized. There is no release, and keycode and modifier
    // state stay 0.
    static void press(GtkWidget *w, guint keyval) {
        GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
        ev->key.send_event = TRUE;
        ev->key.keyval = keyval;
        gdk_event_set_device(
            ev, gdk_seat_get_keyboard(
                    gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(w, ev);
        gdk_event_free(ev);
        drain();
    }
    // The toggle's handler switches the layout, which creates or drops topic_list, so pointers to
    // the old list must not be kept across this call. If the toggle already has the wanted state,
    // GTK emits no signal and only the drain remains.
    static void show_contents(bool on) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hwp->contents_toggle),
                                     on);
        drain();
    }

    kuvtest::TempRoot root_;
};

TEST_F(HelpViewTest, LoadFailuresAreToldOrQuiet) {
    struct Case {
        const char *what;
        const char *content; // nullptr: no file
        const char *message; // nullptr: none
    } cases[] = {
        {"missing file", nullptr, "ヘルプファイルが見つかりません\n"},
        {"trailing blank on the identification",
         "Kuv7 helpfile \n%%T\n#K\n%L\nb\n", "ヘルプファイルが異常です\n"},
        {"a label where a key belongs", "Kuv7 helpfile\n%%T\n%L\n", nullptr},
    };
    for (const Case &c : cases) {
        load_sample(); // a good load first: a failed one must clear it
        if (c.content != nullptr) {
            install("bad.hlp", c.content);
        }
        // Set up before the load, because the error window opens inside help_file_load, which
        // returns only when the window has ended.
        kuvgui::Answers errors(error_title, "ＯＫ");
        EXPECT_EQ(help_file_load(c.content ? "bad.hlp" : "absent.hlp"), -1)
            << c.what;
        drain();
        std::vector<std::string> expected;
        if (c.message != nullptr) {
            expected.push_back(c.message);
        }
        // Comparing the whole list also catches a window too many, which is what counts in the
        // third case, where the load fails without a message.
        EXPECT_EQ(errors.texts, expected) << c.what;
        if (c.content != nullptr) {
            // Without help every open does nothing, and says nothing.
            EXPECT_EQ(kuv_onlinehelp_open("ONE"), -1) << c.what;
            drain();
            EXPECT_EQ(errors.texts, expected) << c.what;
        }
    }
}

// A FIFO or a file over 16 MiB in place of the help file is a missing help
// file, said at once. A load that waits on the FIFO is let go after 5 s by
// opening its other end, and fails.
TEST_F(HelpViewTest, AFifoOrAHugeFileIsAMissingHelpFile) {
    for (kuvtest::OddFile kind :
         {kuvtest::OddFile::fifo, kuvtest::OddFile::huge}) {
        const char *what = kuvtest::odd_file_name(kind);
        std::string name = kuvtest::case_name(what) + ".hlp";
        std::string path = root_ / (std::string(KUV_LIBDIR) + "/man/" + name);
        kuvtest::make_odd_file(path, kind, *utf8_to_euc(sample));
        std::atomic<bool> done{false}, let_go{false};
        std::thread guard([&] {
            // 500 rounds of 10 ms make the 5 s, and done ends the wait early.
            for (int i = 0; i < 500 && !done; ++i) {
                usleep(10000);
            }
            // Opening a FIFO for writing with O_NONBLOCK succeeds only while a reader has it open,
            // so this cannot block the guard itself. Closing it again gives the reader an end of
            // file and the load can return. The huge file opens in any case, so there let_go means
            // that the load took longer than 5 s.
            int fd = done ? -1 : open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                let_go = true;
                close(fd);
            }
        });
        kuvgui::Answers errors(error_title, "ＯＫ");
        EXPECT_EQ(help_file_load(name.c_str()), -1) << what;
        // Has to come before the join, or the guard would sit out its full 5 s and then set let_go
        // on the huge file.
        done = true;
        guard.join();
        drain();
        EXPECT_FALSE(let_go) << what;
        EXPECT_EQ(errors.texts,
                  std::vector<std::string>{"ヘルプファイルが見つかりません\n"})
            << what;
    }
}

TEST_F(HelpViewTest, OpensAtTheTopicOfItsKey) {
    load_sample();
    ASSERT_EQ(kuv_onlinehelp_open("TWO"), 0);
    drain();
    GtkWidget *w = toplevel_titled("OnLine Help");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, hwp->help_window);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(hwp->title_label)),
                 "Kuv7 オンラインヘルプ");
    EXPECT_EQ(shown_label(), "二つ目");
    EXPECT_EQ(shown_text(), "二つ目の本文\n");
    EXPECT_EQ(sel_row, 1);
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(hwp->topic_entry)));
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(hwp->help_text)));

    kuvgui::Answers errors(error_title, "ＯＫ");
    EXPECT_EQ(kuv_onlinehelp_open("NONE"), -1);
    drain();
    EXPECT_EQ(errors.texts, std::vector<std::string>{
                                "オンラインヘルプ情報が見つかりません\n"});
    // The row was 1 after "TWO"; an unknown key sets it back to 0 although the open fails.
    EXPECT_EQ(sel_row, 0);
}

TEST_F(HelpViewTest, TheContentsListFollowsTheTopicAndTheArrowKeys) {
    load_sample();
    ASSERT_EQ(kuv_onlinehelp_open("TWO"), 0);
    show_contents(true);
    ASSERT_NE(hwp->topic_list, nullptr);
    EXPECT_EQ(
        gtk_tree_model_iter_n_children(
            gtk_tree_view_get_model(GTK_TREE_VIEW(hwp->topic_list)), nullptr),
        3);
    // The list is created only now, after the topic was opened, so it has to take its selection
    // from the current row.
    EXPECT_EQ(selected_row(), 1);
    EXPECT_EQ(shown_text(), "二つ目の本文\n");

    // With the list on show, an open by key must move the selection as well as the text.
    ASSERT_EQ(kuv_onlinehelp_open("THREE"), 0);
    drain();
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(shown_label(), "三つ目");

    press(hwp->topic_list, GDK_KEY_Down); // already the last row
    EXPECT_EQ(selected_row(), 2);
    press(hwp->topic_list, GDK_KEY_Up);
    EXPECT_EQ(selected_row(), 1);
    EXPECT_EQ(sel_row, 1);
    EXPECT_EQ(shown_text(), "二つ目の本文\n");
    // From row 1 the first press reaches row 0, and the second has to stay there.
    press(hwp->topic_list, GDK_KEY_Up);
    press(hwp->topic_list, GDK_KEY_Up); // not above the first
    EXPECT_EQ(selected_row(), 0);
    press(hwp->topic_list, GDK_KEY_Right);
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(shown_label(), "一つ目");
    // A letter starts no search that would move or drop the selection.
    gtk_widget_grab_focus(hwp->topic_list);
    // The focus grab above is needed for the check to mean anything, as GtkTreeView starts its
    // typed search only while it has the focus.
    press(hwp->topic_list, GDK_KEY_t);
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(shown_label(), "一つ目");

    show_contents(false);
    EXPECT_EQ(hwp->topic_list, nullptr);
    // The text must carry over to the single layout, still showing the topic last chosen in the
    // list.
    EXPECT_EQ(shown_text(), "一つ目の本文\n");
    ASSERT_EQ(kuv_onlinehelp_open("THREE"), 0);
    EXPECT_EQ(shown_text(), "三つ目の本文\n");
}

// The contents layout is built after the single one, when the list has no
// size yet: the chosen row must still be in view once the window is laid out.
TEST_F(HelpViewTest, TheContentsListShowsTheChosenRow) {
    std::string many = "Kuv7 helpfile\n%%T\n";
    for (int i = 0; i < 40; ++i) {
        many += "#K" + std::to_string(i) + "\n%見出し" + std::to_string(i) +
                "\n本文\n";
    }
    install("many.hlp", many);
    ASSERT_EQ(help_file_load("many.hlp"), 0);
    // Row 1 lies near the top and needs no scrolling, while row 30 of the 40 is beyond the first
    // view and has to be scrolled to.
    for (const char *key : {"K1", "K30"}) {
        // The first open makes sure that the window and its toggle exist, as show_contents uses
        // them. Switching the list off then drops the one left by the previous key, so it is built
        // anew below.
        ASSERT_EQ(kuv_onlinehelp_open(key), 0);
        show_contents(false);
        ASSERT_EQ(kuv_onlinehelp_open(key), 0);
        drain();
        show_contents(true);
        GtkTreeView *tv = GTK_TREE_VIEW(hwp->topic_list);
        GdkRectangle seen, cell;
        int top = 0;
        // The visible area is in tree coordinates and the cell in those of the bin window, so the
        // cell's top is converted before the two are compared. With a view 200 high, a row 20 high
        // at 600 counts as visible while the view starts between 420 and 600. The minimum height
        // keeps a list that is not laid out yet from passing.
        auto in_view = [&] {
            gtk_tree_view_get_visible_rect(tv, &seen);
            GtkTreePath *path = gtk_tree_path_new_from_indices(sel_row, -1);
            gtk_tree_view_get_background_area(tv, path, nullptr, &cell);
            gtk_tree_path_free(path);
            gtk_tree_view_convert_bin_window_to_tree_coords(tv, 0, cell.y,
                                                            nullptr, &top);
            return seen.height >= 200 && top >= seen.y &&
                   top + cell.height <= seen.y + seen.height;
        };
        // Until the window is laid out at its new size and the list has
        // done the scroll it defers to its row validation.
        const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        // The iteration does not block, so the deadline is checked even when no event comes. On a
        // timeout the last positions stay in seen, cell and top, and the checks below report them.
        while (!in_view() && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
        }
        EXPECT_GE(top, seen.y) << key;
        EXPECT_LE(top + cell.height, seen.y + seen.height) << key;
    }
}

TEST_F(HelpViewTest, ClosingHidesAndReopeningKeepsWindowAndLayout) {
    load_sample();
    ASSERT_EQ(kuv_onlinehelp_open("ONE"), 0);
    show_contents(true);
    GtkWidget *window = hwp->help_window;
    // Sets the local pointer to null if the window is destroyed, so the test can tell hiding from
    // destroying without touching a freed widget.
    g_object_add_weak_pointer(G_OBJECT(window),
                              reinterpret_cast<gpointer *>(&window));

    gtk_window_close(GTK_WINDOW(window)); // as the window manager does
    // gtk_window_close only queues the delete event; it is delivered while the loop runs here.
    drain();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(window));

    ASSERT_EQ(kuv_onlinehelp_open("THREE"), 0);
    drain();
    EXPECT_EQ(hwp->help_window, window);
    EXPECT_TRUE(gtk_widget_get_visible(window));
    // The contents layout was chosen before the close and must still be active, with the list
    // following the newly opened topic.
    EXPECT_TRUE(
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hwp->contents_toggle)));
    EXPECT_EQ(selected_row(), 2);

    gtk_button_clicked(GTK_BUTTON(hwp->close_button));
    drain();
    EXPECT_FALSE(gtk_widget_get_visible(window));
    ASSERT_EQ(kuv_onlinehelp_open("ONE"), 0);
    EXPECT_EQ(hwp->help_window, window);
    // The window outlives this function, and GTK would later write null to the address of a local
    // variable that is gone.
    g_object_remove_weak_pointer(G_OBJECT(window),
                                 reinterpret_cast<gpointer *>(&window));
}

TEST_F(HelpViewTest, TheTopicEntryPassesTheFocusOn) {
    load_sample();
    ASSERT_EQ(kuv_onlinehelp_open("ONE"), 0);
    drain();
    GtkWindow *window = GTK_WINDOW(hwp->help_window);
    // Hands the entry a focus-in event directly, so the result does not depend on the window
    // system giving the window the focus.
    auto focus_entry = [] {
        GdkEvent *ev = gdk_event_new(GDK_FOCUS_CHANGE);
        ev->focus_change.in = TRUE;
        gtk_widget_send_focus_change(hwp->topic_entry, ev);
        gdk_event_free(ev);
        drain();
    };
    focus_entry();
    // Where the focus goes depends on the layout: to the help text in the single one, and to the
    // list once the contents are shown.
    EXPECT_EQ(gtk_window_get_focus(window), hwp->help_text);
    show_contents(true);
    focus_entry();
    EXPECT_EQ(gtk_window_get_focus(window), hwp->topic_list);
}

TEST_F(HelpViewTest, ErrorWindowClosedByTheWindowManagerActsAsOk) {
    install("t.hlp", "Kuv7 helpfile \n");
    // Registered before the load, which stays in the error window's loop until this callback
    // closes the window.
    kuvgui::when_shown(error_title, [](GtkWidget *w) {
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(w)));
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(w)));
        gtk_window_close(GTK_WINDOW(w));
    });
    EXPECT_EQ(help_file_load("t.hlp"), -1); // returns: the window ended
    drain();
    EXPECT_EQ(toplevel_titled(error_title), nullptr);
}

TEST_F(HelpViewTest, ErrorWindowRunsOnTheProgramsStackOfNestedLoops) {
    // What ends the innermost modal loop (a window-manager close of the
    // utility's) ends the error window's too, grab and all.
    kuvgui::when_shown(error_title, [](GtkWidget *w) {
        // The error window must hold the grab while it is up, which keeps input from the program's
        // other windows.
        EXPECT_EQ(gtk_grab_get_current(), w);
        // Called from inside the very loop it ends. No button is pressed, so the window and its
        // grab have to be cleaned up on the way out of the loop.
        kuv::gtk::quit_innermost_loop();
    });
    EXPECT_EQ(help_file_load("absent.hlp"), -1);
    drain();
    EXPECT_EQ(toplevel_titled(error_title), nullptr);
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

} // namespace
