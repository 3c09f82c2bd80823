// The handwriting pad in-process on an X server of the test's own, so that
// the pointer it moves is nobody else's: a kanji drawn with the pointer and
// picked with a click lands in 結果; the keys, 一画戻す and 消去; the pad
// hiding with the tool; the button without the model.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "bushu/core/recogniser.h"
#include "bushu/gui/tegaki_pad.h"
#include "bushu/gui/windows.h"
#include "common/base/euc_utf8.h"
#include "common/gtk/gtkkuventry.h"
#include "tests/bushu/core/stroke_fixture.h"
#include "tests/common/gtk/entry_support.h"
#include "tests/support/kuvtest.h"
#include "tests/support/xuser.h"

using namespace kuv;
using namespace kuv::bushu;
using entrytest::drain;
using entrytest::press;
using entrytest::wait_for;

namespace {

std::string result_text() {
    return euc_to_utf8_lossy(gtk_kuventry_get_text(GTK_KUVENTRY(resultEntry)));
}

std::vector<Stroke> fixture(const char *name) {
    return bushutest::read_strokes(kuvtest::source_dir() +
                                   "/tests/bushu/core/strokes/" + name +
                                   ".strokes");
}

// A fixture's point on the pad's square as it is now.
StrokePoint on_pad(StrokePoint p) {
    int side = std::min(gtk_widget_get_allocated_width(tegakiCanvas),
                        gtk_widget_get_allocated_height(tegakiCanvas));
    return {p.x * side / bushutest::kFixturePad,
            p.y * side / bushutest::kFixturePad};
}

std::vector<std::string> candidates_utf8() {
    std::vector<std::string> out;
    for (const std::string &euc : tegaki_candidates()) {
        out.push_back(euc_to_utf8_lossy(euc));
    }
    return out;
}

class TegakiGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init(nullptr, nullptr);
        create_toplevel();
        create_windows();
        gtk_widget_show(toplevel);
        drain();
    }
    void SetUp() override {
        ASSERT_TRUE(gtk_widget_is_sensitive(tegakiButton))
            << "install " << kHandwritingPackage;
        gtk_kuventry_set_text(GTK_KUVENTRY(resultEntry), "");
        gtk_button_clicked(GTK_BUTTON(tegakiButton));
        ASSERT_TRUE(
            wait_for([] { return gtk_widget_get_mapped(tegakiShell); }));
        drain();
    }
    void TearDown() override { popdown_tegaki(); }

    // Draws a fixture's strokes as synthetic finished strokes.
    static void draw(const char *name) {
        for (Stroke s : fixture(name)) {
            for (StrokePoint &p : s) {
                p = on_pad(p);
            }
            tegaki_add_stroke(s);
        }
    }
};

// Through the X server: the pointer goes down, along and up for each
// stroke of 十, and a click on its candidate puts it in 結果.
TEST_F(TegakiGui, AKanjiDrawnWithThePointerIsPickedByAClick) {
    Window pad = gdk_x11_window_get_xid(gtk_widget_get_window(tegakiShell));
    int ox = 0, oy = 0;
    gtk_widget_translate_coordinates(tegakiCanvas, tegakiShell, 0, 0, &ox, &oy);
    auto move = [&](int x, int y) {
        return kuvtest::xdo({"mousemove", "--sync", "--window",
                             std::to_string(pad), std::to_string(x),
                             std::to_string(y)});
    };
    size_t n = 0;
    for (const Stroke &s : fixture("juu")) {
        for (size_t i = 0; i < s.size(); ++i) {
            StrokePoint p = on_pad(s[i]);
            ASSERT_TRUE(move(ox + p.x, oy + p.y)) << "xdotool";
            if (i == 0) {
                ASSERT_TRUE(kuvtest::xdo({"mousedown", "1"}));
            }
            drain();
        }
        ASSERT_TRUE(kuvtest::xdo({"mouseup", "1"}));
        ++n;
        ASSERT_TRUE(wait_for([&] { return tegaki_strokes().size() == n; }));
        // Every motion was a point of the stroke.
        EXPECT_GE(tegaki_strokes().back().size(), s.size() - 1);
    }
    std::vector<std::string> got = candidates_utf8();
    auto at = std::find(got.begin(), got.end(), "十");
    ASSERT_NE(at, got.end());
    int i = static_cast<int>(at - got.begin());
    EXPECT_LT(i, 3);
    GtkWidget *b = tegakiCandidates[i];
    int bx = 0, by = 0;
    gtk_widget_translate_coordinates(
        b, tegakiShell, gtk_widget_get_allocated_width(b) / 2,
        gtk_widget_get_allocated_height(b) / 2, &bx, &by);
    ASSERT_TRUE(move(bx, by));
    ASSERT_TRUE(kuvtest::xdo({"click", "1"}));
    ASSERT_TRUE(wait_for([] { return result_text() == "十"; }))
        << result_text();
    // The pad is ready for the next kanji.
    EXPECT_TRUE(tegaki_strokes().empty());
    EXPECT_TRUE(tegaki_candidates().empty());
    EXPECT_FALSE(gtk_widget_get_visible(tegakiCandidates[0]));
}

