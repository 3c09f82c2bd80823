// The main window, the button row, the change marker and the message dialog,
// in process on the test display.
#include <stdio.h>

#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/eucutf8.h"
#include "common/msgcat.h"
#include "envutil/buttons.h"
#include "envutil/dialogs.h"
#include "envutil/fileops.h"
#include "envutil/locations.h"
#include "envutil/pages/page.h"
#include "envutil/record.h"
#include "envutil/settings.h"
#include "envutil/startup.h"
#include "envutil/widgets.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using kuvgui::button_labelled;
using kuvgui::drain;
using kuvgui::later;
using kuvgui::toplevel_titled;

namespace {

// What the registered readers, writers and senders were called with.
std::vector<std::string> calls;
// The style callbacks return these two, so a test picks the branch of Apply or Try by setting
// them; 0 stands for the user-customised style. SetUp puts both back to 1.
int key_choice = 1;
int romaji_choice = 1;

// Builds one entry of the log, such as "read /a/ mode". Null is spelled out because a std::string
// must not be made from a null pointer, and so that tests can tell it from an empty string.
std::string at(const char *what, const char *dir, const char *name) {
    return std::string(what) + " " + (dir ? dir : "(null)") + " " +
           (name ? name : "(null)");
}

// A macro, so that the word becomes a literal inside a lambda that captures nothing. Each such
// callback reports success with 0.
#define RECORDER(what)                                                         \
    [](EnvUtilRecord *, const char *dir, const char *name) {                   \
        calls.push_back(at(what, dir, name));                                  \
        return 0;                                                              \
    }

// Fills the table with callbacks that only log. The readers share one word and so do three of the
// writers; the file name in the entry tells them apart.
void register_recorders(EnvFileOps &ops) {
    ops.x_fi_wr_openfile = RECORDER("read");
    ops.x_fr_openfile = RECORDER("read");
    ops.x_xr_openfile = RECORDER("read");
    ops.x_fk_openfile = RECORDER("read");
    ops.x_md_openfile = RECORDER("read");
    ops.get_widget_data_kuvenvrc = [](EnvUtilRecord *) {
        calls.push_back("widgets");
        return 0;
    };
    ops.x_fi_wr_savefile = RECORDER("write");
    ops.x_xr_savefile = RECORDER("write");
    ops.x_fr_savefile = RECORDER("write");
    ops.x_fi_fk_savefile = RECORDER("write-key");
    ops.x_fi_fk_custom_savefile = RECORDER("write-custom-key");
    // The extra argument goes to the end of the entry: Apply passes null and logs " (null)", while
    // a Try of a customised style passes the table's name and logs " KANAMAP".
    ops.x_md_savefile = [](EnvUtilRecord *, const char *dir, const char *name,
                           const char *extra) {
        calls.push_back(at("write-mode", dir, name) + " " +
                        (extra ? extra : "(null)"));
        return 0;
    };
    ops.x_fihs_savefile = [](EnvUtilRecord *, const char *dir, const char *name,
                             std::string *out) {
        calls.push_back(at("write-table", dir, name));
        // Hands back the full path when the caller asks for it, as a writer does that creates the
        // file. The Try test expects a path of this form in send-romaji.
        if (out != nullptr) {
            *out = std::string(dir) + name;
        }
        return 0;
    };
    ops.kankyo_set_fepkey_expr = [](EnvUtilRecord *, const char *e) {
        calls.push_back(std::string("key-expr ") + e);
    };
    ops.kankyo_set_rkdir_expr = [](EnvUtilRecord *, const char *e) {
        calls.push_back(std::string("rk-expr ") + e);
    };
    ops.key_style_choice = [](EnvUtilRecord *) { return key_choice; };
    ops.romaji_style_choice = [](EnvUtilRecord *) { return romaji_choice; };
    // Only position 2 has a table file. Null for the others is what makes choice 3 count as a
    // built-in style in the Try test.
    ops.rk_table_of_choice = [](EnvUtilRecord *, int pos) {
        return pos == 2 ? "KANAMAP.atok" : nullptr;
    };
    ops.rk_table_of_base_label = [](EnvUtilRecord *) { return "KANAMAP.base"; };
    ops.x_fi_set_henkan_env = [](EnvUtilRecord *) {
        calls.push_back("send-fill");
        return 0;
    };
    ops.x_fi_wr_end = [](EnvUtilRecord *) {
        calls.push_back("send-record");
        return 0;
    };
    ops.x_fi_fk_end = [](EnvUtilRecord *) {
        calls.push_back("send-keys");
        return 0;
    };
    ops.x_fi_rk_end = [](EnvUtilRecord *, const char *mode, const char *table) {
        calls.push_back(at("send-romaji", mode, table));
        return 0;
    };
    // The cancel callbacks get the display and not the record, so their entries carry no
    // arguments.
    ops.x_fi_wr_cancel_end = [](Display *) {
        calls.push_back("cancel-record");
        return 0;
    };
    ops.x_fi_fk_cancel_end = [](Display *) {
        calls.push_back("cancel-keys");
        return 0;
    };
    ops.x_fi_rk_cancel_end = [](Display *) {
        calls.push_back("cancel-romaji");
        return 0;
    };
    ops.kuv_onlinehelp_open = [](const char *key) {
        calls.push_back(std::string("help ") + key);
        return 0;
    };
}

class Shell : public ::testing::Test {
protected:
    // The code under test keeps its state in globals, so each test starts by putting them back.
    // The callback table is emptied too: a test that registers nothing runs without readers,
    // writers and senders.
    void SetUp() override {
        set_default_dirs();
        set_user_dirs("taro", root / "home/taro");
        envfileops = EnvFileOps{};
        calls.clear();
        key_choice = 1;
        romaji_choice = 1;
        save_file_flag = 0;
        tekiyou_button = nullptr;
        test_fikuv = test_keystyle = test_rkstyle = 0;
        ky_orbim.reset();
        message_file_load(
            (kuvtest::source_dir() + "/data/msg/kuvenvutil.msg").c_str());
    }
    // Also called by hand between the cases of one test. It leaves r pointing at freed memory, so
    // whoever calls it early must set r to null, as must a test that deletes the record itself.
    void TearDown() override {
        if (r != nullptr) {
            gtk_widget_destroy(r->window);
            delete r;
        }
        drain();
        tekiyou_button = nullptr;
        system_flg = 0;
        orbimcall = 0;
    }
    // Both globals must be set before the window is built, because they decide its title, tabs and
    // buttons. Draining lets the pending events run, so tests see the window settled.
    EnvUtilRecord *open(int system, int w) {
        system_flg = system;
        orbimcall = w;
        r = envutil_create_window();
        drain();
        return r;
    }
    std::vector<std::string> tab_labels() {
        std::vector<std::string> out;
        GtkNotebook *nb = GTK_NOTEBOOK(r->notebook);
        for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
            out.push_back(gtk_notebook_get_tab_label_text(
                nb, gtk_notebook_get_nth_page(nb, i)));
        }
        return out;
    }
    // Finds the row through the OK button's parent and so gives the labels in the order of the
    // box. The list is ours to free, the widgets in it are not.
    std::vector<std::string> button_row() {
        std::vector<std::string> out;
        GtkWidget *bbox = gtk_widget_get_parent(r->ok_button);
        GList *children = gtk_container_get_children(GTK_CONTAINER(bbox));
        for (GList *l = children; l != nullptr; l = l->next) {
            out.push_back(gtk_button_get_label(GTK_BUTTON(l->data)));
        }
        g_list_free(children);
        return out;
    }
    bool apply_sensitive() { return gtk_widget_get_sensitive(r->apply_button); }

