// The main window, the button row, the change marker and the message dialog,
// in process on the test display.
#include <stdio.h>

#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <sys/stat.h>

#include "common/base/euc_utf8.h"
#include "common/base/msgcat.h"
#include "common/gtk/help_view.h"
#include "common/gtk/modal.h"
#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/link/link.h"
#include "envutil/pages/jisho_page.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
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
using kuvgui::drain;
using kuvgui::later;
using kuvgui::toplevel_titled;

namespace {

// The targets the save routine renamed its files onto, in order: what Apply
// wrote.
std::vector<std::string> renamed;

// The target is noted before the real rename runs, so a rename that then fails is still listed.
// The real result is passed back, so the save routine behaves as it does without the hook.
int recording_rename(const char *from, const char *to) {
    renamed.push_back(to);
    return real_save_syscalls().rename(from, to);
}

// Fixture for the tests of the whole window. The window code works on globals (system_flg,
// orbimcall, save_file_flag, save_syscalls), so a test first sets what it needs, then calls
// open(), acts through the widgets or envutil_apply(), and reads the globals, renamed and the
// files written.
class Shell : public kuvgui::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        renamed.clear();
        // The whole table is reset before one entry is replaced, so the calls other than rename
        // are the real ones whatever an earlier test left behind.
        save_syscalls = real_save_syscalls();
        save_syscalls.rename = recording_rename;
        // ky_orbim is a global too; a value left by another test would make this one start in the
        // middle of a Try.
        ky_orbim.reset();
        // The key file Apply copies for the first key style.
        kuvtest::write_file(deflib_path + "fepkey.kuv7",
                            ";Style fepkey.kuv7\n");
    }
    // Puts the real calls back so that tests outside this fixture do not go on recording.
    // TabsTitleAndButtonsByMode also calls this by hand, so it has to bear running several times
    // for one SetUp.
    void TearDown() override {
        save_syscalls = real_save_syscalls();
        WindowTest::TearDown();
    }
    // The two globals must be set before the window is made, because its title, its tabs and the
    // presence of the Try button follow from them. The drain lets the pending events run, so the
    // caller sees the window as it is after start-up.
    EnvUtilRecord *open(int system, int w) {
        system_flg = system;
        orbimcall = w;
        r = envutil_create_window();
        drain();
        return r;
    }
    std::vector<std::string> tab_labels() {
        std::vector<std::string> out;
        GtkNotebook *nb = GTK_NOTEBOOK(main_window(r).notebook);
        for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
            // Each page needs a plain text label: GTK returns null for other tab widgets, and a
            // std::string cannot be made from null. The text belongs to the notebook; push_back
            // keeps a copy.
            out.push_back(gtk_notebook_get_tab_label_text(
                nb, gtk_notebook_get_nth_page(nb, i)));
        }
        return out;
    }
    std::vector<std::string> button_row() {
        std::vector<std::string> out;
        // The record has no field used here for the row itself, so it is reached as the parent of
        // the OK button. This relies on the buttons being direct children of that box.
        GtkWidget *bbox = gtk_widget_get_parent(main_window(r).ok_button);
        GList *children = gtk_container_get_children(GTK_CONTAINER(bbox));
        for (GList *l = children; l != nullptr; l = l->next) {
            out.push_back(gtk_button_get_label(GTK_BUTTON(l->data)));
        }
        // GTK hands over the list cells only; the buttons in them still belong to the box.
        g_list_free(children);
        return out;
    }
    bool apply_sensitive() {
        return gtk_widget_get_sensitive(main_window(r).apply_button);
    }
};

using Strings = std::vector<std::string>;

