// The conversion, input and display, learning and environment pages in the
// real window: what each change writes on Apply, the two dialogs, the resets.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/gtk/help_view.h"
#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/feprc.h"
#include "envutil/files/henv.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/gakusyu_page.h"
#include "envutil/pages/henkan_page.h"
#include "envutil/pages/kankyo_page.h"
#include "envutil/pages/nyuryoku_page.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/orbim_filter.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::gtk;
using namespace kuv::env;

using kuvgui::button_labelled;
using kuvgui::choose;
using kuvgui::drain;

namespace {

// Holds a comment and an unknown keyword next to real settings, so that the tests can see both
// survive a rewrite. Where a test expects this very text after Apply, the file must not have been
// written at all.
const char *const kUserKuvenvrc =
    "; mine\n"
    "setdic sys/kihon.dic usr/kihon.frq 5 1 0 - - 0\n"
    "giji_number HAN\n"
    "bunsetsugiri_gakusyuu usr/b.gak 0 7 8 9\n"
    "foo bar\n";

// SetUp leaves a window filled from known files with nothing marked as changed. A test then edits
// widgets, looks at save_file_flag to see which files the edit concerns, calls envutil_apply and
// reads the files back. Dialogs are handled through answer(), which has to be called before the
// click that opens the dialog.
class Pages : public kuvgui::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        kuvgui::install_default_settings();
        // Both user files are in place before the window is created and before they are read
        // below.
        kuvtest::write_file(homedir_path + "kuvenvrc", kUserKuvenvrc);
        kuvtest::write_file(homedir_path + "feprc", "setmaxchg 200\n");

        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        // What start-up reads, then the clean state it leaves.
        ASSERT_EQ(x_fi_wr_openfile(r, homedir_path.c_str(), "kuvenvrc"), 0);
        ASSERT_EQ(x_fr_openfile(r, homedir_path.c_str(), "feprc"), 0);
        // The first two files come from the home directory, but orbimrc is read from the installed
        // directory.
        ASSERT_EQ(x_xr_openfile(r, libdir_path.c_str(), "orbimrc"), 0);
        // The mask names the three files just read, so the widgets that show their values are
        // filled.
        show_pages(r, kFillKuvenvrc | kFillFeprc | kFillOrbimrc);
        drain();
        // Filling widgets can itself mark changes, so the flag and the button are cleared last,
        // once the pending events have run.
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
    void show_page(int n) {
        // The tests go to a page in this way before they touch its view; page 0 is the one shown
        // at the start.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), n);
        drain();
    }
    // Searches the whole main window, so it suits captions that occur once. The reset button,
    // which several pages have, is looked up from its page instead.
    GtkWidget *widget(const char *label) {
        GtkWidget *w = button_labelled(main_window(r).window, label);
        EXPECT_NE(w, nullptr) << label;
        return w;
    }
    std::string home(const char *name) {
        std::string p = homedir_path + name;
        // The text "(none)" stands for a missing file, so a failed comparison tells it apart from
        // an empty one.
        return kuvtest::file_exists(p) ? kuvtest::read_file(p) : "(none)";
    }
    bool has_line(const std::string &file, const std::string &line) {
        // A newline is put in front so that the first line can match too, and the newline at the
        // end keeps "yosoku_max_disp 3" from matching "yosoku_max_disp 30". The last line of a
        // file counts only if it ends in a newline.
        return ("\n" + file).find("\n" + line + "\n") != std::string::npos;
    }
    bool apply_sensitive() {
        return gtk_widget_get_sensitive(main_window(r).apply_button);
    }
    // Presses the button of the window titled title once it is shown.
    void answer(const char *title, const char *button,
                std::function<void(GtkWidget *)> before = {}) {
        // Everything is captured by copy, because the handler runs at a later click, when answer()
        // has returned and its parameters are gone.
        kuvgui::when_shown(title, [=, this](GtkWidget *w) {
            EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
            // An empty function tests as false, so a test with nothing to do in the dialog may
            // leave the argument out.
            if (before) {
                before(w);
            }
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, button)));
        });
    }
};