    kuvtest::TempRoot root;
    // Null means that there is no window, and TearDown then has nothing to destroy.
    EnvUtilRecord *r = nullptr;
};

using Strings = std::vector<std::string>;

// The seven pages of user mode; system mode has the same ones and adds two after them.
const Strings kUserTabs = {"変換",     "入力／表示", "学習", "キー",
                           "ローマ字", "辞書",       "環境"};

} // namespace

TEST_F(Shell, TabsTitleAndButtonsByMode) {
    struct Case {
        int system, w;
        const char *title;
        Strings tabs;
        Strings buttons;
    } cases[] = {
        {0,
         0,
         "KuvEnvUtil",
         kUserTabs,
         {"ＯＫ", "キャンセル", "適用", "ヘルプ"}},
        {0,
         1,
         "KuvEnvUtil",
         kUserTabs,
         {"ＯＫ", "キャンセル", "試行", "適用", "ヘルプ"}},
        {1,
         0,
         "KuvSysEnv_Client",
         {},
         {"ＯＫ", "キャンセル", "適用", "ヘルプ"}},
    };
    // The third case is completed here, since its tabs are the user tabs plus two more.
    cases[2].tabs = kUserTabs;
    cases[2].tabs.push_back("読込");
    cases[2].tabs.push_back("保存");
    for (const Case &c : cases) {
        // The first two cases share a title, so the digit tells them apart: KuvEnvUtil0 and
        // KuvEnvUtil1.
        SCOPED_TRACE(c.title + std::to_string(c.w));
        open(c.system, c.w);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(r->window)), c.title);
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(r->window)));
        EXPECT_EQ(tab_labels(), c.tabs);
        EXPECT_EQ(button_row(), c.buttons);
        // The record's pointer stays null when the row has no Try button, so code that uses it has
        // to check first.
        EXPECT_EQ(r->try_button != nullptr, c.w == 1);
        EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(r->notebook)), 0);
        EXPECT_EQ(tekiyou_button, r->apply_button);
        EXPECT_EQ(gtk_button_box_get_layout(
                      GTK_BUTTON_BOX(gtk_widget_get_parent(r->ok_button))),
                  GTK_BUTTONBOX_EDGE);
        // Destroys this case's window and resets the mode globals before the next case opens its
        // own. Without the null below, the fixture's own TearDown would delete the record a second
        // time.
        TearDown();
        r = nullptr;
    }
}