// The order is that of the notebook indices, 0 to 6. A page that a test adds to the user window
// therefore gets index 7, and the two extra pages of system mode get 7 and 8.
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
    // The system window has the user tabs and two more, 7 + 2 = 9, so its list is built from
    // kUserTabs here instead of being repeated in the table.
    cases[2].tabs = kUserTabs;
    cases[2].tabs.push_back("読込");
    cases[2].tabs.push_back("保存");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title + std::to_string(c.w));
        open(c.system, c.w);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(main_window(r).window)),
                     c.title);
        EXPECT_FALSE(
            gtk_window_get_resizable(GTK_WINDOW(main_window(r).window)));
        EXPECT_EQ(tab_labels(), c.tabs);
        EXPECT_EQ(button_row(), c.buttons);
        // The Try button exists just when a window number was given; otherwise its pointer is
        // null, and code using it has to check.
        EXPECT_EQ(main_window(r).try_button != nullptr, c.w == 1);
        EXPECT_EQ(gtk_notebook_get_current_page(
                      GTK_NOTEBOOK(main_window(r).notebook)),
                  0);
        // tekiyou_button is a global that must point at the Apply button of the window now open,
        // so it has to change with each window made in this loop.
        EXPECT_EQ(tekiyou_button, main_window(r).apply_button);
        EXPECT_EQ(gtk_button_box_get_layout(GTK_BUTTON_BOX(
                      gtk_widget_get_parent(main_window(r).ok_button))),
                  GTK_BUTTONBOX_EDGE);
        // Each case needs the previous window gone, so the teardown runs by hand. Clearing r
        // matters because gtest calls TearDown once more after the loop, which would otherwise
        // meet the last record a second time.
        TearDown();
        r = nullptr;
    }
}

TEST_F(Shell, StartupReadsEachFileFromWhereItIsAndEndsWithNoChanges) {
    // The paths are emptied so that the values compared below can only come from start-up. feprc
    // is put in two places with different numbers: the one in the home directory must win, so 200
    // is expected and not 300, while the other two files exist in one place each and are found
    // there.
    current_kuvenvrc_path.clear();
    current_feprc_path.clear();
    current_orbimrc_path.clear();
    kuvtest::write_file(deflib_path + "kuvenvrc", "giji_number KAN\n");
    kuvtest::write_file(deflib_path + "feprc", "setmaxchg 300\n");
    kuvtest::write_file(homedir_path + "feprc", "setmaxchg 200\n");
    kuvtest::write_file(libdir_path + "orbimrc", "setposition center\n");
    open(0, 0);
    EXPECT_EQ(current_kuvenvrc_path, deflib_path + "kuvenvrc");
    EXPECT_EQ(current_feprc_path, homedir_path + "feprc");
    EXPECT_EQ(current_orbimrc_path, libdir_path + "orbimrc");
    // The conversion page, built at once, showed what was read: a change
    // that start-up then cleared.
    EXPECT_EQ(slot_text(r->henkan->slot[kHkGijiNumber]), "KAN");
    EXPECT_EQ(r->kankyo->maxchg, "200");
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyPosition]), "center");
    // Filling the widgets from the files can fire their change signals. The bits and the Apply
    // button must nevertheless be clear once the window is up, or the user would be offered an
    // Apply without having changed anything.
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
    EXPECT_TRUE(gtk_widget_get_visible(main_window(r).window));
}

TEST_F(Shell, ChangeMarkerSetsTheBitsOfEachEntry) {
    int before = 0;
    // mark_changed is a signal handler whose data points at an entry of change_flag_table; the
    // widget argument may be null, as here. Before a window exists it has to leave the bits alone.
    mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
    EXPECT_EQ(save_file_flag, before) << "no Apply button yet";
    open(0, 0);
    // Several entries set more than one bit: 0xa is 2 | 8, 0x12 is 2 | 0x10, and 0x32 is 2 | 0x10
    // | 0x20. Bit 2 thus comes along with each of the last three.
    const int want[6] = {1, 2, 4, 0xa, 0x12, 0x32};
    for (int i = 0; i < 6; ++i) {
        // Bits and button are reset before each entry, so what is seen afterwards is the effect of
        // that entry alone.
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[i]));
        EXPECT_EQ(save_file_flag, want[i]) << i;
        EXPECT_TRUE(apply_sensitive()) << i;
    }
    mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
    // The flags still hold 0x32 from the last round, and entry 0 adds 1, giving 0x33: a new change
    // must be merged in and not replace the earlier ones.
    EXPECT_EQ(save_file_flag, 0x32 | 1) << "bits collect";
    {
        // While this object lives, a change signal leaves the bits untouched. The inner braces
        // bound its lifetime, so the hold ends with the block.
        ChangeMarkerHold hold;
        save_file_flag = 0;
        mark_changed(nullptr, const_cast<int *>(&change_flag_table[0]));
        EXPECT_EQ(save_file_flag, 0);
    }
}