TEST_F(Pages, FullStopWritesFeprcOnly) {
    EXPECT_EQ(
        gtk_notebook_get_current_page(GTK_NOTEBOOK(main_window(r).notebook)),
        0);
    gtk_button_clicked(GTK_BUTTON(widget("句点変換")));
    // The full stop check is on the conversion page, but its setting belongs to feprc; the rest of
    // that page is kept in kuvenvrc.
    EXPECT_EQ(save_file_flag, kSaveFeprc);
    EXPECT_TRUE(apply_sensitive());
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(home("kuvenvrc"), kUserKuvenvrc);
    std::string feprc = home("feprc");
    // The user's file had one space here. Two tabs show that the line was written anew with its
    // old value, not copied.
    EXPECT_TRUE(has_line(feprc, "setmaxchg\t\t200"));
    EXPECT_TRUE(has_line(feprc, "henkan_on_kuten"));
    // A successful Apply leaves nothing to save, so the button goes insensitive again.
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Pages, ConversionComboWritesKuvenvrc) {
    // The combo shows 漢数字, while the file holds the keyword KANSUUJI for it.
    choose(henkan_view(r).slot[kHkGijiNumber], "漢数字");
    gtk_button_clicked(GTK_BUTTON(widget("人名")));
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = home("kuvenvrc");
    EXPECT_TRUE(has_line(out, "giji_number KANSUUJI"));
    EXPECT_TRUE(has_line(out, std::string("unuse_hinsi ") + kHinsiJinmei));
    EXPECT_TRUE(has_line(out, "; mine"));
    EXPECT_TRUE(has_line(out, "foo bar"));
    // Still with the single space of the user's file: a feprc that had been written would have
    // tabs here, as in the test before.
    EXPECT_EQ(home("feprc"), "setmaxchg 200\n");
}

TEST_F(Pages, CandidatePositionWritesOrbimrcOnly) {
    show_page(1);
    choose(nyuryoku_view(r).slot[kNyPosition], "中央");
    EXPECT_EQ(save_file_flag, kSaveOrbimrc);
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_TRUE(has_line(home("orbimrc"), "setposition center"));
    // The layout was not touched, yet it stands in the written file too, next to the changed
    // position.
    EXPECT_TRUE(has_line(home("orbimrc"), "setlayout multi"));
    EXPECT_EQ(home("kuvenvrc"), kUserKuvenvrc);
}

TEST_F(Pages, LearningKeepsTheOtherFields) {
    show_page(2);
    choose(gakusyu_view(r).slot[kGkBunsetsugiri], "一時");
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    ASSERT_EQ(envutil_apply(r), 0);
    // Only the first number changes, from 0 to 2 for 一時. The file name and the values 7 8 9, which
    // the combo does not show, have to be carried through.
    EXPECT_TRUE(has_line(home("kuvenvrc"),
                         "bunsetsugiri_gakusyuu\tusr/b.gak\t2\t7\t8\t9"));
    EXPECT_EQ(home("feprc"), "setmaxchg 200\n");
}

// The host and the check next to it make sense only with a file name in envrc_entry. Typing one
// enables them; emptying it clears and disables them.
TEST_F(Pages, EnvironmentEnablingRuleAndApply) {
    show_page(6);
    KankyoView &k = kankyo_view(r);
    gtk_entry_set_text(GTK_ENTRY(k.envrc_entry), "/etc/kuvenvrc");
    EXPECT_TRUE(gtk_widget_get_sensitive(k.server_entry));
    gtk_entry_set_text(GTK_ENTRY(k.server_entry), "kotohost");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(k.sticky_check), TRUE);
    gtk_entry_set_text(GTK_ENTRY(k.envrc_entry), "");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(k.server_entry)), "");
    EXPECT_FALSE(
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(k.sticky_check)));
    EXPECT_FALSE(gtk_widget_get_sensitive(k.server_entry));
    EXPECT_FALSE(gtk_widget_get_sensitive(k.sticky_check));
    EXPECT_FALSE(gtk_widget_get_sensitive(k.server_label));
    // A new file name enables the fields again, but the host typed earlier does not come back and
    // has to be entered once more.
    gtk_entry_set_text(GTK_ENTRY(k.envrc_entry), "/etc/kuvenvrc");
    EXPECT_TRUE(gtk_widget_get_sensitive(k.sticky_check));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(k.server_entry)), "");
    gtk_entry_set_text(GTK_ENTRY(k.server_entry), "kotohost");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(k.maxhistory_spin), 20);
    choose(k.delete_entry, "かな");
    // The file name, the host, the history count and the way of deleting all belong to feprc, so
    // one flag covers them.
    EXPECT_EQ(save_file_flag, kSaveFeprc);
    ASSERT_EQ(envutil_apply(r), 0);
    std::string feprc = home("feprc");
    // The host comes before the file in the line. As the whole line is compared, it also shows
    // that nothing is added after the path while the check is off.
    EXPECT_TRUE(has_line(feprc, "setconvenv\tkotohost\t/etc/kuvenvrc"));
    EXPECT_TRUE(has_line(feprc, "setmaxhistory\t\t20"));
    EXPECT_TRUE(has_line(feprc, "simple_delete"));
    EXPECT_EQ(home("kuvenvrc"), kUserKuvenvrc);
}