TEST_F(Shell, StartupReadsInOrderAndEndsWithNoChanges) {
    register_recorders(envfileops);
    // The readers fill the pages, which marks changes.
    envfileops.x_fr_openfile = [](EnvUtilRecord *, const char *dir,
                                  const char *name) {
        calls.push_back(at("read", dir, name));
        // Entry 5 sets several bits at once, so the zero expected below shows that startup clears
        // the marks its own readers caused.
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[5]));
        return 0;
    };
    // Empty files are enough: only their presence and directory matter here, since the readers
    // just log. The user's directory gets nothing but rk/mode.
    kuvtest::write_file(deflib_path + "kuvenvrc", "");
    kuvtest::write_file(deflib_path + "feprc", "");
    kuvtest::write_file(homedir_path + "rk/mode", "");
    kuvtest::write_file(libdir_path + "orbimrc", "");
    // No fepkey anywhere: its reader is not called.
    open(0, 0);
    // The list fixes the order as well as the places: the first two files fall back to the default
    // directory, orbimrc comes from the library directory and mode from the user's own.
    EXPECT_EQ(calls,
              (Strings{at("read", deflib_path.c_str(), "kuvenvrc"),
                       at("read", deflib_path.c_str(), "feprc"),
                       at("read", libdir_path.c_str(), "orbimrc"),
                       at("read", (homedir_path + "rk/").c_str(), "mode")}));
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
    EXPECT_TRUE(gtk_widget_get_visible(r->window));
}

TEST_F(Shell, ChangeMarkerSetsTheBitsOfEachEntry) {
    int before = 0;
    // SetUp cleared tekiyou_button, and without it the marker leaves the flags alone.
    mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
    EXPECT_EQ(save_file_flag, before) << "no Apply button yet";
    open(0, 0);
    // The last three entries carry more than one bit: 0xa is 8 and 2, 0x12 is 0x10 and 2, and 0x32
    // is 0x20, 0x10 and 2.
    const int want[6] = {1, 2, 4, 0xa, 0x12, 0x32};
    for (int i = 0; i < 6; ++i) {
        // Flags and button are put back in each round, so an entry cannot pass on what the one
        // before it did.
        save_file_flag = 0;
        gtk_widget_set_sensitive(r->apply_button, FALSE);
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[i]));
        EXPECT_EQ(save_file_flag, want[i]) << i;
        EXPECT_TRUE(apply_sensitive()) << i;
    }
    mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
    // 0x32 from the last round and 1 from entry 0 give 0x33: marks are or-ed in and do not replace
    // each other.
    EXPECT_EQ(save_file_flag, 0x32 | 1) << "bits collect";
    {
        // As long as this object lives, marks are dropped and not kept for later. The block limits
        // it to these lines.
        ChangeMarkerHold hold;
        save_file_flag = 0;
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
        EXPECT_EQ(save_file_flag, 0);
    }
}