TEST_F(Shell, ApplyWritesInOrderAndStoresTheExpressions) {
    kuvgui::install_default_settings();
    open(0, 0);
    // 0x3f is the union of the six values in the marker test, so everything is due to be written.
    // Six bits lead to five files here.
    save_file_flag = 0x3f;
    gtk_widget_set_sensitive(main_window(r).apply_button, TRUE);
    ASSERT_EQ(envutil_apply(r), 0);
    const std::string h = homedir_path;
    // A ready-made romaji style is its mode file alone.
    EXPECT_EQ(renamed, (Strings{h + "kuvenvrc", h + "orbimrc", h + "fepkey",
                                h + "rk/mode", h + "feprc"}));
    std::string feprc = kuvtest::read_file(h + "feprc");
    // The path is stored with @HOME unexpanded, although the file itself was written under the
    // expanded homedir_path. Both name the same file, and the stored form stays right if the home
    // directory moves.
    EXPECT_NE(feprc.find("setfepkey @HOME/.Kuv7/fepkey\n"), std::string::npos);
    EXPECT_NE(feprc.find("setrkfile @HOME/.Kuv7/rk/\n"), std::string::npos);
    // A successful Apply returns 0, clears the bits and makes its own button insensitive; the next
    // change sets both again through mark_changed.
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Shell, ApplyInSystemModeUsesTheEtcTree) {
    kuvgui::install_default_settings();
    open(1, 0);
    // The feprc bit is left out of the first round, and feprc is then missing from the list: the
    // bits alone choose the files here. Note the two trees, orbimrc going to etcdir_path and the
    // others to defetc_path.
    save_file_flag = kSaveKuvenvrc | kSaveOrbimrc | kSaveFepkey | kSaveMode;
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(renamed,
              (Strings{defetc_path + "kuvenvrc", etcdir_path + "orbimrc",
                       defetc_path + "fepkey", defetc_path + "rk/mode"}));
    save_file_flag = kSaveFepkey | kSaveMode | kSaveFeprc;
    // The list grows over the whole test, so it is emptied to show the second Apply by itself.
    renamed.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(renamed, (Strings{defetc_path + "fepkey", defetc_path + "rk/mode",
                                defetc_path + "feprc"}));
    std::string feprc = kuvtest::read_file(defetc_path + "feprc");
    EXPECT_NE(feprc.find("setfepkey @ETCDIR/@LANG/fepkey\n"),
              std::string::npos);
    EXPECT_NE(feprc.find("setrkfile @ETCDIR/@LANG/rk/\n"), std::string::npos);
}

TEST_F(Shell, ApplyUnderOrbimEndsTheTry) {
    open(0, 1);
    // Only the orbimrc bit is set. The key file and feprc are written because a Try of the key
    // style is open, so Apply looks at try_state as well as at save_file_flag.
    save_file_flag = kSaveOrbimrc;
    r->try_state.test_keystyle = 1;
    ky_orbim.emplace(std::vector<unsigned char>{1, 2});
    ASSERT_EQ(envutil_apply(r), 0);
    const std::string h = homedir_path;
    // The key file of the Try, and feprc, which names it.
    EXPECT_EQ(renamed, (Strings{h + "orbimrc", h + "fepkey", h + "feprc"}));
    EXPECT_EQ(r->try_state.test_keystyle, 0);
    // Apply makes the tried settings permanent, so both the Try mark and the value held in
    // ky_orbim must be gone; Cancel would otherwise still find a Try to undo.
    EXPECT_FALSE(ky_orbim.has_value());

    // A Try of the conversion settings alone still writes its three files.
    r->try_state.test_fikuv = 1;
    renamed.clear();
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(renamed, (Strings{h + "kuvenvrc", h + "orbimrc", h + "feprc"}));
    EXPECT_EQ(r->try_state.test_fikuv, 0);
}