// Makes the same edit twice, first left with Cancel and then confirmed with OK, so that the
// difference in the model and the flags comes from the button alone.
TEST_F(Pages, InputCorrectionDialog) {
    answer("KuvEnvUtil Nyuryoku Hosei", "キャンセル", [](GtkWidget *w) {
        gtk_button_clicked(GTK_BUTTON(button_labelled(w, "子音の超過")));
    });
    gtk_button_clicked(GTK_BUTTON(widget("入力補正設定")));
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    // The check was pressed in the dialog, but the model keeps TRUE: edits reach it only through
    // OK.
    EXPECT_EQ(slot_text(r->henkan->slot[kHkShiinChoka]), "TRUE");
    EXPECT_EQ(save_file_flag, 0);
    // The widget belongs to the dialog, so its pointer in the view has to be cleared when the
    // dialog closes; otherwise a later fill could reach a destroyed widget.
    EXPECT_EQ(henkan_view(r).slot[kHkShiinChoka], nullptr);

    answer("KuvEnvUtil Nyuryoku Hosei", "ＯＫ", [](GtkWidget *w) {
        gtk_button_clicked(GTK_BUTTON(button_labelled(w, "子音の超過")));
    });
    gtk_button_clicked(GTK_BUTTON(widget("入力補正設定")));
    // The dialog opened with the unchanged TRUE, so one press turns it into FALSE, which the
    // cancelled round would have undone if it had stuck.
    EXPECT_EQ(slot_text(r->henkan->slot[kHkShiinChoka]), "FALSE");
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_TRUE(has_line(home("kuvenvrc"), "shiin_choka FALSE"));
}

TEST_F(Pages, DialogTitlePlacementAndHelp) {
    kuvgui::install_help_file("kuvenvutil.hlp");
    ASSERT_EQ(help_file_load("kuvenvutil.hlp"), 0);
    std::vector<std::string> opened;
    gint x = 0, y = 0;
    // The origin of the window including its frame, taken before any dialog opens, as the base for
    // the position check below.
    gdk_window_get_root_origin(gtk_widget_get_window(main_window(r).window), &x,
                               &y);
    // With this global set the dialog titles begin with KuvSysEnv_Client instead of KuvEnvUtil. It
    // is put back to 0 before the last checks, so that later tests see the usual titles.
    system_flg = 1;
    answer("KuvSysEnv_Client Nyuryoku Hosei", "キャンセル",
           [x, y, &opened](GtkWidget *w) {
               gint dx = 0, dy = 0;
               gtk_window_get_position(GTK_WINDOW(w), &dx, &dy);
               // The dialog opens 40 pixels to the right of the main window and 40 below it: with
               // the window at 100, 50 it would be at 140, 90.
               EXPECT_EQ(dx, x + 40);
               EXPECT_EQ(dy, y + 40);
               EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(w)));
               gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ヘルプ")));
               // An empty entry is stored when no topic is shown, so the comparison of the two
               // topics below fails at that place.
               opened.push_back(cur_hp != nullptr ? cur_hp->key : "");
           });
    gtk_button_clicked(GTK_BUTTON(widget("入力補正設定")));
    show_page(1);
    answer("KuvSysEnv_Client Rakuraku Nyuryoku", "キャンセル",
           [&opened](GtkWidget *w) {
               gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ヘルプ")));
               opened.push_back(cur_hp != nullptr ? cur_hp->key : "");
           });
    gtk_button_clicked(GTK_BUTTON(widget("楽々入力設定")));
    system_flg = 0;
    EXPECT_EQ(opened,
              (std::vector<std::string>{"ENVUTIL_HOSEI", "ENVUTIL_RAKURAKU"}));
    // Both dialogs were closed with Cancel, and the views must not keep pointers to them.
    EXPECT_EQ(henkan_view(r).hosei_dialog, nullptr);
    EXPECT_EQ(nyuryoku_view(r).rakuraku_dialog, nullptr);
}