TEST_F(Shell, ApplyWritesInOrderAndStoresTheExpressions) {
    register_recorders(envfileops);
    open(0, 0);
    // Position 2 is the one for which the callback names a table, hence KANAMAP.atok below.
    romaji_choice = 2;
    // All six low bits, so every file is due. They are set after open because startup ends by
    // clearing the flags.
    save_file_flag = 0x3f;
    gtk_widget_set_sensitive(r->apply_button, TRUE);
    calls.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    const std::string h = homedir_path;
    // The widgets are read before anything is written. Each expression is stored before the file
    // it points to is written, and feprc comes last, when both expressions are known.
    EXPECT_EQ(
        calls,
        (Strings{
            "widgets", at("write", h.c_str(), "kuvenvrc"),
            at("write", h.c_str(), "orbimrc"), "key-expr @HOME/.Kuv7/fepkey",
            at("write-key", h.c_str(), "fepkey"), "rk-expr @HOME/.Kuv7/rk/",
            at("write-mode", (h + "rk/").c_str(), "mode") + " (null)",
            at("write-table", (h + "rk/").c_str(), "KANAMAP.atok"),
            at("write", h.c_str(), "feprc")}));
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Shell, ApplyInSystemModeUsesTheEtcTreeAndTheBaseStyle) {
    register_recorders(envfileops);
    open(1, 0);
    key_choice = 0; // the user-customised key style
    // Only these two bits are set, so neither mode nor feprc appears below, although an expression
    // for the keys is still stored.
    save_file_flag = kSaveFepkey | kSaveKanamap;
    calls.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    // Choice 0 picks the custom key writer. The table's name comes from the base label and not
    // from the romaji choice, which is still 1 and would give no name.
    EXPECT_EQ(calls,
              (Strings{"widgets", "key-expr @ETCDIR/@LANG/fepkey",
                       at("write-custom-key", defetc_path.c_str(), "fepkey"),
                       at("write-table", (defetc_path + "rk/").c_str(),
                          "KANAMAP.base")}));
}

TEST_F(Shell, ApplyUnderOrbimSendsBeforeFeprcAndEndsTheTry) {
    register_recorders(envfileops);
    open(0, 1);
    save_file_flag = kSaveOrbimrc | kSaveFepkey | kSaveMode;
    // Pretends that a Try of the keys is still pending, with its saved state, so that Apply has
    // something to end.
    test_keystyle = 1;
    ky_orbim.emplace(std::vector<unsigned char>{1, 2});
    calls.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    const std::string h = homedir_path;
    // The files come first, then the sending, and feprc after that. Feprc is written although its
    // bit is not set. With only the mode bit set for romaji, send-romaji gets two null paths.
    EXPECT_EQ(calls, (Strings{"widgets", at("write", h.c_str(), "orbimrc"),
                              "key-expr @HOME/.Kuv7/fepkey",
                              at("write-key", h.c_str(), "fepkey"),
                              "rk-expr @HOME/.Kuv7/rk/",
                              at("write-mode", (h + "rk/").c_str(), "mode") +
                                  " (null)",
                              "send-fill", "send-record", "send-keys",
                              at("send-romaji", nullptr, nullptr),
                              at("write", h.c_str(), "feprc")}));
    EXPECT_EQ(test_keystyle, 0);
    EXPECT_FALSE(ky_orbim.has_value());

    // A Try of the conversion settings alone still writes its three files.
    test_fikuv = 1;
    // The flags were used up by the Apply above, so the three writes below come from test_fikuv
    // alone. Nothing is sent this time.
    calls.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(calls, (Strings{"widgets", at("write", h.c_str(), "kuvenvrc"),
                              at("write", h.c_str(), "orbimrc"),
                              at("write", h.c_str(), "feprc")}));
    EXPECT_EQ(test_fikuv, 0);
}

// A writer that really writes, the way the settings modules do.
static int write_for_real(EnvUtilRecord *, const char *dir, const char *name) {
    std::string path = std::string(dir) + name;
    // The settings directory does not exist yet in a fresh tree, so it has to be made before
    // fopen. A failure here is the one that the OK test below provokes.
    if (env_mkdir(path) != 0) {
        return -1;
    }
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr) {
        return -1;
    }
    x_envfile_output_head(fp, name);
    // Output is buffered, so a write error may show only when the file is closed; hence the result
    // of fclose counts too.
    return fclose(fp) == 0 ? 0 : -1;
}

