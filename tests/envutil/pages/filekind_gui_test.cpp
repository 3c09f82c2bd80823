// The import and export pages of system mode, driven through their widgets.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/feprc.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/pages/file_kind.h"
#include "envutil/pages/henkan_page.h"
#include "envutil/pages/jisho_page.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

using kuvgui::button_labelled;
using kuvgui::drain;

// Drives the import and export pages through their own widgets, with the window built in system
// mode. A test puts a kind and a path on a page through act(), which presses the page's button and
// returns the texts of the message boxes. It then compares the path entry, the models under r, the
// globals such as keylist and rkhyo, and the files on disk. Each test begins with save_file_flag
// at 0 and Apply insensitive, so a bit found set later comes from what the test did. The working
// directory is moved to work, which gives relative names a known place.
class FileKindPages : public kuvgui::WindowTest {
protected:
    FileKindPages() : WindowTest("root", "root") {}
    void SetUp() override {
        WindowTest::SetUp();
        // Has to come before envutil_create_window(), because the tests need the notebook as
        // system mode builds it, with its import and export pages.
        system_flg = 1;
        kuvgui::install_default_settings();
        work = root / "work";
        // The chdir below needs work to exist, and no other step here makes it. The file is also
        // one of the two directory entries that ALongPathIsNeverCut counts.
        kuvtest::write_file(work + "/keep", "");
        char here[kPathBufSize];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        // The working directory belongs to the whole process, so it is remembered here and
        // TearDown goes back to it before the next test runs.
        old_cwd = here;
        ASSERT_EQ(chdir(work.c_str()), 0);

        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        drain();
        // Drops any mark that building and showing the window may have left. The flag and the
        // button are reset together, since an import is expected to change both.
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
    void TearDown() override {
        WindowTest::TearDown();
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // Chooses kind (nullptr: none) and path on the page and presses its
    // action; gives the texts of the message dialogs it showed.
    std::vector<std::string> act(FileKindPageData &page, const char *kind,
                                 const std::string &path) {
        // A null kind leaves the combo as it is and does not clear it. A caller that needs no kind
        // after an earlier choice must set the combo to -1 first.
        if (kind != nullptr) {
            kuvgui::choose(page.kind_combo, kind);
        }
        gtk_entry_set_text(GTK_ENTRY(page.path_entry), path.c_str());
        // The search for the button stays within the frame around the combo, so a button with the
        // same label on another page is not pressed. The import page has 読込; on the export page
        // that lookup finds nothing and 保存 is taken.
        GtkWidget *frame =
            gtk_widget_get_ancestor(page.kind_combo, GTK_TYPE_FRAME);
        GtkWidget *action = button_labelled(frame, "読込");
        if (action == nullptr) {
            action = button_labelled(frame, "保存");
        }
        // Must be in place before the click: a message box opens while the click is still being
        // handled, and its ＯＫ has to be pressed for the click to return.
        kuvgui::Answers messages("Message", "ＯＫ");
        gtk_button_clicked(GTK_BUTTON(action));
        drain();
        return messages.texts;
    }
    // The message table is in EUC while the dialogs show UTF-8, hence the conversion. The result
    // is a list of one, so comparing it with what act() gives also checks that exactly one box
    // appeared.
    static std::vector<std::string> msg(int number) {
        return {euc_to_utf8_lossy(envutil_msg(number))};
    }
    std::string entry(FileKindPageData &page) {
        return gtk_entry_get_text(GTK_ENTRY(page.path_entry));
    }

    // work has no slash at its end, so the tests add one; defetc_path, deflib_path and etcdir_path
    // are joined directly to a file name.
    std::string work, old_cwd;
};

using Texts = std::vector<std::string>;

TEST_F(FileKindPages, TheSystemNotebookHasBothPages) {
    ASSERT_NE(r->page_view[kPageImport], nullptr);
    ASSERT_NE(r->page_view[kPageExport], nullptr);
    GtkNotebook *nb = GTK_NOTEBOOK(main_window(r).notebook);
    // The tab positions are plain numbers here, so a page inserted before these two fails the test
    // even if the page constants move with it.
    EXPECT_STREQ(
        gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, 7)),
        "読込");
    EXPECT_STREQ(
        gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, 8)),
        "保存");
    EXPECT_EQ(gtk_combo_box_get_active(
                  GTK_COMBO_BOX(file_kind_view(r, kPageImport).kind_combo)),
              -1); // no kind until one is chosen
}