TEST_F(Pages, EasyInputDialog) {
    show_page(1);
    // The model is set directly, before the dialog opens, so the dialog has to start with easy
    // input switched off.
    slot_set(r->nyuryoku->slot[kNyYosokuUse], "FALSE");
    answer("KuvEnvUtil Rakuraku Nyuryoku", "ＯＫ", [this](GtkWidget *w) {
        GtkWidget *use = button_labelled(w, "楽々入力を使用する");
        // The frame is not in the view, so it is reached from the 学習 button, two containers up. It
        // depends on the dialog keeping that nesting.
        GtkWidget *frame = gtk_widget_get_parent(
            gtk_widget_get_parent(button_labelled(w, "学習")));
        EXPECT_FALSE(gtk_widget_get_sensitive(frame));
        gtk_button_clicked(GTK_BUTTON(use));
        EXPECT_TRUE(gtk_widget_get_sensitive(frame));
        // The spin button exists in the view while the dialog is open, so it is set from inside
        // the handler.
        gtk_spin_button_set_value(
            GTK_SPIN_BUTTON(nyuryoku_view(r).slot[kNyMaxDisp]), 3);
    });
    gtk_button_clicked(GTK_BUTTON(widget("楽々入力設定")));
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyYosokuUse]), "TRUE");
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyMaxDisp]), "3");
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_TRUE(has_line(home("kuvenvrc"), "yosoku_max_disp 3"));

    // The second round changes the number to 7 and cancels, so the model has to keep the 3 that OK
    // stored before.
    answer("KuvEnvUtil Rakuraku Nyuryoku", "キャンセル", [this](GtkWidget *) {
        gtk_spin_button_set_value(
            GTK_SPIN_BUTTON(nyuryoku_view(r).slot[kNyMaxDisp]), 7);
    });
    gtk_button_clicked(GTK_BUTTON(widget("楽々入力設定")));
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyMaxDisp]), "3");
}

TEST_F(Pages, AFailedWriteIsReportedAndKeepsTheChanges) {
    // A directory where the file was: the save cannot replace it.
    std::string target = homedir_path + "kuvenvrc";
    unlink(target.c_str());
    // Writing a file below the old name turns kuvenvrc into a directory that is not empty.
    kuvtest::write_file(target + "/keep", "x");
    gtk_button_clicked(GTK_BUTTON(widget("連濁モード")));
    std::string shown;
    std::vector<std::string> labels;
    // Collects the labels twice: joined, to look for the message anywhere in the window, and one
    // by one, to check their order.
    kuvgui::when_shown("Message", [&](GtkWidget *w) {
        for (GtkWidget *d : kuvgui::descendants(w)) {
            if (GTK_IS_LABEL(d)) {
                shown += gtk_label_get_text(GTK_LABEL(d));
                labels.push_back(gtk_label_get_text(GTK_LABEL(d)));
            }
        }
        gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
    });
    EXPECT_EQ(envutil_apply(r), -1);
    EXPECT_NE(shown.find(euc_to_utf8_lossy(envutil_msg(68))),
              std::string::npos);
    // Below the message: the file, the step that failed and why.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], euc_to_utf8_lossy(envutil_msg(68)));
    EXPECT_EQ(labels[1].rfind(target + ": not a regular file: ", 0), 0u)
        << labels[1];
    // The change stays marked and Apply stays sensitive, so the user can try again once the cause
    // is gone.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    EXPECT_TRUE(apply_sensitive());
    EXPECT_EQ(kuvtest::read_file(target + "/keep"), "x");
    std::vector<std::string> names;
    // The home directory is listed to see that the failed save left no extra file beside the two
    // that were there.
    for (const auto &e : std::filesystem::directory_iterator(homedir_path)) {
        names.push_back(e.path().filename());
    }
    EXPECT_EQ(names.size(), 2u); // kuvenvrc and feprc, no temporary file
}