// Candidates after every stroke; 一画戻す takes the last one back, 消去
// all; the arrow keys lead from the square to the candidates and Return
// picks one, which is appended.
TEST_F(TegakiGui, StrokesUndoClearAndTheKeys) {
    EXPECT_FALSE(gtk_widget_is_sensitive(tegakiUndoButton));
    draw("ki");
    std::vector<std::string> got = candidates_utf8();
    ASSERT_EQ(got.size(), static_cast<size_t>(kPadCandidates));
    EXPECT_EQ(got[0], "木");
    for (int i = 0; i < kPadCandidates; ++i) {
        GtkWidget *b = tegakiCandidates[i];
        EXPECT_TRUE(gtk_widget_get_visible(b));
        EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(b)),
                     got[static_cast<size_t>(i)].c_str());
    }
    gtk_button_clicked(GTK_BUTTON(tegakiUndoButton));
    EXPECT_EQ(tegaki_strokes().size(), 3u);
    EXPECT_FALSE(tegaki_candidates().empty());
    gtk_button_clicked(GTK_BUTTON(tegakiClearButton));
    EXPECT_TRUE(tegaki_strokes().empty());
    EXPECT_TRUE(tegaki_candidates().empty());
    EXPECT_FALSE(gtk_widget_get_visible(tegakiCandidates[0]));
    EXPECT_FALSE(gtk_widget_is_sensitive(tegakiClearButton));

    gtk_kuventry_set_text(GTK_KUVENTRY(resultEntry),
                          utf8_to_euc("林")->c_str());
    draw("ki");
    got = candidates_utf8();
    // The window has the keyboard, as a window manager gives it: moving the
    // focus among the candidates needs that.
    ASSERT_TRUE(kuvtest::xdo({"windowfocus", "--sync",
                              std::to_string(gdk_x11_window_get_xid(
                                  gtk_widget_get_window(tegakiShell)))}));
    ASSERT_TRUE(wait_for(
        [] { return gtk_window_has_toplevel_focus(GTK_WINDOW(tegakiShell)); }));
    gtk_widget_grab_focus(tegakiCanvas);
    press(tegakiCanvas, GDK_KEY_Right);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(tegakiShell)),
              tegakiCandidates[0]);
    press(tegakiCandidates[0], GDK_KEY_Right);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(tegakiShell)),
              tegakiCandidates[1]);
    press(tegakiCandidates[1], GDK_KEY_Return);
    drain();
    EXPECT_EQ(result_text(), "林" + got[1]);
    EXPECT_TRUE(tegaki_strokes().empty());
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(tegakiShell)), tegakiCanvas);
}

// The pad hides with the tool, by each of its ways, and comes back empty.
TEST_F(TegakiGui, ThePadHidesWithTheToolAndKeepsNothing) {
    // The tool hides after every answer to orbim (入力, キャンセル, closing
    // the main window): popdown_widgets; and the pad's own 閉じる.
    for (bool tool : {true, false}) {
        draw("kawa");
        ASSERT_FALSE(tegaki_candidates().empty());
        if (tool) {
            popdown_widgets();
        } else {
            gtk_button_clicked(GTK_BUTTON(tegakiCloseButton));
        }
        drain();
        EXPECT_FALSE(gtk_widget_get_visible(tegakiShell));
        EXPECT_TRUE(tegaki_strokes().empty());
        gtk_widget_show(toplevel);
        gtk_button_clicked(GTK_BUTTON(tegakiButton));
        drain();
        EXPECT_TRUE(gtk_widget_get_visible(tegakiShell));
        EXPECT_TRUE(tegaki_candidates().empty());
        EXPECT_FALSE(gtk_widget_get_visible(tegakiCandidates[0]));
    }
    // Beside the main window, not over it, where the screen has room.
    popdown_tegaki();
    gtk_window_move(GTK_WINDOW(toplevel), 0, 0);
    ASSERT_TRUE(wait_for([] {
        int x, y;
        gtk_window_get_position(GTK_WINDOW(toplevel), &x, &y);
        return x == 0;
    }));
    gtk_button_clicked(GTK_BUTTON(tegakiButton));
    drain();
    int mx, my, mw, mh, px, py;
    gtk_window_get_position(GTK_WINDOW(toplevel), &mx, &my);
    gtk_window_get_size(GTK_WINDOW(toplevel), &mw, &mh);
    gtk_window_get_position(GTK_WINDOW(tegakiShell), &px, &py);
    EXPECT_GE(px, mx + mw);
    EXPECT_EQ(py, my);
}

// Without the model file the button says which package is missing and the
// pad cannot be opened; the rest of the tool goes on.
TEST_F(TegakiGui, WithoutTheModelTheButtonNamesThePackage) {
    popdown_tegaki();
    const char *saved = handwriting_model;
    handwriting_model = "/nonexistent/handwriting-ja.model";
    tegaki_button_setup(tegakiButton);
    handwriting_model = saved;
    EXPECT_FALSE(gtk_widget_is_sensitive(tegakiButton));
    gchar *tip = gtk_widget_get_tooltip_text(tegakiButton);
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(std::string(tip).find(kHandwritingPackage), std::string::npos)
        << tip;
    g_free(tip);
    gtk_widget_set_sensitive(tegakiButton, TRUE);
    gtk_widget_set_tooltip_text(tegakiButton, nullptr);
}

} // namespace