TEST_F(FileKindPages, ARelativeNameIsTakenInTheWorkingDirectory) {
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "kuvenvrc", "x.rc"), msg(67));
    EXPECT_EQ(entry(file_kind_view(r, kPageExport)), work + "/x.rc");
    EXPECT_TRUE(kuvtest::file_exists(work + "/x.rc"));

    // Before anything is looked at, also when there is nothing to read.
    EXPECT_EQ(act(file_kind_view(r, kPageImport), nullptr, "absent.rc"),
              msg(60));
    EXPECT_EQ(entry(file_kind_view(r, kPageImport)), work + "/absent.rc");
}

// A relative name whose absolute form the entry cannot hold stays as typed
// and is taken whole on every press; a path too long to use is refused.
TEST_F(FileKindPages, ALongPathIsNeverCut) {
    FileKindPageData &page = file_kind_view(r, kPageExport);
    // The name alone is 120 + 3 = 123 characters and fits the entry; with work and a slash in
    // front it no longer does.
    const std::string name = std::string(120, 'n') + ".rc";
    EXPECT_EQ(act(page, "kuvenvrc", name), msg(67));
    EXPECT_EQ(entry(page), name);
    // The second press acts on what the entry shows now.
    EXPECT_EQ(act(page, "kuvenvrc", entry(page)), msg(67));
    EXPECT_EQ(entry(page), name);
    EXPECT_TRUE(kuvtest::file_exists(work + "/" + name));
    auto files = std::filesystem::directory_iterator(work);
    // A name cut short anywhere would have left a further file under the shorter name, so the
    // number of entries is checked as well as the full name.
    EXPECT_EQ(std::distance(begin(files), end(files)), 2) << "keep and it";

    // A working directory below which no name fits.
    std::string deep = work;
    // Nine levels add 9 × 121 = 1089 characters to work. Each component stays below the usual
    // limit of 255 bytes for a file name, so the directories themselves can be made, one level at
    // a time.
    for (int i = 0; i < 9; ++i) {
        deep += "/" + std::string(120, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(act(page, "kuvenvrc", "x.rc"), msg(kMsgPathTooLong));
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "kuvenvrc", "x.rc"),
              msg(kMsgPathTooLong));
    EXPECT_FALSE(kuvtest::file_exists(deep + "/x.rc"));
}

TEST_F(FileKindPages, BadPathsKindsAndFilesAreSaidAndTouchNothing) {
    // A regular file used as a directory makes work/plain/out.rc impossible to create for any
    // user, root included, which a directory without write permission would not.
    kuvtest::write_file(work + "/plain", "not a directory\n");
    kuvtest::write_file(work + "/k.rc", "giji_number KANSUUJI\n");
    // Kept as a string of its own, so that a later change to the slot cannot change the value it
    // is compared with.
    std::string before = std::string(slot_text(r->henkan->slot[kHkGijiNumber]));
    // The cases also fix the order of the checks. An import with neither a file nor a kind gives
    // 60, the message for the missing file; 66, for the missing kind, comes only once the file is
    // there.
    struct Case {
        const char *what;
        bool import;
        const char *kind;
        std::string path;
        int message;
    } cases[] = {
        {"import, empty entry", true, "kuvenvrc", "", 58},
        {"export, empty entry", false, "kuvenvrc", "", 58},
        {"import, no file name", true, "kuvenvrc", work + "/", 58},
        {"import, missing file and no kind", true, nullptr, work + "/no.rc",
         60},
        {"import, no kind", true, nullptr, work + "/k.rc", 66},
        {"import, a directory", true, "kuvenvrc", work, 59},
        {"export, no kind", false, nullptr, work + "/out.rc", 66},
        {"export, nowhere to write", false, "feprc", work + "/plain/out.rc",
         61},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileKindPageData &page = c.import ? file_kind_view(r, kPageImport)
                                          : file_kind_view(r, kPageExport);
        // Takes back the kind chosen by the case before, since act() does not touch the combo when
        // the kind is null.
        gtk_combo_box_set_active(GTK_COMBO_BOX(page.kind_combo), -1);
        EXPECT_EQ(act(page, c.kind, c.path), msg(c.message));
        EXPECT_EQ(save_file_flag, 0);
        EXPECT_EQ(slot_text(r->henkan->slot[kHkGijiNumber]), before);
    }
    EXPECT_FALSE(kuvtest::file_exists(work + "/out.rc"));
    EXPECT_FALSE(kuvtest::file_exists(defetc_path + "kuvenvrc"));
}