// A record from orbim is shown through the page table: every slot page
// shows its values, Apply is insensitive although the fill marked changes.
// A fill of one file shows only what that file holds: a feprc read moves
// the full-stop check and leaves the user's other edits on the page.
TEST_F(Pages, FillsShowThroughThePageTable) {
    for (int p : {1, 2}) {
        show_page(p);
    }
    // Entries that are not set stay 0. The two set below are those whose combos are checked
    // afterwards.
    std::int32_t v[kHenvCount] = {};
    v[9] = -15; // 漢数字
    v[14] = 2;  // 一時
    set_fikuv_to_widget(r, v, 0, 1, 0, 1, 34, 18);
    // This step fills the pages from the record and then puts the flag and the Apply button back,
    // as the checks below expect.
    envutil_after_orbim_message(r, {true, kFillOrbimRecord, -1});
    EXPECT_EQ(combo_text(henkan_view(r).slot[kHkGijiNumber]), "漢数字");
    EXPECT_EQ(combo_text(gakusyu_view(r).slot[kGkBunsetsugiri]), "一時");
    EXPECT_EQ(combo_text(nyuryoku_view(r).slot[kNyPosition]), "中央");
    EXPECT_TRUE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(henkan_view(r).slot[kHkKuten])));
    EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).apply_button));
    EXPECT_EQ(save_file_flag, 0);

    choose(henkan_view(r).slot[kHkGijiNumber], "漢字");
    save_file_flag = 0;
    // The model is changed behind the widgets, one slot of feprc and one of kuvenvrc. A fill of
    // feprc alone has to bring only the first to the page.
    slot_set(r->henkan->slot[kHkKuten], "FALSE");
    slot_set(r->henkan->slot[kHkGijiNumber], "HAN");
    show_pages(r, kFillFeprc);
    EXPECT_FALSE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(henkan_view(r).slot[kHkKuten])));
    // The combo still shows the user's 漢字 although the model now says HAN, so the kuvenvrc slots
    // were not filled.
    EXPECT_EQ(combo_text(henkan_view(r).slot[kHkGijiNumber]), "漢字");
    // The fill turned the full stop check off, and that marks feprc as any change of the check
    // does.
    EXPECT_EQ(save_file_flag, kSaveFeprc);
}

TEST_F(Pages, ResetsFromTheInstalledDefaults) {
    for (int p : {1, 2, 6}) {
        show_page(p);
    }
    // One setting on each of the four pages is moved away from its default, so that each reset has
    // something to put back.
    choose(henkan_view(r).slot[kHkGijiNumber], "漢字");
    choose(nyuryoku_view(r).slot[kNyLayout], "横");
    choose(gakusyu_view(r).slot[kGkHindo], "基準");
    gtk_entry_set_text(GTK_ENTRY(kankyo_view(r).envrc_entry), "x");
    save_file_flag = 0;
    // The flags name the files whose settings a page shows; a reset has to mark exactly those.
    struct Case {
        int page;
        int flags;
    } cases[] = {{0, kSaveKuvenvrc | kSaveFeprc},
                 {1, kSaveKuvenvrc | kSaveOrbimrc},
                 {2, kSaveKuvenvrc},
                 {6, kSaveFeprc}};
    for (const Case &c : cases) {
        show_page(c.page);
        save_file_flag = 0;
        GtkWidget *page = gtk_notebook_get_nth_page(
            GTK_NOTEBOOK(main_window(r).notebook), c.page);
        // Found from the page and not from the window, since the four pages share this caption.
        gtk_button_clicked(GTK_BUTTON(button_labelled(page, "初期設定に戻す")));
        EXPECT_EQ(save_file_flag, c.flags) << c.page;
    }
    EXPECT_EQ(slot_text(r->henkan->slot[kHkGijiNumber]), "HAN");
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyLayout]), "multi");
    EXPECT_EQ(slot_text(r->gakusyu->slot[kGkHindo]), "HIGH");
    EXPECT_EQ(r->kankyo->envrc, "@HOME/.Kuv7/kuvenvrc");
    // The user's feprc said 200, so 100 can come only from the installed default.
    EXPECT_EQ(r->kankyo->maxchg, "100");
    // The entry shows the path as the file spells it, with @HOME left as it is.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(kankyo_view(r).envrc_entry)),
                 "@HOME/.Kuv7/kuvenvrc");
}

