// The romaji page in the real window: the styles, the customise dialog with
// its add / change / delete, what Apply writes, the checks and the reset.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/gtk/gtkkuventry.h"
#include "common/gtk/help_view.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/kanamap.h"
#include "envutil/files/rk_mode.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/pages/romaji_dialog.h"
#include "envutil/pages/romaji_page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::gtk;
using namespace kuv::env;

using kuvgui::button_labelled;
using kuvgui::drain;
using kuvgui::when_shown;

namespace {

// The tests spell their texts in UTF-8, while the kana entry and the kana check take EUC. The
// result is unwrapped without a test, so the argument has to be a text that EUC can hold.
std::string euc(const char *utf8) {
    return utf8_to_euc(utf8).value();
}

// What a message dialog said, and then its OK pressed.
std::string answer_message(GtkWidget *w) {
    std::string text;
    for (GtkWidget *c : kuvgui::descendants(w)) {
        // The caption of a button is a label as well, so a label sitting directly in a button is
        // passed over.
        if (GTK_IS_LABEL(c) && gtk_widget_get_parent(c) != nullptr &&
            !GTK_IS_BUTTON(gtk_widget_get_parent(c))) {
            // A later label overwrites an earlier one: with several of them, the last one in the
            // walk is returned.
            text = gtk_label_get_text(GTK_LABEL(c));
        }
    }
    gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
    return text;
}

// The messages are kept in EUC and GTK labels hold UTF-8, so the expected text is converted before
// it is compared with what answer_message returned.
std::string msg_utf8(int n) {
    return euc_to_utf8_lossy(envutil_msg(n));
}

// A test prepares its files, calls open() and then works inside nested handlers: customise() runs
// the test's steps in the customise dialog, and those steps use entry() or refused() for the
// windows that open on top of it. Each handler is registered before the click that opens its
// window, since the helpers expect the window to be dealt with by the time the click returns. The
// record r and the global table rkhyo are shared by all of this.
class RomajiPage : public kuvgui::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // These globals outlive a single test, so they are emptied first; a customisation
        // confirmed by an earlier test could otherwise leak into the next one.
        rkhyo.clear();
        accepted_rkhyo.clear();
        romaji_custom_accepted = 0;
        current_kanamap_path.clear();
        kuvgui::install_default_settings();
    }
    // The window as start-up leaves it, at the romaji page.
    void open() {
        // The window is created here and not in SetUp, so that a test can first put its own rk
        // files into the home directory for start-up to read.
        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook),
                                      kPageRomaji);
        drain();
        // Cleared after the pending events have run, so that what a test later finds in
        // save_file_flag comes from its own steps and not from filling the page.
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
    RomajiModel &m() { return *r->romaji; }
    RomajiView &v() { return romaji_view(r); }
    // Style ids count from 1 and the radio array from 0: choose_style(3) presses radio[2]. The
    // customisation sits at radio[5] and is pressed directly by the tests.
    void choose_style(int id) {
        gtk_button_clicked(GTK_BUTTON(v().radio[id - 1]));
    }
    void click(GtkWidget *in, const char *label) {
        GtkWidget *b = button_labelled(in, label);
        // A missing button ends click() here and names the label, before GTK is handed a null
        // widget.
        ASSERT_NE(b, nullptr) << label;
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // Runs the customise dialog with steps, then presses button.
    void customise(std::function<void(GtkWidget *)> steps,
                   const char *button = "ＯＫ") {
        // Tells whether the handler ran at all. Without it, a dialog that did not appear would
        // skip every check in steps and the test would still pass.
        bool ran = false;
        when_shown("KuvEnvUtil Romaji Customize", [&](GtkWidget *w) {
            // The main window is locked while the dialog is up and has to be usable again once it
            // has closed, which is checked after the click below.
            EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
            steps(w);
            ran = true;
            click(w, button);
        });
        click(main_window(r).window, "ローマ字カスタマイズ");
        EXPECT_TRUE(ran);
        EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    }
    // Reads the list the user sees, not rkhyo, and gives one string for each row, such as "KA=か".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        GtkTreeModel *model =
            gtk_tree_view_get_model(GTK_TREE_VIEW(v().table_list));
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
             ok = gtk_tree_model_iter_next(model, &it)) {
            gchar *rom = nullptr;
            gchar *kana = nullptr;
            // For text columns GTK hands out new copies, which belong to the caller and are freed
            // once they have been joined.
            gtk_tree_model_get(model, &it, 0, &rom, 1, &kana, -1);
            out.push_back(std::string(rom) + "=" + kana);
            g_free(rom);
            g_free(kana);
        }
        return out;
    }
    bool has_row(const std::string &row) {
        // rows() builds a new vector on each call, so both iterators have to come from this one
        // stored result.
        auto all = rows();
        return std::find(all.begin(), all.end(), row) != all.end();
    }
    // The comparison is exact and minds the case: with style 3 a row is found as "KA", not as
    // "ka". The first match is selected, which is what 変更 and 削除 then act on.
    void select(const char *romaji) {
        GtkTreeView *view = GTK_TREE_VIEW(v().table_list);
        GtkTreeModel *model = gtk_tree_view_get_model(view);
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
             ok = gtk_tree_model_iter_next(model, &it)) {
            gchar *rom = nullptr;
            gtk_tree_model_get(model, &it, 0, &rom, -1);
            // Compared before the copy is freed, as the result is still needed afterwards.
            bool hit = std::string(rom) == romaji;
            g_free(rom);
            if (hit) {
                gtk_tree_selection_select_iter(
                    gtk_tree_view_get_selection(view), &it);
                return;
            }
        }
        ADD_FAILURE() << "no row " << romaji;
    }
    // The add or change dialog (button 追加 or 変更) with these texts, OK
    // pressed: the dialog closes, or shows message (a number) and stays
    // open until it is cancelled.
    void entry(GtkWidget *custom, const char *button, const char *romaji,
               const char *kana, int message = 0) {
        // Wrapped in std::string because == between two char pointers would compare addresses, not
        // texts.
        const char *title = std::string(button) == "追加"
                                ? "KuvEnvUtil Romaji Add"
                                : "KuvEnvUtil Romaji Change";
        bool ran = false;
        when_shown(title, [&](GtkWidget *w) {
            ran = true;
            EXPECT_FALSE(gtk_widget_get_sensitive(custom));
            gtk_entry_set_text(GTK_ENTRY(v().romaji_entry), romaji);
            // The romaji entry is a plain GTK entry and takes UTF-8, but the kana entry is set in
            // EUC.
            gtk_kuventry_set_text(GTK_KUVENTRY(v().kana_entry),
                                  euc(kana).c_str());
            std::string said;
            // The message handler has to be waiting before OK is pressed, since the message comes
            // up during that click. If no message appears, said stays empty and the comparison
            // below fails.
            if (message != 0) {
                when_shown("Message",
                           [&](GtkWidget *msg) { said = answer_message(msg); });
            }
            click(w, "ＯＫ");
            EXPECT_EQ(said, message != 0 ? msg_utf8(message) : "")
                << romaji << " " << kana;
            bool open = kuvgui::toplevel_titled(title) != nullptr;
            EXPECT_EQ(open, message != 0) << romaji << " " << kana;
            // A refused entry leaves this dialog open, so it is cancelled here; otherwise the
            // click that opened it would have nothing to end it.
            if (open) {
                click(w, "キャンセル");
            }
        });
        click(custom, button);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(gtk_widget_get_sensitive(custom));
    }
    // Change or Delete of the selected row, refused with message.
    void refused(GtkWidget *custom, const char *button, int message) {
        // Stays empty when the button brings up no message, so a change or deletion that is let
        // through fails the comparison.
        std::string said;
        when_shown("Message",
                   [&](GtkWidget *msg) { said = answer_message(msg); });
        click(custom, button);
        EXPECT_EQ(said, msg_utf8(message)) << button;
    }
    std::string home(const std::string &name) {
        std::string p = homedir_path + name;
        // "(none)" keeps a missing file apart from an empty one and lets a test expect that a file
        // was not written.
        return kuvtest::file_exists(p) ? kuvtest::read_file(p) : "(none)";
    }
};