// A file that cannot be read says why below the message, as Apply does.
TEST_F(FileKindPages, AnImportThatCannotReadSaysWhy) {
    // Opening a FIFO for reading normally blocks until a writer appears. There is none here, so
    // the import has to turn it down without waiting, or the test would hang.
    std::string fifo = work + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string message = msg(59)[0];
    // The reason, made of the path and the cause, follows the text of message 59 in the same box,
    // with nothing put between them.
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "kuvenvrc", fifo),
              Texts{message + fifo + ": not a regular file"});
    EXPECT_EQ(save_file_flag, 0);
}

TEST_F(FileKindPages, AnImportFillsThePagesAndApplyWritesTheSystemFiles) {
    // A row of the dictionary page selected: its 変更 and 削除 work on it.
    envutil_build_page(r, kPageJisho);
    JishoView &j = jisho_view(r);
    GtkTreeSelection *rows =
        gtk_tree_view_get_selection(GTK_TREE_VIEW(j.list_view));
    GtkTreePath *first = gtk_tree_path_new_first();
    gtk_tree_selection_select_path(rows, first);
    gtk_tree_path_free(first);
    ASSERT_TRUE(gtk_widget_get_sensitive(j.change_button));
    // Cleared again so that the flags checked after the three imports come from those imports
    // alone.
    save_file_flag = 0;

    // One line the pages show, one they do not know, and a setdic separated by a tab. The unknown
    // line must survive the import and come out again when Apply writes kuvenvrc.
    kuvtest::write_file(work + "/k.rc", "giji_number KANSUUJI\nforeign line\n"
                                        "setdic\tmy.dic - 7 1 0 - - 0\n");
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "kuvenvrc", "k.rc"), Texts{});
    EXPECT_EQ(slot_text(r->henkan->slot[kHkGijiNumber]), "KANSUUJI");
    ASSERT_EQ(r->jisho->list.size(), 1u);
    EXPECT_EQ(r->jisho->list[0][0], "my.dic");
    // The import replaced the rows, so the selected one is gone. The buttons must go insensitive
    // with it, or they would act on a row that no longer exists.
    EXPECT_FALSE(gtk_widget_get_sensitive(j.change_button));
    EXPECT_FALSE(gtk_widget_get_sensitive(j.delete_button));

    // The environment page has never been shown, and still its file is
    // marked.
    kuvtest::write_file(work + "/f.rc", "setmaxchg 300\n");
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "feprc", work + "/f.rc"),
              Texts{});
    EXPECT_EQ(r->kankyo->maxchg, "300");
    kuvtest::write_file(work + "/o.rc", "setposition center\n");
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "orbimrc", work + "/o.rc"),
              Texts{});
    EXPECT_EQ(slot_text(r->nyuryoku->slot[kNyPosition]), "center");

    // Each import adds the bit of its own file and keeps the earlier ones, so the three add up and
    // a single Apply writes all three files.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc | kSaveFeprc | kSaveOrbimrc);
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).apply_button));
    // An import changes only the models and the flags; the system's file does not appear until
    // envutil_apply() runs.
    EXPECT_FALSE(kuvtest::file_exists(defetc_path + "kuvenvrc"));
    ASSERT_EQ(envutil_apply(r), 0);
    std::string kuvenvrc = kuvtest::read_file(defetc_path + "kuvenvrc");
    EXPECT_NE(kuvenvrc.find("giji_number KANSUUJI\n"), std::string::npos);
    EXPECT_NE(kuvenvrc.find("foreign line\n"), std::string::npos);
    EXPECT_NE(kuvtest::read_file(defetc_path + "feprc").find("300"),
              std::string::npos);
    EXPECT_NE(kuvtest::read_file(etcdir_path + "orbimrc").find("center"),
              std::string::npos);
}

TEST_F(FileKindPages, AnExportWritesWhatThePagesShowAndChangesNothing) {
    // Leaves a change pending that Apply has not written. The export must take this value from the
    // page, since there is no kuvenvrc in defetc_path to take it from.
    kuvgui::choose(henkan_view(r).slot[kHkGijiNumber], "漢数字");
    ASSERT_EQ(save_file_flag, kSaveKuvenvrc);
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "kuvenvrc", work + "/out.rc"),
              msg(67));
    EXPECT_NE(kuvtest::read_file(work + "/out.rc")
                  .find("giji_number"
                        " KANSUUJI"),
              std::string::npos);
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "feprc", work + "/out.feprc"),
              msg(67));
    EXPECT_TRUE(kuvtest::file_exists(work + "/out.feprc"));
    // Exporting is not saving: the system's kuvenvrc still lacks the change, so its bit has to
    // stay set for Apply.
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    EXPECT_FALSE(kuvtest::file_exists(defetc_path + "kuvenvrc"));
}