// Each page's reset takes only that page's settings from the installed
// defaults: after it and Apply, every line of any other setting is as it was.
TEST_F(Pages, EachResetChangesOnlyItsOwnPage) {
    // Converted to EUC because the file is kept in that encoding and the unuse_hinsi line holds
    // kanji. Most values differ from the defaults, so that a reset reaching too far shows.
    const std::string envrc =
        utf8_to_euc("; mine\n"
                    "setdic sys/kihon.dic usr/kihon.frq 5 1 0 - - 0\n"
                    "setdic usr/mine.dic - 9 0 0 - - 0\n"
                    "setfuzokugo\t\tmine.fzk\n"
                    "no_create\n"
                    "giji_number ZEN\n"
                    "unuse_hinsi 人名\n"
                    "kutouten FALSE\n"
                    "yosoku_max_disp 3\n"
                    "hindo_kakuritu LOW\n"
                    "bunsetsugiri_gakusyuu usr/b.gak 2 7 8 9\n"
                    "foo bar\n")
            .value();
    const std::string feprc = "setconvenv host /e/kuvenvrc\n"
                              "setmaxchg 200\nsimple_delete\nhenkan_on_kuten\n";
    const std::string orbimrc = "setposition center\nsetlayout vert\n";
    using Words = std::vector<std::string>;
    struct Case {
        int page;
        Words own; // the keywords of the settings the page shows
    } cases[] = {
        {0,
         {"giji_number", "giji_eisuu", "giji_kigou", "okuri_kijun",
          "settou_kouho", "fukugou_yuusen", "yuragi", "rendaku",
          "nihongo_kousei", "boin_kabusoku", "shiin_choka", "n_choka",
          "unuse_hinsi", "henkan_on_kuten", "henkan_off_kuten"}},
        {1,
         {"kutouten", "kakko", "kigou", "yosoku_use", "yosoku_realtime",
          "yosoku_last_is_first", "yosoku_learn", "yosoku_max_disp",
          "setposition", "setlayout"}},
        {2,
         {"muhenkan_gakusyuu", "bunsetsugiri_gakusyuu", "set_fi_user_dic",
          "hindo_kakuritu", "fi_hindo_kakuritu", "saisyu_siyou",
          "okuri_gakusyu", "settou_gakusyu", "setubi_gakusyu",
          "hanyou_gakusyu"}},
        {6,
         {"setconvenv", "setmaxchg", "setmaxbunsetsu", "setmaxhistory",
          "setfepkey", "setrkfile", "excellent_delete", "simple_delete",
          "not_send_ascii_char", "send_ascii_char"}},
    };
    for (int p : {1, 2, 6}) {
        show_page(p);
    }
    // The order matters: contents, before and the loops below use the same index for the same
    // file.
    const char *files[] = {"kuvenvrc", "feprc", "orbimrc"};
    // Puts the three files into the home directory, reads them into the record and fills the
    // pages, ending with nothing marked. Unlike SetUp it reads orbimrc from the home directory
    // too.
    auto start = [&](const std::vector<std::string> &contents) {
        for (std::size_t i = 0; i < 3; ++i) {
            kuvtest::write_file(homedir_path + files[i], contents[i]);
        }
        const char *home = homedir_path.c_str();
        ASSERT_EQ(x_fi_wr_openfile(r, home, "kuvenvrc"), 0);
        ASSERT_EQ(x_fr_openfile(r, home, "feprc"), 0);
        ASSERT_EQ(x_xr_openfile(r, home, "orbimrc"), 0);
        show_pages(r, kFillKuvenvrc | kFillFeprc | kFillOrbimrc);
        drain();
        save_file_flag = 0;
    };
    // The files as an Apply without any change writes them.
    start({envrc, feprc, orbimrc});
    // All three files are marked by hand, so that Apply writes them without an edit. This brings
    // spacing and order into envutil's own form, and later differences come from a reset alone.
    save_file_flag = kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc;
    ASSERT_EQ(envutil_apply(r), 0);
    std::vector<std::string> before;
    for (const char *f : files) {
        before.push_back(home(f));
    }
    // The lines of a file whose first word is none of own.
    auto others = [](const std::string &file, const Words &own) {
        Words out;
        std::size_t at = 0;
        while (at < file.size()) {
            // Without a final newline end is npos: the line then runs to the end of the text, and
            // at is set to the size, which ends the loop.
            std::size_t end = file.find('\n', at);
            std::string line = file.substr(at, end - at);
            at = end == std::string::npos ? file.size() : end + 1;
            // The word ends at a space or a tab, as written files use both. From
            // "setmaxchg\t\t200" it is setmaxchg, so the line is dropped for page 6 and kept for
            // the others. An empty line gives an empty word and is kept.
            std::string word = line.substr(0, line.find_first_of(" \t"));
            if (std::find(own.begin(), own.end(), word) == own.end()) {
                out.push_back(line);
            }
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // Undoes the reset of the page before, so each case starts from the same files.
        start(before);
        show_page(c.page);
        GtkWidget *page = gtk_notebook_get_nth_page(
            GTK_NOTEBOOK(main_window(r).notebook), c.page);
        gtk_button_clicked(GTK_BUTTON(button_labelled(page, "初期設定に戻す")));
        ASSERT_EQ(envutil_apply(r), 0);
        bool changed = false;
        for (std::size_t i = 0; i < 3; ++i) {
            std::string now = home(files[i]);
            // Without this a reset that did nothing would pass, since the other lines would be
            // equal as well.
            changed = changed || now != before[i];
            // All three files are compared, including those the page has no setting in; the order
            // of the remaining lines counts too.
            EXPECT_EQ(others(now, c.own), others(before[i], c.own)) << files[i];
        }
        EXPECT_TRUE(changed);
    }
}

TEST_F(Pages, ResetWithAMissingDefault) {
    std::string msg62 = euc_to_utf8_lossy(envutil_msg(62));
    // For each page one of the defaults it resets from is taken away. Page 0 needs both kuvenvrc
    // and feprc, and lacking one is enough to stop the whole reset.
    struct Case {
        int page;
        std::string missing;
    } cases[] = {{0, deflib_path + "feprc"},
                 {1, libdir_path + "orbimrc"},
                 {2, deflib_path + "kuvenvrc"},
                 {6, deflib_path + "feprc"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // Kept so that the file can be put back at the end of the round; the next case then lacks
        // only its own file.
        std::string keep = kuvtest::read_file(c.missing);
        unlink(c.missing.c_str());
        show_page(c.page);
        // Each round starts with nothing marked, because the checks below expect the refused reset
        // to leave it that way.
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
        save_file_flag = 0;
        std::string shown;
        kuvgui::when_shown("Message", [&](GtkWidget *w) {
            for (GtkWidget *d : kuvgui::descendants(w)) {
                if (GTK_IS_LABEL(d)) {
                    shown += gtk_label_get_text(GTK_LABEL(d));
                }
            }
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
        });
        GtkWidget *page = gtk_notebook_get_nth_page(
            GTK_NOTEBOOK(main_window(r).notebook), c.page);
        gtk_button_clicked(GTK_BUTTON(button_labelled(page, "初期設定に戻す")));
        // The message names the missing file, with its path directly in front of text 62. A search
        // is used because the joined labels also hold the caption of the button.
        EXPECT_NE(shown.find(c.missing + msg62), std::string::npos) << shown;
        EXPECT_EQ(save_file_flag, 0);
        EXPECT_FALSE(apply_sensitive());
        kuvtest::write_file(c.missing, keep);
    }
    EXPECT_EQ(slot_text(r->henkan->slot[kHkGijiNumber]), "HAN");
}

} // namespace