TEST_F(Shell, OkWithAFailingWriterKeepsTheWindowAndTheChanges) {
    envfileops.x_fi_wr_savefile = write_for_real;
    envfileops.x_fr_savefile = write_for_real;
    // The settings directory lies below a plain file: no writer can make it,
    // not even as root.
    kuvtest::write_file(root / "home/taro", "not a directory");
    open(0, 0);
    save_file_flag = kSaveKuvenvrc | kSaveFeprc;
    gtk_widget_set_sensitive(r->apply_button, TRUE);

    std::string shown;
    // Must be set up before the click: the dialog runs its own loop inside the click handler, and
    // only a timer can press its button. The shown text is filled by the time the click returns.
    later(100, [&] {
        GtkWidget *dialog = toplevel_titled("Message");
        ASSERT_NE(dialog, nullptr);
        for (GtkWidget *w : kuvgui::descendants(dialog)) {
            // Keeps the first text only, because the label of the OK button is found in the same
            // walk.
            if (GTK_IS_LABEL(w) && shown.empty()) {
                shown = gtk_label_get_text(GTK_LABEL(w));
            }
        }
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "ＯＫ")));
    });
    gtk_button_clicked(GTK_BUTTON(r->ok_button));
    // The catalogue holds EUC-JP while GTK labels hold UTF-8, so the expected text is converted
    // before comparing.
    EXPECT_EQ(shown, euc_to_utf8_lossy(msg_get(mess_cat, 68, nullptr)));
    EXPECT_TRUE(gtk_widget_get_visible(r->window));
    EXPECT_TRUE(apply_sensitive());
    // The bits survive the failure, so another OK or Apply still knows which files are due.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFeprc);
    EXPECT_FALSE(kuvtest::file_exists(root / "home/taro/.Kuv7/feprc"));
}

TEST_F(Shell, ApplyWritesTheHeaderOfEveryFile) {
    envfileops.x_fi_wr_savefile = write_for_real;
    open(0, 0);
    save_file_flag = kSaveKuvenvrc;
    ASSERT_EQ(envutil_apply(r), 0);
    // Compared byte for byte, including the blank before the second line feed.
    EXPECT_EQ(kuvtest::read_file(homedir_path + "kuvenvrc"),
              ";;\n;; kuvenvrc : created by envutil \n;;\n");
}

TEST_F(Shell, CancelWritesNothingAndKeepsTheBits) {
    register_recorders(envfileops);
    open(0, 0);
    save_file_flag = kSaveKuvenvrc | kSaveFepkey;
    gtk_widget_set_sensitive(r->apply_button, TRUE);
    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->cancel_button));
    // Without orbim nothing was sent, so there is nothing to take back and even the cancel
    // callbacks stay silent.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFepkey);
    // The button goes grey although the bits remain; the two are separate state.
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Shell, TryThenCancelTakesBackWhatWasSentAndHides) {
    register_recorders(envfileops);
    open(0, 1);
    save_file_flag = kSaveKuvenvrc | kSaveFepkey;
    gtk_widget_set_sensitive(r->apply_button, TRUE);
    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->try_button));
    // Try reads the widgets and sends, but writes no file: the kuvenvrc bit leads to the fill and
    // record entries, the fepkey bit to the keys.
    EXPECT_EQ(calls,
              (Strings{"widgets", "send-fill", "send-record", "send-keys"}));
    EXPECT_EQ(test_fikuv, 1);
    EXPECT_EQ(test_keystyle, 1);
    EXPECT_TRUE(apply_sensitive()) << "Try leaves Apply as it is";
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFepkey);

    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->cancel_button));
    // Only the two parts that were sent are cancelled. Romaji was not tried, so its callback is
    // not called.
    EXPECT_EQ(calls, (Strings{"cancel-record", "cancel-keys"}));
    EXPECT_EQ(test_fikuv + test_keystyle + test_rkstyle, 0);
    EXPECT_FALSE(gtk_widget_get_visible(r->window));
}