// Follows one customisation all the way: edited in the dialog, confirmed with OK, written by
// Apply, parsed back from the file and finally found by a fresh record as the next start would
// read it.
TEST_F(RomajiPage, CustomiseAddChangeDeleteThenApplyReadsBack) {
    open();
    EXPECT_EQ(m().current_style, "Ｋｕｖ"); // the library's default mode
    // The customisation cannot be chosen until there is one; the OK below is what makes this
    // button sensitive.
    EXPECT_FALSE(gtk_widget_get_sensitive(v().radio[5]));
    choose_style(3);
    EXPECT_EQ(save_file_flag, kSaveMode | kSaveFeprc);
    EXPECT_EQ(romaji_style_choice(r), 3);

    customise([&](GtkWidget *w) {
        EXPECT_TRUE(has_row("KA=か"));
        // Nothing is selected when the dialog opens, so there is no row to change yet.
        EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button));
        entry(w, "追加", "qq", "く");
        EXPECT_TRUE(has_row("QQ=く")) << "capitals for ＡＴＯＫ風";
        select("QQ");
        EXPECT_TRUE(gtk_widget_get_sensitive(v().change_button));
        // The romaji is typed as "qq" again and becomes QQ, the row's own key, so it does not
        // count as a duplicate.
        entry(w, "変更", "qq", "ぐ");
        EXPECT_TRUE(has_row("QQ=ぐ"));
        select("A");
        click(w, "削除");
        EXPECT_FALSE(has_row("A=あ"));
        // Deleting the selected row leaves no selection behind, and the button goes insensitive
        // again.
        EXPECT_FALSE(gtk_widget_get_sensitive(v().delete_button));
    });
    // OK adds kSaveKanamap to the two flags the style choice had already set.
    EXPECT_EQ(save_file_flag, kSaveKanamap | kSaveMode | kSaveFeprc);
    EXPECT_EQ(m().style_id, kRkCustom);
    EXPECT_TRUE(gtk_widget_get_sensitive(v().radio[5]));
    EXPECT_EQ(m().base_label, "ＡＴＯＫ風");
    // Copied before Apply, so that the table read back from the file is compared with what OK
    // confirmed.
    RkTable confirmed = rkhyo;

    ASSERT_EQ(envutil_apply(r), 0);
    // The mode file is the installed one of the base style, byte for byte; the user's edits go
    // into the separate KANAMAP file.
    EXPECT_EQ(home("rk/mode"),
              kuvtest::read_file(deflib_path + "rk/mode.atok8"));
    EXPECT_NE(home("feprc").find("setrkfile @HOME/.Kuv7/rk/\n"),
              std::string::npos);
    std::string table = home("rk/KANAMAP.atok");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the file
    // begins with this header.
    EXPECT_EQ(table.rfind(";;\n;; KANAMAP.atok : created by envutil \n", 0),
              0u);
    KanamapRead back = kanamap_parse(table, true);
    EXPECT_EQ(back.table, confirmed);
    // The parser recognises the base style from the file itself: 3, the style the customisation
    // started from.
    EXPECT_EQ(back.detected, 3);

    // The next start finds the customisation again.
    EnvUtilRecord next;
    // A new record has nothing from the running window, so the style and base label below can come
    // only from what was read.
    ASSERT_EQ(x_md_openfile(&next, (homedir_path + "rk/").c_str(), "mode"), 0);
    EXPECT_EQ(next.romaji->style_id, kRkCustom);
    EXPECT_EQ(next.romaji->base_label, "ＡＴＯＫ風");
}