TEST_F(Shell, OkWithAFailingWriterKeepsTheWindowAndTheChanges) {
    // The settings directory lies below a plain file: no writer can make it,
    // not even as root.
    kuvtest::write_file(root / "home/taro", "not a directory");
    open(0, 0);
    save_file_flag = kSaveKuvenvrc | kSaveFeprc;
    gtk_widget_set_sensitive(main_window(r).apply_button, TRUE);

    std::string shown;
    // The handler has to be in place before OK is clicked: the message dialog runs its own loop
    // inside that click, and with nobody to press its button the test would not get past it.
    kuvgui::when_shown("Message", [&](GtkWidget *dialog) {
        for (GtkWidget *w : kuvgui::descendants(dialog)) {
            // The text of a button is a label too, so only the first label that has text is kept;
            // later ones would overwrite the message.
            if (GTK_IS_LABEL(w) && shown.empty()) {
                shown = gtk_label_get_text(GTK_LABEL(w));
            }
        }
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "ＯＫ")));
    });
    gtk_button_clicked(GTK_BUTTON(main_window(r).ok_button));
    // The catalogue text is EUC-JP while GTK labels hold UTF-8, so the expected text is converted
    // before comparing.
    EXPECT_EQ(shown, euc_to_utf8_lossy(msg_get(mess_cat, 68, nullptr)));
    EXPECT_TRUE(gtk_widget_get_visible(main_window(r).window));
    EXPECT_TRUE(apply_sensitive());
    // All bits survive the failure and the button stays usable, so the user can remove the cause
    // and press OK again without making the changes anew.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFeprc);
    EXPECT_FALSE(kuvtest::file_exists(root / "home/taro/.Kuv7/feprc"));
}

TEST_F(Shell, ApplyWritesTheHeaderOfEveryFile) {
    open(0, 0);
    save_file_flag = kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc;
    ASSERT_EQ(envutil_apply(r), 0);
    for (const char *name : {"kuvenvrc", "orbimrc", "feprc"}) {
        std::string head =
            std::string(";;\n;; ") + name + " : created by envutil \n;;\n";
        // rfind with position 0 tries the start of the text only, so this is a prefix test: the
        // header has to be the very first bytes of the file. The space before the line end is part
        // of it.
        EXPECT_EQ(kuvtest::read_file(homedir_path + name).rfind(head, 0), 0u)
            << name;
    }
}

TEST_F(Shell, CancelWritesNothingAndKeepsTheBits) {
    open(0, 0);
    save_file_flag = kSaveKuvenvrc | kSaveFepkey;
    gtk_widget_set_sensitive(main_window(r).apply_button, TRUE);
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    EXPECT_TRUE(renamed.empty());
    // Cancel leaves save_file_flag set and only turns the Apply button off, so an insensitive
    // button does not imply that the bits are zero.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFepkey);
    EXPECT_FALSE(apply_sensitive());
}

// What Try and Cancel hand to orbim is asserted against the stand-in
// (link/window_test.cpp); here what they do to the window and the files.
TEST_F(Shell, TryThenCancelEndsTheTryWritesNothingAndHides) {
    // A nonzero window number is needed here, since without it there is no Try button and the
    // click below would get a null pointer.
    open(0, 1);
    save_file_flag = kSaveKuvenvrc | kSaveFepkey | kSaveMode;
    gtk_widget_set_sensitive(main_window(r).apply_button, TRUE);
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    EXPECT_EQ(r->try_state.test_fikuv, 1);
    EXPECT_EQ(r->try_state.test_keystyle, 1);
    EXPECT_EQ(r->try_state.test_rkstyle, 1);
    EXPECT_TRUE(apply_sensitive()) << "Try leaves Apply as it is";
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFepkey | kSaveMode);

    // Cancel after a Try has to drop all three Try marks at once, which any() reports, and hide
    // the window; the changes that were only tried must not reach a file.
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    EXPECT_FALSE(r->try_state.any());
    EXPECT_FALSE(gtk_widget_get_visible(main_window(r).window));
    EXPECT_TRUE(renamed.empty());
}