TEST_F(Shell, TryOfACustomisedRomajiStyleWritesPrivateTemporaryFiles) {
    register_recorders(envfileops);
    open(0, 1);
    romaji_choice = 0;
    save_file_flag = kSaveKanamap;
    // The temporary tree is missing from a fresh root. The test after this one leaves it out on
    // purpose to make Try fail.
    mkdir((root / "tmp").c_str(), 01777);
    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->try_button));
    // An assertion and not an expectation, because the entries are indexed below.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "widgets");
    // Everything goes into one fresh directory under the temporary tree.
    std::string prefix = "write-table " + root.path() + "/tmp/kuvtry";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // entry begins with the prefix.
    ASSERT_EQ(calls[1].rfind(prefix, 0), 0u) << calls[1];
    // The entry begins with "write-table ", which is 12 characters long; the directory runs from
    // there to the next blank and keeps its final slash.
    std::string dir = calls[1].substr(12, calls[1].find(' ', 12) - 12);
    EXPECT_EQ(calls[1], at("write-table", dir.c_str(), "KANAMAP"));
    ASSERT_EQ(calls[2].rfind("write-mode " + dir + " tmp", 0), 0u) << calls[2];
    // The name differs on each run, so it is cut out of the entry: nine characters, beginning with
    // tmp.
    std::string mode_name =
        calls[2].substr(("write-mode " + dir + " ").size(), 9);
    // The table's bare name goes to the mode writer, whereas send-romaji gets full paths, the mode
    // file first and the table second.
    EXPECT_EQ(calls[2],
              at("write-mode", dir.c_str(), mode_name.c_str()) + " KANAMAP");
    EXPECT_EQ(calls[3], at("send-romaji", (dir + mode_name).c_str(),
                           (dir + "KANAMAP").c_str()));
    struct stat st;
    // The logging writer creates nothing, so a file found here was made by Try itself. Mode 0644
    // lets every user read it.
    ASSERT_EQ(stat((dir + mode_name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(test_rkstyle, 1);

    // The next Try supersedes those files.
    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->try_button));
    ASSERT_EQ(calls.size(), 4u);
    // The new directory has another name and the old one is gone, so repeated tries do not pile up
    // files.
    EXPECT_EQ(calls[1].find(dir), std::string::npos);
    EXPECT_FALSE(kuvtest::file_exists(dir));

    // A built-in style sends two empty paths.
    romaji_choice = 3;
    // The kanamap bit is still set, since Try leaves the flags alone, so the changed choice is all
    // that differs from the runs above.
    calls.clear();
    gtk_button_clicked(GTK_BUTTON(r->try_button));
    EXPECT_EQ(calls, (Strings{"widgets", at("send-romaji", "", "")}));
}

TEST_F(Shell, TryWithoutATemporaryDirectorySaysSoAndSendsNothing) {
    register_recorders(envfileops);
    open(0, 1);
    romaji_choice = 0;
    save_file_flag = kSaveMode;
    calls.clear();
    // The complaint goes to standard output and not to a dialog, so it has to be caught there. The
    // directory is missing because this test does not make it.
    testing::internal::CaptureStdout();
    gtk_button_clicked(GTK_BUTTON(r->try_button));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "make tmpfile error\n");
    EXPECT_EQ(calls, (Strings{"widgets"}));
    // The style does not count as tried, so a later Cancel has nothing to take back for it.
    EXPECT_EQ(test_rkstyle, 0);
}

TEST_F(Shell, HelpOpensTheTopicOfThePageInFront) {
    register_recorders(envfileops);
    // System mode, because only there do all nine pages exist. The topics are listed in tab order.
    open(1, 0);
    const char *topics[] = {
        "ENVUTIL_HENKAN", "ENVUTIL_NYURYOKU", "ENVUTIL_GAKUSYU",
        "ENVUTIL_KEY",    "ENVUTIL_ROMAJI",   "ENVUTIL_JISHO",
        "ENVUTIL_KANKYO", "ENVUTIL_IMPORT",   "ENVUTIL_EXPORT"};
    for (int page = 0; page < 9; ++page) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(r->notebook), page);
        calls.clear();
        gtk_button_clicked(GTK_BUTTON(r->help_button));
        EXPECT_EQ(calls, (Strings{std::string("help ") + topics[page]}));
    }
}

TEST_F(Shell, ResetMarksThePageFilesOnlyWhenItWorked) {
    open(0, 0);
    GtkWidget *button = gtk_button_new_with_label("初期設定に戻す");
    // The button is put into no container, so the test takes over the floating reference and drops
    // it at the end.
    g_object_ref_sink(button);
    // Static, so that the lambda can read it without a capture and the test can change the outcome
    // between two clicks.
    static int result;
    connect_reset_button(button, r, ResetPage::henkan,
                         [](EnvUtilRecord *) { return result; });
    result = -1;
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
    result = 0;
    gtk_button_clicked(GTK_BUTTON(button));
    // The henkan page stands for two files, so a reset that worked marks both; the failed one
    // before it marked nothing.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFeprc);
    EXPECT_TRUE(apply_sensitive());
    g_object_unref(button);
}

TEST_F(Shell, MessageDialogBlocksUntilOk) {
    bool returned = false;
    bool seen = false;
    // Runs inside the dialog's own loop. It sets seen only if the call below has not returned yet,
    // which proves that the call blocks.
    later(150, [&] {
        GtkWidget *dialog = toplevel_titled("Message");
        ASSERT_NE(dialog, nullptr);
        seen = !returned;
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(dialog)));
        // The grab keeps input away from other windows while the dialog is up, and it must be gone
        // again at the end.
        EXPECT_EQ(gtk_grab_get_current(), dialog);
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "ＯＫ")));
    });
    envutil_message_dialog("\xa4\xa2\xa4\xa4"); // EUC-JP あい
    returned = true;
    EXPECT_TRUE(seen);
    drain();
    EXPECT_EQ(toplevel_titled("Message"), nullptr);
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