TEST_F(RomajiPage, ChecksOfTheEntryDialog) {
    open();
    choose_style(3);
    customise(
        [&](GtkWidget *w) {
            struct Case {
                const char *romaji, *kana;
                int message;
            } cases[] = {
                {"ka", "か", 50},  // KA is there already
                {"", "か", 48},    // no romaji
                {"q\\", "か", 48}, // a backslash
                {"ｑ", "か", 48},  // not ASCII
                {"qx", "ｶ", 49},   // half-width
                {"qx", "漢", 49},  // a kanji
            };
            // Each case opens the add dialog anew. The first shows that duplicates are looked for
            // after the change to capitals: "ka" clashes with the row KA.
            for (const Case &c : cases) {
                entry(w, "追加", c.romaji, c.kana, c.message);
            }
            entry(w, "追加", "z", "ー、");
            EXPECT_TRUE(has_row("Z=ー、"));
            // The entry holds three characters: a fourth is not typed.
            entry(w, "追加", "qxyz", "く");
            // "qxyz" was cut to "qxy" by the entry, then turned into capitals.
            EXPECT_TRUE(has_row("QXY=く"));
            // A change may keep its own romaji, not take another row's.
            select("KI");
            // "ka" belongs to another row and is refused. The refusal keeps KI selected, so the
            // next change still acts on that row and may use "ki" again.
            entry(w, "変更", "ka", "き", 50);
            entry(w, "変更", "ki", "きぃ");
            EXPECT_TRUE(has_row("KI=きぃ"));
            // Rows that stay as they are.
            for (auto [row, message] : {std::pair{"N", 63}, {"\\", 64}}) {
                select(row);
                // The buttons stay pressable for these rows; the refusal comes as a message, 63
                // for N and 64 for the backslash, for both change and deletion.
                refused(w, "変更", message);
                refused(w, "削除", message);
            }
            EXPECT_TRUE(has_row("N=ん"));
        },
        "キャンセル");
    // The two flags come from choosing the style. Had the cancelled edits counted, kSaveKanamap
    // would be set too.
    EXPECT_EQ(save_file_flag, kSaveMode | kSaveFeprc) << "Cancel marks nothing";
}