TEST_F(Shell, TryFilesGoIntoAPrivateDirectoryOfEachTry) {
    TryState none;
    std::string mode;
    EXPECT_FALSE(none.make_dir()) << "no temporary tree";
    // Without a directory there is nowhere to put the mode file, so make_mode_file fails as well
    // instead of choosing another place. make_dir has to succeed first.
    EXPECT_FALSE(none.make_mode_file(mode));

    mkdir((root / "tmp").c_str(), 01777);
    TryState t;
    ASSERT_TRUE(t.make_dir());
    // A copy is taken because make_dir and remove_dir change what dir() returns, and the old path
    // is still needed to check that it was deleted.
    std::string dir = t.dir();
    EXPECT_EQ(dir.rfind(root.path() + "/tmp/kuvtry", 0), 0u) << dir;
    ASSERT_TRUE(t.make_mode_file(mode));
    EXPECT_EQ(mode.rfind(dir + "tmp", 0), 0u) << mode;
    // After the directory come "tmp" and six more characters, 3 + 6 = 9, so the name differs from
    // file to file.
    EXPECT_EQ(mode.size(), dir.size() + 9);
    struct stat st;
    ASSERT_EQ(stat(mode.c_str(), &st), 0);
    // The file itself is readable by everybody; it is the 0700 of the directory above it that
    // keeps other users out.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "no other user may plant files";

    // The next Try supersedes those files.
    ASSERT_TRUE(t.make_dir());
    EXPECT_NE(t.dir(), dir);
    EXPECT_FALSE(kuvtest::file_exists(dir));
    dir = t.dir();
    t.remove_dir();
    EXPECT_FALSE(kuvtest::file_exists(dir));
    EXPECT_EQ(t.dir(), "");
}

TEST_F(Shell, HelpOpensTheTopicOfThePageInFront) {
    kuvgui::install_help_file("kuvsysenv_client.hlp");
    ASSERT_EQ(help_file_load("kuvsysenv_client.hlp"), 0);
    open(1, 0);
    // The topics stand in tab order, so the notebook index picks the topic. System mode is used
    // because only there do the indices 7 and 8 exist as the import and export pages.
    const char *topics[] = {
        "ENVUTIL_HENKAN", "ENVUTIL_NYURYOKU", "ENVUTIL_GAKUSYU",
        "ENVUTIL_KEY",    "ENVUTIL_ROMAJI",   "ENVUTIL_JISHO",
        "ENVUTIL_KANKYO", "ENVUTIL_IMPORT",   "ENVUTIL_EXPORT"};
    for (int page = 0; page < 9; ++page) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook),
                                      page);
        gtk_button_clicked(GTK_BUTTON(main_window(r).help_button));
        ASSERT_NE(cur_hp, nullptr);
        EXPECT_EQ(cur_hp->key, topics[page]);
        EXPECT_TRUE(gtk_widget_get_visible(hwp->help_window));
    }
}

TEST_F(Shell, ResetMarksThePageFilesOnlyWhenItWorked) {
    open(0, 0);
    GtkWidget *bbox = gtk_button_box_new(GTK_ORIENTATION_VERTICAL);
    // The box is not put into a container, so the test takes over its floating reference and gives
    // it up at the end, which frees the button inside as well.
    g_object_ref_sink(bbox);
    page_reset_button(bbox, r, kPageHenkan);
    GtkWidget *button = button_labelled(bbox, "初期設定に戻す");
    ASSERT_NE(button, nullptr);

    // No installed defaults: the page says so and nothing is marked.
    bool told = false;
    kuvgui::when_shown("Message", [&](GtkWidget *dialog) {
        told = true;
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "ＯＫ")));
    });
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_TRUE(told);
    // A failed reset changes no settings, so marking the files would make Apply write them for
    // nothing. The same click after the defaults are installed sets the two bits.
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());

    kuvgui::install_default_settings();
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFeprc);
    EXPECT_TRUE(apply_sensitive());
    g_object_unref(bbox);
}

TEST_F(Shell, EachPagesResetMarksTheFilesItFeeds) {
    // The conversion page also feeds the full-stop setting of feprc, the
    // input page orbimrc's list settings.
    struct Case {
        // The page number serves as the notebook index too, so the order of PageIndex has to agree
        // with the order in which the tabs are added.
        PageIndex page;
        int marks;
    } cases[] = {
        {kPageHenkan, kSaveKuvenvrc | kSaveFeprc},
        {kPageNyuryoku, kSaveKuvenvrc | kSaveOrbimrc},
        {kPageGakusyu, kSaveKuvenvrc},
        {kPageRomaji, kSaveMode | kSaveFeprc},
        {kPageKankyo, kSaveFeprc},
    };
    kuvgui::install_default_settings();
    open(0, 0);
    // Pages other than the one in front are made later, from the loop. Until then they hold no
    // widgets, and the search for the reset button would return null.
    ASSERT_TRUE(kuvgui::eventually([this] { return envutil_pages_built(r); }));
    for (const Case &c : cases) {
        GtkWidget *page = gtk_notebook_get_nth_page(
            GTK_NOTEBOOK(main_window(r).notebook), c.page);
        GtkWidget *button = button_labelled(page, "初期設定に戻す");
        ASSERT_NE(button, nullptr) << c.page;
        save_file_flag = 0;
        gtk_button_clicked(GTK_BUTTON(button));
        EXPECT_EQ(save_file_flag, c.marks) << c.page;
    }
}