TEST_F(Shell, MessageDialogClosedByTheWindowManagerEndsOnce) {
    // Takes the path of a close request and not of the button. The call below must return on its
    // own, for nothing else ends its loop.
    later(100,
          [] { gtk_window_close(GTK_WINDOW(toplevel_titled("Message"))); });
    envutil_message_dialog_utf8("閉じる");
    drain();
    EXPECT_EQ(toplevel_titled("Message"), nullptr);
}

TEST_F(Shell, CloseOfAnInsensitiveWindowIsIgnored) {
    open(0, 0);
    gtk_widget_set_sensitive(r->window, FALSE);
    bool still_running = false;
    later(50, [&] { gtk_window_close(GTK_WINDOW(r->window)); });
    // Fires 100 milliseconds after the close request. Had the close ended the loop, the flag would
    // still be false, because this timer would not have run.
    later(150, [&] {
        still_running = true;
        envutil_quit_innermost_loop();
    });
    envutil_run_loop();
    EXPECT_TRUE(still_running);
    EXPECT_TRUE(GTK_IS_WINDOW(r->window));
    EXPECT_TRUE(gtk_widget_get_visible(r->window));

    // A sensitive window ends the loop and goes away.
    gtk_widget_set_sensitive(r->window, TRUE);
    // GObject sets the pointer to null when the window goes away, which makes its end visible
    // below.
    g_object_add_weak_pointer(G_OBJECT(r->window),
                              reinterpret_cast<gpointer *>(&r->window));
    later(50, [&] { gtk_window_close(GTK_WINDOW(r->window)); });
    envutil_run_loop();
    drain();
    EXPECT_EQ(r->window, nullptr);
    // The window is already gone, so the record is deleted here; TearDown would pass the null
    // window to GTK.
    delete r;
    r = nullptr;
}

TEST_F(Shell, PageDialogButtons) {
    register_recorders(envfileops);
    // Without a topic no help is opened, as the single entry below shows.
    dialog_help_clicked(nullptr, nullptr);
    dialog_help_clicked(nullptr, const_cast<char *>("ENVUTIL_HOSEI"));
    EXPECT_EQ(calls, (Strings{"help ENVUTIL_HOSEI"}));

    GtkWidget *dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(dialog),
                              reinterpret_cast<gpointer *>(&dialog));
    gtk_widget_show(dialog);
    // The close handler has to do both things: end the loop, or the next line would not return,
    // and destroy the dialog, which sets the pointer to null.
    later(50, [&] { dialog_close_clicked(nullptr, dialog); });
    envutil_run_loop();
    EXPECT_EQ(dialog, nullptr);
}

TEST_F(Shell, APageBuiltWhenShownIsNoChange) {
    open(0, 0);
    // Static for the builder, which captures nothing, and set to 0 separately so that a repeated
    // run starts afresh.
    static int built;
    built = 0;
    envutil_add_page(
        r, "試し",
        [](EnvUtilRecord *, GtkWidget *frame) {
            ++built;
            GtkWidget *check = gtk_check_button_new_with_label("x");
            // Connected before the box is ticked, so the builder itself fires the change marker.
            // The checks below want this not to count as a change by the user.
            g_signal_connect(check, "toggled", G_CALLBACK(mark_changed),
                             const_cast<int *>(&change_flag_table[0]));
            gtk_container_add(GTK_CONTAINER(frame), check);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        },
        PageBuild::when_shown);
    EXPECT_EQ(built, 0);
    // The user pages are numbered 0 to 6, so the added one is 7. Leaving it and coming back must
    // not build it again.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(r->notebook), 7);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(r->notebook), 0);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(r->notebook), 7);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
}

TEST(Pages, OnlyThePageInFrontIsBuiltAtStart) {
    static int built[2];
    built[0] = built[1] = 0;
    // Only the window and the notebook are filled in: adding, showing and building pages is
    // expected to work without the rest.
    EnvUtilRecord r;
    r.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    r.notebook = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(r.window), r.notebook);
    envutil_add_page(
        &r, "一",
        [](EnvUtilRecord *, GtkWidget *frame) {
            ++built[0];
            gtk_container_add(GTK_CONTAINER(frame), gtk_label_new("1"));
        },
        PageBuild::when_shown);
    envutil_add_page(
        &r, "二",
        [](EnvUtilRecord *, GtkWidget *frame) {
            ++built[1];
            gtk_container_add(GTK_CONTAINER(frame), gtk_label_new("2"));
        },
        PageBuild::when_shown);
    gtk_widget_show_all(r.window);
    drain();
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(r.notebook)), 0);
    EXPECT_EQ(built[0], 1);
    EXPECT_EQ(built[1], 0);
    // Builds the hidden page on request while the first one stays in front.
    envutil_build_page(&r, 1);
    EXPECT_EQ(built[1], 1);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(r.notebook)), 0);
    gtk_widget_destroy(r.window);
}