TEST_F(RomajiPage, EggKeepsTheCaseAndSoDoCustomisationsOfIt) {
    open();
    choose_style(5);
    customise([&](GtkWidget *w) {
        entry(w, "追加", "qq", "く");
        EXPECT_TRUE(has_row("qq=く"));
    });
    // The base style is still remembered as 5 after OK has switched to the customisation. The
    // second round depends on it: "qz" keeps its small letters there too.
    EXPECT_EQ(romaji_base_style, 5);
    customise([&](GtkWidget *w) {
        EXPECT_TRUE(has_row("qq=く")) << "the confirmed table";
        entry(w, "追加", "qz", "く");
        EXPECT_TRUE(has_row("qz=く"));
    });
}

TEST_F(RomajiPage, CancelGivesBackTheConfirmedTable) {
    open();
    choose_style(3);
    customise([&](GtkWidget *w) {
        select("A");
        click(w, "削除");
    });
    // The table without A, as OK confirmed it; the rest of the test measures against this copy.
    RkTable confirmed = rkhyo;
    // Another style's table is looked at, edited and the dialog left.
    choose_style(2);
    customise(
        [&](GtkWidget *w) {
            // A is back because this is the table of style 2, not the confirmed one from which it
            // was deleted.
            EXPECT_TRUE(has_row("A=あ"));
            select("I");
            click(w, "削除");
        },
        "キャンセル");
    EXPECT_EQ(rkhyo, confirmed);
    EXPECT_EQ(m().base_text, "ＡＴＯＫ風");

    // The customisation again, then Apply: what was confirmed is written.
    gtk_button_clicked(GTK_BUTTON(v().radio[5]));
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(kanamap_parse(home("rk/KANAMAP.atok"), false).table, confirmed);
    // Looking at another style must not leave a table file under another style's name.
    EXPECT_EQ(home("rk/KANAMAP.jis"), "(none)");
}

TEST_F(RomajiPage, StartUpShowsTheUsersCustomisationAndResetEndsIt) {
    kuvtest::write_file(homedir_path + "rk/mode",
                        kuvtest::read_file(deflib_path + "rk/mode.msime"));
    // Two rows no style would be mistaken for: if MINE shows up in the dialog, the table came from
    // this file.
    kuvtest::write_file(homedir_path + "rk/KANAMAP.msime", "KA x\nMINE y\n");
    open();
    EXPECT_EQ(m().style_id, kRkCustom);
    EXPECT_TRUE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(v().radio[kRkCustom - 1])));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(v().base_label_widget))),
              "ＭＳ−ＩＭＥ風");
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(v().current_label))),
              "ＭＳ−ＩＭＥ風");
    // The customise dialog opens with the user's own table.
    customise([&](GtkWidget *) { EXPECT_TRUE(has_row("MINE=y")); },
              "キャンセル");

    // A style chosen and the customisation again: its table stays.
    choose_style(2);
    gtk_button_clicked(GTK_BUTTON(v().radio[5]));
    ASSERT_EQ(envutil_apply(r), 0);
    // A table that envutil writes begins with its own header, as the first test shows. Equal bytes
    // therefore mean that the user's file was not rewritten.
    EXPECT_EQ(home("rk/KANAMAP.msime"), "KA x\nMINE y\n");

    // The button is looked up inside this page only, because other pages have a reset with the
    // same caption.
    click(gtk_notebook_get_nth_page(GTK_NOTEBOOK(main_window(r).notebook),
                                    kPageRomaji),
          "初期設定に戻す");
    // The reset goes to style 1 and drops the customisation: its button and the base label turn
    // insensitive. No kSaveKanamap is set, so the table file is not marked for writing.
    EXPECT_EQ(m().style_id, 1);
    EXPECT_FALSE(gtk_widget_get_sensitive(v().radio[5]));
    EXPECT_FALSE(gtk_widget_get_sensitive(v().base_label_widget));
    EXPECT_EQ(m().base_label, kRkNoBase);
    EXPECT_EQ(save_file_flag, kSaveMode | kSaveFeprc);
}