TEST_F(Shell, MessageDialogBlocksUntilOk) {
    bool returned = false;
    bool seen = false;
    kuvgui::when_shown("Message", [&](GtkWidget *dialog) {
        // This is true only if the dialog appeared before envutil_message_dialog returned, which
        // is how the test proves that the call waits.
        seen = !returned;
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(dialog)));
        EXPECT_EQ(gtk_grab_get_current(), dialog);
        gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "ＯＫ")));
    });
    // The call expects EUC-JP, two bytes for each kana here; text already in UTF-8 goes to
    // envutil_message_dialog_utf8 instead.
    envutil_message_dialog("\xa4\xa2\xa4\xa4"); // EUC-JP あい
    returned = true;
    EXPECT_TRUE(seen);
    drain();
    EXPECT_EQ(toplevel_titled("Message"), nullptr);
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

TEST_F(Shell, MessageDialogClosedByTheWindowManagerEndsOnce) {
    kuvgui::when_shown("Message", [](GtkWidget *dialog) {
        // Closing sends a delete event, as a title bar button does. The call has to return
        // although OK is not pressed, and leave no dialog behind.
        gtk_window_close(GTK_WINDOW(dialog));
    });
    envutil_message_dialog_utf8("閉じる");
    drain();
    EXPECT_EQ(toplevel_titled("Message"), nullptr);
}

TEST_F(Shell, CloseOfAnInsensitiveWindowIsIgnored) {
    open(0, 0);
    gtk_widget_set_sensitive(main_window(r).window, FALSE);
    // Once the close has been handled (and ignored), this ends the loop.
    bool still_running = false;
    // GTK emits "event" before "delete-event", so at this point the window's own handler has not
    // run yet. Quitting from an idle callback lets it run first, and returning FALSE passes the
    // event on to it; quitting directly would prove nothing about the ignored close.
    gulong seen = g_signal_connect(
        main_window(r).window, "event",
        G_CALLBACK(+[](GtkWidget *, GdkEvent *e, gpointer running) -> gboolean {
            if (e->type == GDK_DELETE) {
                g_idle_add(
                    [](gpointer flag) -> gboolean {
                        *static_cast<bool *>(flag) = true;
                        kuv::gtk::quit_innermost_loop();
                        return G_SOURCE_REMOVE;
                    },
                    running);
            }
            return FALSE;
        }),
        &still_running);
    later(0, [&] { gtk_window_close(GTK_WINDOW(main_window(r).window)); });
    kuv::gtk::run_nested_loop();
    // The second half must show that the window ends the loop by itself. With this handler still
    // connected, the loop would end either way.
    g_signal_handler_disconnect(main_window(r).window, seen);
    EXPECT_TRUE(still_running);
    EXPECT_TRUE(GTK_IS_WINDOW(main_window(r).window));
    EXPECT_TRUE(gtk_widget_get_visible(main_window(r).window));

    // A sensitive window ends the loop and goes away.
    gtk_widget_set_sensitive(main_window(r).window, TRUE);
    // GTK sets the field to null when the window is finalized, which is how the test sees that it
    // was destroyed and not merely hidden.
    g_object_add_weak_pointer(
        G_OBJECT(main_window(r).window),
        reinterpret_cast<gpointer *>(&main_window(r).window));
    later(0, [&] { gtk_window_close(GTK_WINDOW(main_window(r).window)); });
    kuv::gtk::run_nested_loop();
    drain();
    EXPECT_EQ(main_window(r).window, nullptr);
    // The window no longer exists, so the record is freed here and r cleared, leaving TearDown no
    // record to work on.
    delete r;
    r = nullptr;
}