TEST(WidgetHelpers, CombosChecksAndOutputs) {
    // Takes the label to select at first; "基準" is the row whose stored value is NORMAL. The combo
    // has no parent, so the test holds the reference until the end.
    GtkWidget *combo = make_combo_from_table(item_ptn3, "基準");
    g_object_ref_sink(combo);
    char value[16] = "unchanged";
    get_value_text(combo, value, sizeof value, item_ptn3);
    EXPECT_STREQ(value, "NORMAL");
    set_combobox(combo, "LOW", item_ptn3);
    get_value_text(combo, value, sizeof value, item_ptn3);
    EXPECT_STREQ(value, "LOW");
    // A value missing from the table selects "学習しない" and does not keep LOW. That row is written as
    // NOT further down.
    set_combobox(combo, "NO-SUCH", item_ptn3);
    EXPECT_STREQ(gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo)),
                 "学習しない");
    // A label that no row has leaves the value as it was.
    GtkWidget *other = make_combo_from_table(item_ptn1, "ＯＮ");
    g_object_ref_sink(other);
    strcpy(value, "kept");
    get_value_text(other, value, sizeof value, item_ptn3);
    EXPECT_STREQ(value, "kept");

    GtkWidget *check = gtk_check_button_new();
    g_object_ref_sink(check);
    struct {
        const char *text;
        bool on;
    } checks[] = {{"TRUE", true}, {"true", true},   {"T", true},
                  {"yes", false}, {"FALSE", false}, {"", false}};
    // Case does not matter, and the single letter T is enough; any other text listed here turns
    // the box off.
    for (auto &c : checks) {
        set_checkbutton(check, c.text);
        EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)), c.on)
            << c.text;
    }

    char *buf = nullptr;
    size_t len = 0;
    // The stream sets buf and len reliably only once it is flushed or closed, so the text is
    // compared after fclose, and the buffer must be freed here.
    FILE *fp = open_memstream(&buf, &len);
    set_checkbutton(check, "t");
    output_checkbutton_true_false(check, fp, "okuri_gakusyu");
    output_combo_data(combo, fp, "hindo", item_ptn3);
    // Without a key only the value is written, which gives the bare NOT line. The next call writes
    // nothing, because its label is not in the table.
    output_combo_data(combo, fp, nullptr, item_ptn3);
    output_combo_data(other, fp, "none", item_ptn3);
    GtkWidget *entry = gtk_entry_new();
    g_object_ref_sink(entry);
    // An entry without text leaves no line at all.
    output_entry_data(fp, entry, "empty");
    // The entry takes EUC-JP and shows UTF-8; on output it is turned back, so the file gets the
    // same bytes that went in.
    set_entry(entry, "/dic/\xa4\xa2"); // EUC-JP あ
    output_entry_data(fp, entry, "dic");
    // Room for three letters and the terminator: the copy is cut to "abc", while the file gets all
    // of "abcdef".
    char copy[4];
    output_text_data(fp, "abcdef", "text", copy, sizeof copy);
    fclose(fp);
    EXPECT_EQ(std::string(buf, len), "okuri_gakusyu TRUE\nhindo NOT\nNOT\n"
                                     "dic\t\t/dic/\xa4\xa2\ntext\t\tabcdef\n");
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "/dic/あ");
    free(buf);

    GtkWidget *a = gtk_radio_button_new(nullptr);
    GtkWidget *b = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(a));
    g_object_ref_sink(a);
    g_object_ref_sink(b);
    // Fetched after both buttons have joined, since adding one changes the head of the list. GTK
    // puts new members in front, so the expected index is looked up and not assumed to be 0.
    GSList *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(a));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(a), TRUE);
    EXPECT_EQ(check_radio_button(group), g_slist_index(group, a));
    EXPECT_EQ(check_radio_button(nullptr), -1);

    for (GtkWidget *w : {combo, other, check, entry, a, b}) {
        g_object_unref(w);
    }
}