TEST_F(FileKindPages, AKeyFileComesInAsTheKeyPagesAndGoesOutByItsStyle) {
    // A ready-made style goes out as that style's file, and the page keeps
    // the style it showed as current.
    r->key->style_id = 2; // ＡＴＯＫ風
    const std::string shown = r->key->current_style;
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "fepkey", work + "/atok.key"),
              msg(67));
    // A ready-made style is compared as a whole file, so it has to go out as an exact copy of the
    // one in deflib_path.
    EXPECT_EQ(kuvtest::read_file(work + "/atok.key"),
              kuvtest::read_file(deflib_path + "fepkey.atok8"));
    EXPECT_EQ(r->key->current_style, shown);

    // A customisation of it comes in: its bindings, its style and the saved
    // copy of the customize dialog.
    kuvtest::write_file(work + "/mine.key",
                        *utf8_to_euc(";Style fepkey.atok8 ＋変更\n"
                                     "henkan\tF5\n"));
    // Set to 0 so that the 1 expected below can only come from the import.
    key_custom_accepted = 0;
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "fepkey", work + "/mine.key"),
              Texts{});
    const int henkan = func_index("henkan");
    // An index below 0 would read outside keylist, so the test stops here if the function is not
    // found.
    ASSERT_GE(henkan, 0);
    EXPECT_EQ(keylist[henkan], "F5");
    EXPECT_EQ(accepted_keylist[henkan], "F5");
    EXPECT_EQ(key_custom_accepted, 1);
    EXPECT_EQ(r->key->style_id, kCustomStyle);
    // A key file marks feprc as well as fepkey, so Apply writes both.
    EXPECT_EQ(save_file_flag, kSaveFepkey | kSaveFeprc);

    // With the customisation chosen, the customised bindings go out.
    const int flags = save_file_flag;
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "fepkey", work + "/out.key"),
              msg(67));
    std::string out = kuvtest::read_file(work + "/out.key");
    EXPECT_NE(out.find(*utf8_to_euc(";Style fepkey.atok8 ＋変更\n")),
              std::string::npos)
        << out;
    // The binding held as F5 in keylist is written as the code 0x94. The newline in front ties the
    // match to a line that begins with henkan, not to a longer name ending in it.
    EXPECT_NE(out.find("\nhenkan\t\t\t0x94"), std::string::npos) << out;
    EXPECT_EQ(save_file_flag, flags);
}

TEST_F(FileKindPages, ARomajiTableComesInAsTheRomajiPagesAndGoesOutAgain) {
    // A customisation of the JIS style, by its header.
    kuvtest::write_file(work + "/my.map",
                        *utf8_to_euc("; KANAMAP.jis\nKA か\nKI き\n"));
    romaji_custom_accepted = 0;
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "KANAMAP", work + "/my.map"),
              Texts{});
    // The table holds kana in EUC, so the expected entries are converted from this source's UTF-8
    // before the comparison.
    const RkTable read = {{"KA", *utf8_to_euc("か")},
                          {"KI", *utf8_to_euc("き")}};
    EXPECT_EQ(rkhyo, read);
    EXPECT_EQ(accepted_rkhyo, read);
    EXPECT_EQ(romaji_custom_accepted, 1);
    EXPECT_EQ(r->romaji->style_id, kRkCustom);
    EXPECT_EQ(save_file_flag, kSaveKanamap | kSaveMode | kSaveFeprc);

    const int flags = save_file_flag;
    EXPECT_EQ(act(file_kind_view(r, kPageExport), "KANAMAP", work + "/out.map"),
              msg(67));
    std::string out = kuvtest::read_file(work + "/out.map");
    // Looks only for each text somewhere in the file; that every romaji still goes with its kana
    // is shown by reading the file back below.
    for (const RkEntry &e : read) {
        EXPECT_NE(out.find(e.romaji), std::string::npos) << out;
        EXPECT_NE(out.find(e.kana), std::string::npos) << out;
    }
    // What was written reads back as the same table.
    romaji_custom_accepted = 0;
    EXPECT_EQ(act(file_kind_view(r, kPageImport), "KANAMAP", work + "/out.map"),
              Texts{});
    EXPECT_EQ(rkhyo, read);
    // The bits were set by the first import already, so importing the same kind again leaves the
    // value as it was.
    EXPECT_EQ(save_file_flag, flags);
}