TEST_F(Shell, PageDialogButtons) {
    kuvgui::install_help_file("kuvenvutil.hlp");
    ASSERT_EQ(help_file_load("kuvenvutil.hlp"), 0);
    // With no topic the handler does nothing, so the help window has not even been made at this
    // point.
    dialog_help_clicked(nullptr, nullptr);
    EXPECT_EQ(hwp->help_window, nullptr);
    dialog_help_clicked(nullptr, const_cast<char *>("ENVUTIL_HOSEI"));
    ASSERT_NE(cur_hp, nullptr);
    EXPECT_EQ(cur_hp->key, "ENVUTIL_HOSEI");

    GtkWidget *dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(dialog),
                              reinterpret_cast<gpointer *>(&dialog));
    gtk_widget_show(dialog);
    // The close has to come from inside the loop, since it both destroys the dialog and ends the
    // innermost loop; without the latter, run_nested_loop would not return.
    later(0, [&] { dialog_close_clicked(nullptr, dialog); });
    kuv::gtk::run_nested_loop();
    EXPECT_EQ(dialog, nullptr);
}

TEST_F(Shell, APageBuiltWhenShownIsNoChange) {
    open(0, 0);
    // Static because the page builder is a plain function pointer and its lambda cannot capture.
    // It is therefore set to 0 on each run of the test.
    static int built;
    built = 0;
    envutil_add_page(
        r, "試し",
        [](EnvUtilRecord *, GtkWidget *frame) {
            ++built;
            GtkWidget *check = gtk_check_button_new_with_label("x");
            g_signal_connect(check, "toggled", G_CALLBACK(mark_changed),
                             const_cast<int *>(&change_flag_table[0]));
            gtk_container_add(GTK_CONTAINER(frame), check);
            // The check button starts off, so this really emits "toggled" and calls mark_changed
            // with entry 0. The bits must stay 0 all the same, as building a page is no change by
            // the user.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
        },
        PageBuild::when_shown);
    EXPECT_EQ(built, 0);
    // Index 7 is the added page, behind the seven user tabs. Leaving it and coming back must not
    // build it again.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), 7);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), 0);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), 7);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
}

TEST(Pages, OnlyThePageInFrontIsBuiltAtStart) {
    static int built[2];
    built[0] = built[1] = 0;
    EnvUtilRecord r;
    main_window(&r).window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    main_window(&r).notebook = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(main_window(&r).window),
                      main_window(&r).notebook);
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
    gtk_widget_show_all(main_window(&r).window);
    drain();
    EXPECT_EQ(
        gtk_notebook_get_current_page(GTK_NOTEBOOK(main_window(&r).notebook)),
        0);
    EXPECT_EQ(built[0], 1);
    EXPECT_EQ(built[1], 0);
    // A page can be built without being brought to the front; the notebook stays on page 0.
    envutil_build_page(&r, 1);
    EXPECT_EQ(built[1], 1);
    EXPECT_EQ(
        gtk_notebook_get_current_page(GTK_NOTEBOOK(main_window(&r).notebook)),
        0);
    // The pages were given the address of r, a local, so the window is destroyed while r still
    // exists.
    gtk_widget_destroy(main_window(&r).window);
}

// Runs the loop until the pages have been made in the background.
bool pages_made(EnvUtilRecord *r) {
    // Up to 500 rounds with a pause of 10 ms, so about five seconds before giving up. The state is
    // asked once more after the loop, because the last round may have finished the job.
    for (int i = 0; i < 500 && !envutil_pages_built(r); ++i) {
        drain();
        g_usleep(10000);
    }
    return envutil_pages_built(r);
}

TEST_F(Shell, EveryPageIsMadeOnceTheWindowIsDrawnAndThatIsNoChange) {
    open(0, 0);
    ASSERT_TRUE(pages_made(r));
    GtkNotebook *nb = GTK_NOTEBOOK(main_window(r).notebook);
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
        GtkWidget *child =
            gtk_bin_get_child(GTK_BIN(gtk_notebook_get_nth_page(nb, i)));
        // A page is a bin that stays empty until its builder has run, so a child shows that it was
        // built.
        ASSERT_NE(child, nullptr) << i;
        EXPECT_TRUE(gtk_widget_get_visible(child)) << i;
    }
    EXPECT_NE(jisho_view(r).list_view, nullptr);
    EXPECT_EQ(save_file_flag, 0);
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(gtk_notebook_get_current_page(nb), 0);
}