// Beyond what the dialog must do: a test box typed with the table as it
// stands in the list, and a check of the whole table.
TEST_F(RomajiPage, TestBoxAndTableCheck) {
    open();
    choose_style(3);
    customise(
        [&](GtkWidget *w) {
            // Ends up as the last entry found in the dialog, which is the test box.
            GtkWidget *typed = nullptr;
            for (GtkWidget *c : kuvgui::descendants(w)) {
                if (GTK_IS_ENTRY(c)) {
                    typed = c;
                }
            }
            ASSERT_NE(typed, nullptr);
            // The result label is the last child of the container that holds the entry. GTK gives
            // the caller the list but not the widgets, so only the list is freed.
            GList *row = gtk_container_get_children(
                GTK_CONTAINER(gtk_widget_get_parent(typed)));
            GtkWidget *result = GTK_WIDGET(g_list_last(row)->data);
            g_list_free(row);
            auto shown = [&] {
                return std::string(gtk_label_get_text(GTK_LABEL(result)));
            };
            // kya gives きゃ, the t before chi becomes っ, and chi gives ち.
            gtk_entry_set_text(GTK_ENTRY(typed), "kyatchi");
            EXPECT_EQ(shown(), "きゃっち");
            gtk_entry_set_text(GTK_ENTRY(typed), "matcha");
            EXPECT_EQ(shown(), "まっちゃ");
            select("MA");
            click(w, "削除");
            // Without MA the m stays as typed and the a is converted alone; tcha still gives っちゃ.
            // The result follows the deletion without the text being typed again.
            EXPECT_EQ(shown(), "mあっちゃ") << "the list as it stands";

            std::string said;
            when_shown("Message",
                       [&](GtkWidget *msg) { said = answer_message(msg); });
            click(w, "表の確認");
            EXPECT_EQ(said, "表に問題はありません。");
            // A romaji the dialog takes but the file could not keep.
            entry(w, "追加", "(a", "あ");
            when_shown("Message",
                       [&](GtkWidget *msg) { said = answer_message(msg); });
            click(w, "表の確認");
            // The entry dialog accepted "(a" and stored it in capitals, so the check names it as
            // "(A".
            EXPECT_EQ(said, "「(A」は「;」で始まるか「(」を含むため、保存すると"
                            "読み戻せません。");
        },
        "キャンセル");
}

// Try of a customisation needs its two temporary files; without a
// temporary tree nothing goes to orbim and the Try is not pending.
TEST_F(RomajiPage, TryOfACustomisationWithoutItsTemporaryFiles) {
    kuvtest::write_file(homedir_path + "rk/mode",
                        kuvtest::read_file(deflib_path + "rk/mode.jis"));
    kuvtest::write_file(homedir_path + "rk/KANAMAP.jis", "KA x\n");
    orbimcall = 1;
    open();
    ASSERT_EQ(m().style_id, kRkCustom);
    // Set by hand, so that mode and feprc count as changed when Try is pressed.
    save_file_flag = kSaveMode | kSaveFeprc;
    // Captured around the one click, so that the exact comparison below sees the output of Try
    // alone.
    testing::internal::CaptureStdout();
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make tmpfile error\n");
    EXPECT_EQ(r->try_state.test_rkstyle, 0);
}