// A table with no style marker leaves the style as it was; Apply writes it
// all the same, under the plain name.
TEST_F(FileKindPages, ARomajiTableWithoutAMarkerIsWrittenByApply) {
    // The test means something only if the style is not the custom one to begin with; otherwise
    // the check after the import could not tell a kept style from a changed one.
    ASSERT_NE(r->romaji->style_id, kRkCustom);
    kuvtest::write_file(work + "/plain.map", *utf8_to_euc("KA か\nKI き\n"));
    EXPECT_EQ(
        act(file_kind_view(r, kPageImport), "KANAMAP", work + "/plain.map"),
        Texts{});
    EXPECT_NE(r->romaji->style_id, kRkCustom);
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = kuvtest::read_file(defetc_path + "rk/KANAMAP");
    // The pairs came in with a space between them and go out with a tab, one to a line and in the
    // same order.
    EXPECT_NE(out.find(*utf8_to_euc("KA\tか\nKI\tき\n")), std::string::npos)
        << out;
}

// A file in which the reader finds nothing of the kind chosen is no
// success: it says so and changes nothing.
TEST_F(FileKindPages, AnImportThatFindsNothingOfItsKindSaysSo) {
    // Neither file is empty. This one has a comment and a word with no kana beside it; the other
    // has a comment and a binding for a function that does not exist.
    kuvtest::write_file(work + "/k.rc", ";; kuvenvrc\nromkana_table\n");
    kuvtest::write_file(work + "/keys", "; only a comment\nno_such_fn ^A\n");
    // Copies, taken once before both cases, so a change made by the first case would show in the
    // second as well.
    const RkTable table = rkhyo;
    const KeyBindings keys = keylist;
    const RomajiModel romaji = *r->romaji;
    struct Case {
        const char *kind;
        std::string path;
    } cases[] = {{"KANAMAP", work + "/k.rc"}, {"fepkey", work + "/keys"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(act(file_kind_view(r, kPageImport), c.kind, c.path),
                  msg(kMsgNothingOfItsKind));
        EXPECT_EQ(save_file_flag, 0);
        EXPECT_EQ(rkhyo, table);
        EXPECT_EQ(keylist, keys);
        EXPECT_EQ(r->romaji->style_id, romaji.style_id);
        EXPECT_EQ(r->romaji->base_text, romaji.base_text);
    }
}

TEST_F(FileKindPages, BrowsingPutsTheChosenPathIntoTheEntry) {
    GtkWidget *frame = gtk_widget_get_ancestor(
        file_kind_view(r, kPageImport).path_entry, GTK_TYPE_FRAME);
    GtkWidget *browse = button_labelled(frame, "参照");
    ASSERT_NE(browse, nullptr);
    // The file has to exist before it is chosen, because the import page's chooser does not accept
    // a name that is not there.
    kuvtest::write_file(work + "/pick.rc", "");
    gtk_entry_set_text(GTK_ENTRY(file_kind_view(r, kPageImport).path_entry),
                       "start");

    // Registered before the click, since the chooser opens and is answered while the click is
    // being handled. The main window must be insensitive during that time and usable again
    // afterwards.
    kuvgui::when_shown("KuvSysEnv_Client File Selection", [&](GtkWidget *w) {
        EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    });
    gtk_button_clicked(GTK_BUTTON(browse));
    // Cancelling keeps what was typed; only an accepted file replaces the text.
    EXPECT_EQ(entry(file_kind_view(r, kPageImport)), "start");
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));

    kuvgui::when_shown("KuvSysEnv_Client File Selection", [&](GtkWidget *w) {
        kuvgui::accept_file(w, work + "/pick.rc");
    });
    gtk_button_clicked(GTK_BUTTON(browse));
    EXPECT_EQ(entry(file_kind_view(r, kPageImport)), work + "/pick.rc");
}

// The import page's chooser takes only a file that exists; the export
// page's takes a new name.
TEST_F(FileKindPages, BrowsingForAnImportTakesOnlyAFileThatExists) {
    // Both pages are offered the same name, new.rc, which no step of this test creates. The import
    // page therefore keeps "start", while the export page takes the full path.
    for (PageIndex p : {kPageImport, kPageExport}) {
        FileKindPageData &page = file_kind_view(r, p);
        GtkWidget *frame =
            gtk_widget_get_ancestor(page.path_entry, GTK_TYPE_FRAME);
        gtk_entry_set_text(GTK_ENTRY(page.path_entry), "start");
        kuvgui::when_shown(
            "KuvSysEnv_Client File Selection",
            [&](GtkWidget *w) { kuvgui::accept_new_name(w, work, "new.rc"); });
        gtk_button_clicked(GTK_BUTTON(button_labelled(frame, "参照")));
        EXPECT_EQ(entry(page), p == kPageImport ? "start" : work + "/new.rc");
        EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    }
}

} // namespace