TEST(Pages, APageLargerThanTheWindowWaitsHiddenUntilItIsShown) {
    EnvUtilRecord r;
    main_window(&r).window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // A window that cannot be resized takes the size its contents ask for. Showing a wider page in
    // the background would therefore make the window jump under the user's eyes.
    gtk_window_set_resizable(GTK_WINDOW(main_window(&r).window), FALSE);
    main_window(&r).notebook = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(main_window(&r).window),
                      main_window(&r).notebook);
    envutil_add_page(&r, "一", [](EnvUtilRecord *, GtkWidget *frame) {
        gtk_container_add(GTK_CONTAINER(frame), gtk_label_new("1"));
    });
    GtkWidget *big = envutil_add_page(
        &r, "二",
        [](EnvUtilRecord *, GtkWidget *frame) {
            GtkWidget *label = gtk_label_new("2");
            gtk_widget_set_size_request(label, 900, 40);
            gtk_container_add(GTK_CONTAINER(frame), label);
        },
        PageBuild::when_shown);
    gtk_widget_show_all(main_window(&r).window);
    envutil_build_pages_later(&r);
    ASSERT_TRUE(pages_made(&r));
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(big));
    ASSERT_NE(child, nullptr);
    // The large page is built but kept hidden, so its 900 pixels do not count yet and the window
    // stays narrower.
    EXPECT_FALSE(gtk_widget_get_visible(child));
    EXPECT_LT(gtk_widget_get_allocated_width(main_window(&r).window), 900);

    gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(&r).notebook), 1);
    EXPECT_TRUE(gtk_widget_get_visible(child));
    // The new size comes through the X server some time after the page is shown, so it is awaited
    // for up to 100 rounds of 10 ms, about a second.
    for (int i = 0; i < 100 && gtk_widget_get_allocated_width(
                                   main_window(&r).window) < 900;
         ++i) {
        drain();
        g_usleep(10000);
    }
    EXPECT_GE(gtk_widget_get_allocated_width(main_window(&r).window), 900);
    gtk_widget_destroy(main_window(&r).window);
}

TEST(WidgetHelpers, CombosChecksAndOutputs) {
    GtkWidget *combo = make_combo_from_table(item_ptn3, "基準");
    g_object_ref_sink(combo);
    char value[16] = "unchanged";
    get_value_text(combo, value, sizeof value, item_ptn3);
    EXPECT_STREQ(value, "NORMAL");
    set_combobox(combo, "LOW", item_ptn3);
    get_value_text(combo, value, sizeof value, item_ptn3);
    EXPECT_STREQ(value, "LOW");
    // A value that the table lacks selects the row 学習しない. That row is written as NOT further down,
    // so an unknown word in a file is replaced at the next save.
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
    for (auto &c : checks) {
        // The order matters: the first "yes" follows a check that is on, so the button must really
        // be switched off and not just left alone.
        set_checkbutton(check, c.text);
        EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)), c.on)
            << c.text;
    }

    char *buf = nullptr;
    size_t len = 0;
    // buf and len are only sure to be up to date after fclose, so they are read after it, and the
    // buffer is freed by the caller.
    FILE *fp = open_memstream(&buf, &len);
    set_checkbutton(check, "t");
    output_checkbutton_true_false(check, fp, "okuri_gakusyu");
    output_combo_data(combo, fp, "hindo", item_ptn3);
    // Without a name only the value and the line end are written. The combo after it shows a label
    // missing from the table and writes no line at all, as does the empty entry.
    output_combo_data(combo, fp, nullptr, item_ptn3);
    output_combo_data(other, fp, "none", item_ptn3);
    GtkWidget *entry = gtk_entry_new();
    g_object_ref_sink(entry);
    output_entry_data(fp, entry, "empty");
    set_entry(entry, "/dic/\xa4\xa2"); // EUC-JP あ
    output_entry_data(fp, entry, "dic");
    char copy[4];
    // The file gets the whole text, while the copy is cut to its buffer: four bytes hold "abc" and
    // the terminating zero.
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
    GSList *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(a));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(a), TRUE);
    // The result is a place in GTK's group list, not the order of creation: GTK puts a new button
    // at the front, so a is at index 1 here, behind b. An empty group gives -1.
    EXPECT_EQ(check_radio_button(group), g_slist_index(group, a));
    EXPECT_EQ(check_radio_button(nullptr), -1);

    for (GtkWidget *w : {combo, other, check, entry, a, b}) {
        g_object_unref(w);
    }
}