TEST_F(RomajiPage, HelpTopicsOfTheDialogs) {
    kuvgui::install_help_file("kuvenvutil.hlp");
    ASSERT_EQ(help_file_load("kuvenvutil.hlp"), 0);
    open();
    // The topic the viewer shows after the dialog's Help.
    auto help = [&](GtkWidget *w) {
        click(w, "ヘルプ");
        return cur_hp != nullptr ? cur_hp->key : std::string();
    };
    // Every button and every "…：" label of a dialog is named in its topic.
    auto explains_every_widget = [](GtkWidget *w) {
        // The help text is EUC and the captions are UTF-8. cur_hp is read without a check here, so
        // help() has to be called on the dialog first.
        const std::string body = euc_to_utf8_lossy(cur_hp->body);
        for (GtkWidget *d : kuvgui::descendants(w)) {
            std::string name;
            // A button without a caption leaves name empty and is skipped below. The label inside
            // a button is met as well, but does not end in "：" and is passed over.
            if (GTK_IS_BUTTON(d) && gtk_button_get_label(GTK_BUTTON(d))) {
                name = gtk_button_get_label(GTK_BUTTON(d));
            } else if (GTK_IS_LABEL(d)) {
                name = gtk_label_get_text(GTK_LABEL(d));
                if (!name.ends_with("：")) {
                    continue;
                }
            }
            if (!name.empty()) {
                EXPECT_NE(body.find(name), std::string::npos)
                    << cur_hp->key << " does not explain " << name;
            }
        }
    };
    customise(
        [&](GtkWidget *w) {
            EXPECT_EQ(help(w), "ENVUTIL_ROM_CUSTOM");
            explains_every_widget(w);
            for (auto [button, topic] : {std::pair{"追加", "ENVUTIL_ROM_ADD"},
                                         {"変更", "ENVUTIL_ROM_CHANGE"}}) {
                const char *title = std::string(button) == "追加"
                                        ? "KuvEnvUtil Romaji Add"
                                        : "KuvEnvUtil Romaji Change";
                // Change works on a selected row, so KA is selected in each round before the
                // button is pressed.
                select("KA");
                when_shown(title, [&](GtkWidget *e) {
                    EXPECT_EQ(help(e), topic) << button;
                    explains_every_widget(e);
                    click(e, "キャンセル");
                });
                click(w, button);
            }
        },
        "キャンセル");
}

// Needs no window: the two text checks behind the entry dialog are called directly.
TEST(RomajiChecks, RomajiAndKanaTexts) {
    // out is compared only when rc is 0. The cases touch both ends of the accepted characters: "!"
    // and "}" pass, while their neighbours in ASCII, the space and "~", are refused, as is the
    // backslash in between. Three characters pass, none or four do not.
    struct Romaji {
        const char *in;
        bool keep_case;
        int rc;
        const char *out;
    } romaji[] = {
        {"ka", false, 0, "KA"}, {"ka", true, 0, "ka"},
        {"!}", false, 0, "!}"}, {"kya", false, 0, "KYA"},
        {"", false, -1, ""},    {"abcd", false, -1, ""},
        {"a\\", false, -1, ""}, {"a~", false, -1, ""},
        {"a b", false, -1, ""},
    };
    for (const Romaji &c : romaji) {
        // A copy the check can rewrite: on success it holds the text in capitals, or as typed with
        // keep_case.
        std::string s = c.in;
        EXPECT_EQ(romaji_text_check(s, c.keep_case), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(s, c.out);
        }
    }
    // One character outside the accepted ones spoils the whole text, as "かa" shows. Not every
    // full-width mark passes: "、" does, "！" does not.
    struct Kana {
        const char *utf8;
        int rc;
    } kana[] = {
        {"か", 0},   {"キャ", 0}, {"ヴ", 0},   {"ー", 0},  {"、", 0},
        {"〜", 0},   {"", -1},    {"ｶ", -1},   {"漢", -1}, {"a", -1},
        {"かa", -1}, {"！", -1},  {"ヵヶ", 0},
    };
    for (const Kana &c : kana) {
        EXPECT_EQ(kana_text_check(euc(c.utf8)), c.rc) << c.utf8;
    }
    // In EUC-JP 0xA1BC is the long vowel mark ー, which kana text may hold, and 0xA1A1 is the
    // full-width space.
    EXPECT_EQ(is_kigou(0xA1BC), 1);
    EXPECT_EQ(is_kigou(0xA1A1), 0);
}

} // namespace
