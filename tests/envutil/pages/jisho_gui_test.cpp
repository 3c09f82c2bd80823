// The dictionary page in the real window: the list, its Add and Change
// dialog, Delete, the reset, and the file selection dialogs behind every
// "参照" button, driven by choosing a file and pressing OK.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_root.h"
#include "common/gtk/gtkkuventry.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/jisho_page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/filesel.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

using kuvgui::button_labelled;
using kuvgui::drain;

namespace {

// Two setdic lines stand apart, with an unrelated line "foo bar" between them. That lets the Apply
// tests check both where the list goes (the place of the first setdic line) and that lines the
// page does not handle are kept.
const char *const kUserKuvenvrc = "; mine\n"
                                  "setdic\tsys/kihon.dic\tusr/kihon.frq 5 1 0 "
                                  "- - 0\n"
                                  "foo bar\n"
                                  "setdic\tusr/user.dic\t- 10 0 0 - - 0\n"
                                  "setfuzokugo\t\tsys/kihon.fzk\n"
                                  "confirm\n";

// The fields follow the order of a setdic line: dictionary, frequency file, priority, dictionary
// read-only, frequency read-only, the two password files, and the type. So {"5", "1", "0"} here
// means priority 5, dictionary read-only ＯＮ, frequency file ＯＦＦ. "-" stands for an entry left
// empty.
const DicRow kKihon = {
    "sys/kihon.dic", "usr/kihon.frq", "5", "1", "0", "-", "-", "0"};
const DicRow kUser = {"usr/user.dic", "-", "10", "0", "0", "-", "-", "0"};

// The tests find a window by its exact title. In system mode the chooser has another title, so the
// test for that mode spells it out instead of using kChooser.
const char *const kAdd = "KuvEnvUtil Dic Add";
const char *const kChange = "KuvEnvUtil Dic Change";
const char *const kChooser = "KuvEnvUtil File Selection";

std::string text_of(GtkWidget *entry) {
    return gtk_kuventry_get_text(GTK_KUVENTRY(entry));
}

void set_text(GtkWidget *entry, const char *text) {
    gtk_kuventry_set_text(GTK_KUVENTRY(entry), text);
}

// GTK returns a new string that the caller must free, or null when no item is active, which
// becomes "" here.
std::string combo_shows(GtkWidget *combo) {
    gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return s;
}

void click(GtkWidget *button) {
    gtk_button_clicked(GTK_BUTTON(button));
}

// The "参照" button beside an entry of a grid.
GtkWidget *browse_of(GtkWidget *entry) {
    // Relies on the layout of the page and the dialog: an entry and its button share a grid row,
    // and the button is in column 2. If a grid is rearranged, this returns another widget or null.
    GtkWidget *grid = gtk_widget_get_parent(entry);
    gint top = 0;
    gtk_container_child_get(GTK_CONTAINER(grid), entry, "top-attach", &top,
                            nullptr);
    return gtk_grid_get_child_at(GTK_GRID(grid), 2, top);
}

// Gives the corner of the window with its frame, in root coordinates, so that it can be compared
// with what gtk_window_get_position reports for a chooser.
void origin(GtkWidget *window, gint &x, gint &y) {
    gdk_window_get_root_origin(gtk_widget_get_window(window), &x, &y);
}

// rfind with position 0 matches only at the start of the line. "setfuzokugo" is not taken, as it
// differs from "setdic" at the fourth letter.
std::vector<std::string> setdic_lines(const std::string &file) {
    std::vector<std::string> out;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("setdic", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Fixture with the window open on the dictionary page and kUserKuvenvrc read into it. A test acts
// on the widgets, then checks the rows through pull_pages, the save flag, and the file that
// envutil_apply writes. Dialogs run inside the click that opens them, so whatever is to happen in
// a dialog must be registered with when_shown before that click.
class Jisho : public kuvgui::WindowTest {
protected:
    // The user name and the home directory matter to the tests: paths below usr/u1/ are shown with
    // @USR for frequency files, and the chooser test looks for root / "home/u1".
    Jisho() : WindowTest("u1", "home/u1") {}
    void SetUp() override {
        WindowTest::SetUp();
        // The defaults and the user's file have to be on disk before the window is made and the
        // file is read below.
        kuvgui::install_default_settings();
        kuvtest::write_file(homedir_path + "kuvenvrc", kUserKuvenvrc);

        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        // Reading fills the model and show_pages then brings it to the widgets, so the two calls
        // belong in this order.
        ASSERT_EQ(x_fi_wr_openfile(r, homedir_path.c_str(), "kuvenvrc"), 0);
        show_pages(r, kFillKuvenvrc);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook),
                                      kPageJisho);
        // Events still pending from showing and filling the page are handled first. Whatever they
        // set is then cleared below, so a test sees a save flag or a sensitive Apply button only
        // from its own actions.
        drain();
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
    // The model and the view are reached through r on every call, so a test does not hold on to
    // pointers from an earlier state.
    JishoPageModel &j() { return *r->jisho; }
    JishoView &v() { return jisho_view(r); }
    GtkWidget *page() {
        return gtk_notebook_get_nth_page(GTK_NOTEBOOK(main_window(r).notebook),
                                         kPageJisho);
    }
    GtkWidget *page_button(const char *label) {
        GtkWidget *w = button_labelled(page(), label);
        EXPECT_NE(w, nullptr) << label;
        return w;
    }
    // The rows as Apply would write them.
    std::vector<DicRow> rows() {
        // The list in the model is read after the pages have been pulled into it; without this the
        // model could lag behind the widgets.
        pull_pages(r);
        return j().list;
    }
    void select(int row) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
        // Selecting through the tree selection emits its "changed" signal, and it is this that
        // makes Change and Delete sensitive. The cursor is not asked for here, unlike in
        // OnlyTheUserChoosesARow.
        gtk_tree_selection_select_path(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(v().list_view)), path);
        gtk_tree_path_free(path);
    }
    // Runs fn in the dictionary dialog that button opens; fn closes it.
    void in_dialog(const char *button, const char *title,
                   std::function<void(GtkWidget *)> fn) {
        // Registered before the click, because the click returns only when the dialog has closed.
        // The main window must be insensitive while the dialog is up and sensitive again
        // afterwards, and dlg_window must be back to null. An fn that leaves the dialog open would
        // keep the click from returning.
        kuvgui::when_shown(title, [this, fn](GtkWidget *w) {
            EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
            fn(w);
        });
        click(page_button(button));
        EXPECT_EQ(v().dlg_window, nullptr);
        EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    }
    // Answers the next message dialog, keeping its text in shown.
    void expect_message(std::string &shown) {
        // This only registers the answer, so it has to be called before the action that raises the
        // message. The text is appended to shown, which must therefore start empty and live until
        // the message has come up.
        kuvgui::when_shown("Message", [&shown](GtkWidget *w) {
            for (GtkWidget *d : kuvgui::descendants(w)) {
                // The label inside a button is skipped, otherwise "ＯＫ" would become part of the
                // text that is compared.
                if (GTK_IS_LABEL(d) &&
                    !GTK_IS_BUTTON(gtk_widget_get_parent(d))) {
                    shown += gtk_label_get_text(GTK_LABEL(d));
                }
            }
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
        });
    }
    // A file the chooser can select.
    std::string make_file(const std::string &path) {
        // An empty file is enough, since the tests look at the path alone. The path is returned so
        // that the call can stand inside a table of cases.
        kuvtest::write_file(path, "");
        return path;
    }
};

// Each part of the file reaches its widget: two setdic lines become two rows, with "foo bar"
// between them passed over, and "confirm" shows as "毎回確認する". No row is selected at first, so
// Change and Delete are off.
TEST_F(Jisho, TheFileShowsInThePage) {
    EXPECT_EQ(rows(), (std::vector<DicRow>{kKihon, kUser}));
    EXPECT_EQ(text_of(v().fuzokugo_entry), "sys/kihon.fzk");
    EXPECT_EQ(combo_shows(v().create_entry), "毎回確認する");
    EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button));
    EXPECT_FALSE(gtk_widget_get_sensitive(v().delete_button));
    select(1);
    EXPECT_TRUE(gtk_widget_get_sensitive(v().change_button));
    EXPECT_TRUE(gtk_widget_get_sensitive(v().delete_button));
    // Selecting a row is not a change, so there is nothing to save.
    EXPECT_EQ(save_file_flag, 0);
}

// The list gives its columns the widths GTK would size them to (the title
// or the widest text, whichever is wider), as the rows come and go: a view
// of the same rows whose columns GTK sizes itself, beside it, has the same.
TEST_F(Jisho, ColumnsAreAsWideAsTheirTitleOrTheirWidestText) {
    GtkTreeView *list = GTK_TREE_VIEW(v().list_view);
    GtkTreeModel *shown = gtk_tree_view_get_model(list);
    const int columns = gtk_tree_model_get_n_columns(shown);
    // Builds the reference view on the model the list has at that moment, so it must be called
    // again after the rows change. View column c shows model column c as text, with the title
    // copied from the list.
    auto sized = [&] {
        GtkTreeView *ref = GTK_TREE_VIEW(
            gtk_tree_view_new_with_model(gtk_tree_view_get_model(list)));
        for (int c = 0; c < columns; ++c) {
            GtkTreeViewColumn *col = gtk_tree_view_get_column(list, c);
            gtk_tree_view_append_column(
                ref, gtk_tree_view_column_new_with_attributes(
                         gtk_tree_view_column_get_title(col),
                         gtk_cell_renderer_text_new(), "text", c, nullptr));
        }
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(ref));
        gtk_widget_show_all(window);
        // A column has no width until it has been laid out, so the window is shown and its events
        // handled before the widths are read.
        drain();
        std::vector<int> widths;
        // Columns 0 and 1 are left out of the comparison. widths below starts at the same column,
        // or the two vectors would not line up.
        for (int c = 2; c < columns; ++c) {
            widths.push_back(gtk_tree_view_column_get_width(
                gtk_tree_view_get_column(ref, c)));
        }
        // Destroying the window also ends the second view, so it does not stay attached to the
        // model while the test changes the rows.
        gtk_widget_destroy(window);
        return widths;
    };
    auto widths = [&] {
        std::vector<int> out;
        for (int c = 2; c < columns; ++c) {
            out.push_back(gtk_tree_view_column_get_width(
                gtk_tree_view_get_column(list, c)));
        }
        return out;
    };
    // Ours once laid out again (within a second) as the other's are.
    auto ours = [&](const std::vector<int> &want) {
        // The iteration does not block, so the deadline is checked even when no event arrives.
        // After a second the widths are returned as they are, and a failure then prints the real
        // numbers instead of hanging.
        gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC;
        while (widths() != want && g_get_monotonic_time() < until) {
            g_main_context_iteration(nullptr, FALSE);
        }
        return widths();
    };
    std::vector<int> want = sized();
    EXPECT_EQ(ours(want), want) << "as read";
    // The long password path is much wider than the "-" in that column of the other rows, so the
    // column has to grow.
    in_dialog("追加", kAdd, [this](GtkWidget *w) {
        set_text(v().dlg_dic_file, "usr/long.dic");
        set_text(v().dlg_dic_passwd, "/a/rather/long/path/to/a/password.file");
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(v().dlg_priority), 127);
        click(button_labelled(w, "ＯＫ"));
    });
    std::vector<int> wide = sized();
    EXPECT_EQ(ours(wide), wide) << "with a long row added";
    // The added row went to the end, after kKihon at 0 and kUser at 1, so it is row 2.
    select(2);
    click(page_button("削除"));
    want = sized();
    EXPECT_EQ(ours(want), want) << "with it deleted again";
    // Makes sure the long row really changed the widths. If it had not, the comparisons above
    // would also pass for a list that never adjusts its columns.
    EXPECT_NE(want, wide);
}

// The first dialog sets nothing but the name, to pin down the defaults; the second sets the
// remaining fields to other values, to show that each widget ends up in its own field.
TEST_F(Jisho, AddWithTheDefaultsAppendsTheRowAndApplyWritesTheList) {
    in_dialog("追加", kAdd, [this](GtkWidget *w) {
        EXPECT_EQ(text_of(v().dlg_dic_file), "");
        set_text(v().dlg_dic_file, "usr/new.dic");
        click(button_labelled(w, "ＯＫ"));
    });
    // From the defaults: the empty frequency and password entries become "-", the priority is 5,
    // the dictionary is read-only (1), the frequency file is not (0), and the type is 0.
    DicRow added = {"usr/new.dic", "-", "5", "1", "0", "-", "-", "0"};
    EXPECT_EQ(rows(), (std::vector<DicRow>{kKihon, kUser, added}));
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).apply_button));

    // Another choice of every field, and the creation word.
    in_dialog("追加", kAdd, [this](GtkWidget *w) {
        set_text(v().dlg_dic_file, "/opt/rev.dic");
        set_text(v().dlg_freq_file, "usr/@USR/rev.frq");
        set_text(v().dlg_dic_passwd, "/etc/dic.pw");
        set_text(v().dlg_freq_passwd, "/etc/frq.pw");
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(v().dlg_priority), 127);
        // ＯＦＦ and ＯＮ are the opposites of the defaults. They give 0 and 1 in the fourth and fifth
        // fields, and "逆引き変換" gives 1 in the last.
        kuvgui::choose(v().dlg_dic_ro, "ＯＦＦ");
        kuvgui::choose(v().dlg_freq_ro, "ＯＮ");
        kuvgui::choose(v().dlg_dic_type, "逆引き変換");
        click(button_labelled(w, "ＯＫ"));
    });
    // The creation word has no dialog of its own. The choice is made on the page and is written by
    // Apply as "no_create".
    kuvgui::choose(v().create_entry, "作らない");
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = kuvtest::read_file(homedir_path + "kuvenvrc");
    // Tabs follow the keyword and the dictionary name, and single blanks separate the rest. The
    // last row thus reads 127 for the priority, 0 1 for the read-only pair, both password files,
    // and 1 for the type.
    EXPECT_EQ(setdic_lines(out),
              (std::vector<std::string>{
                  "setdic\tsys/kihon.dic\tusr/kihon.frq 5 1 0 - - 0",
                  "setdic\tusr/user.dic\t- 10 0 0 - - 0",
                  "setdic\tusr/new.dic\t- 5 1 0 - - 0",
                  "setdic\t/opt/rev.dic\tusr/@USR/rev.frq 127 0 1 /etc/dic.pw "
                  "/etc/frq.pw 1"}));
    // The list in place of the first setdic line; the other lines stay.
    EXPECT_NE(out.find("; mine\nsetdic\tsys/kihon.dic"), std::string::npos);
    EXPECT_NE(out.find("\nfoo bar\n"), std::string::npos);
    // The new creation word stands where "confirm" stood, right after the setfuzokugo line.
    EXPECT_NE(out.find("\nsetfuzokugo\t\tsys/kihon.fzk\nno_create\n"),
              std::string::npos);
}

TEST_F(Jisho, AnAddedRowBelowTheVisibleOnesIsScrolledIntoView) {
    // Thirty rows are more than the list can show at once, so a row added at the end would stay
    // out of sight unless the page scrolls to it.
    std::string many;
    for (int i = 0; i < 30; ++i) {
        many += "setdic\td" + std::to_string(i) + ".dic\t- 5 1 0 - - 0\n";
    }
    kuvtest::write_file(homedir_path + "kuvenvrc", many);
    // Reading the file again replaces the two rows from SetUp. The thirty rows take indexes 0 to
    // 29.
    ASSERT_EQ(x_fi_wr_openfile(r, homedir_path.c_str(), "kuvenvrc"), 0);
    show_pages(r, kFillKuvenvrc);
    drain();
    in_dialog("追加", kAdd, [this](GtkWidget *w) {
        set_text(v().dlg_dic_file, "last.dic");
        click(button_labelled(w, "ＯＫ"));
    });
    GtkTreeView *view = GTK_TREE_VIEW(v().list_view);
    // The scrolling takes effect when the view is laid out again, so the range is polled. The new
    // row follows index 29, which makes it row 30. The index is read only if GTK reports a range,
    // and gtk_tree_path_free accepts the null paths left otherwise.
    EXPECT_TRUE(kuvgui::eventually([view] {
        GtkTreePath *first = nullptr;
        GtkTreePath *last = nullptr;
        bool shown = gtk_tree_view_get_visible_range(view, &first, &last) &&
                     gtk_tree_path_get_indices(last)[0] == 30;
        gtk_tree_path_free(first);
        gtk_tree_path_free(last);
        return shown;
    }));
}

TEST_F(Jisho, OkRefusesAMissingDuplicateOrBlankName) {
    // One case for each refusal: an empty name gives message 55, the name of an existing row 56,
    // and a name with a blank 57. Blanks separate the fields of a setdic line, so "my dic" would
    // be read back as two fields.
    struct Case {
        const char *file;
        int message;
    } cases[] = {{"", 55}, {"usr/user.dic", 56}, {"my dic", 57}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string shown;
        in_dialog("追加", kAdd, [&](GtkWidget *w) {
            set_text(v().dlg_dic_file, c.file);
            // The answer to the message must be in place before ＯＫ is clicked, as the message
            // comes up during that click.
            expect_message(shown);
            click(button_labelled(w, "ＯＫ"));
            EXPECT_EQ(kuvgui::toplevel_titled(kAdd), w); // still open
            // After the refusal the dialog is still up, and in_dialog needs it closed before its
            // click can return.
            click(button_labelled(w, "キャンセル"));
        });
        // The message table is in EUC and the labels are in UTF-8, so the expected text is
        // converted before the comparison.
        EXPECT_EQ(shown, euc_to_utf8_lossy(envutil_msg(c.message)));
    }
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(save_file_flag, 0);
}

TEST_F(Jisho, ChangeStartsFromTheRowAndMayKeepItsName) {
    // Row 1 is kUser, so the dialog must show 10, ＯＦＦ twice (0 and 0) and "正引き変換" (0). A "-" in
    // the row comes up as an empty entry, the reverse of what ＯＫ does with an empty one.
    select(1);
    in_dialog("変更", kChange, [this](GtkWidget *w) {
        EXPECT_EQ(text_of(v().dlg_dic_file), "usr/user.dic");
        EXPECT_EQ(text_of(v().dlg_freq_file), ""); // "-"
        EXPECT_EQ(
            gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(v().dlg_priority)),
            10);
        EXPECT_EQ(combo_shows(v().dlg_dic_ro), "ＯＦＦ");
        EXPECT_EQ(combo_shows(v().dlg_freq_ro), "ＯＦＦ");
        EXPECT_EQ(combo_shows(v().dlg_dic_type), "正引き変換");
        click(button_labelled(w, "キャンセル"));
    });
    EXPECT_EQ(save_file_flag, 0);

    select(0);
    // The name is left alone here. ＯＫ must accept it although a row of that name exists, because
    // that row is the one being changed.
    in_dialog("変更", kChange, [this](GtkWidget *w) {
        EXPECT_EQ(text_of(v().dlg_freq_file), "usr/kihon.frq");
        EXPECT_EQ(combo_shows(v().dlg_dic_ro), "ＯＮ");
        kuvgui::choose(v().dlg_freq_ro, "ＯＮ");
        kuvgui::choose(v().dlg_dic_type, "逆引き変換");
        click(button_labelled(w, "ＯＫ"));
    });
    DicRow changed = kKihon;
    // Index 4 is the frequency file's read-only field and index 7 the type, the two that were
    // chosen in the dialog. The row keeps its place in the list.
    changed[4] = "1";
    changed[7] = "1";
    EXPECT_EQ(rows(), (std::vector<DicRow>{changed, kUser}));
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);

    // Changing it to the name of the other row is refused.
    select(0);
    std::string shown;
    in_dialog("変更", kChange, [&](GtkWidget *w) {
        set_text(v().dlg_dic_file, "usr/user.dic");
        expect_message(shown);
        click(button_labelled(w, "ＯＫ"));
        click(button_labelled(w, "キャンセル"));
    });
    // Message 56 is the one Add gives for a duplicate. The dialog was then cancelled, so the
    // refused name goes nowhere.
    EXPECT_EQ(shown, euc_to_utf8_lossy(envutil_msg(56)));
}

TEST_F(Jisho, DeletingEveryRowWritesNoSetdicLine) {
    // Deletes from the end, so that index 0 still means the first row on the second pass. After
    // each deletion nothing is selected, and the buttons must go off again.
    for (int row : {1, 0}) {
        select(row);
        click(page_button("削除"));
        EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button));
        EXPECT_FALSE(gtk_widget_get_sensitive(v().delete_button));
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    // Without a selection, Change opens nothing.
    click(page_button("変更"));
    // gtk_button_clicked emits the signal on an insensitive button too, so what is tried here is
    // the handler's own check for a selected row.
    EXPECT_EQ(v().dlg_window, nullptr);
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = kuvtest::read_file(homedir_path + "kuvenvrc");
    // With an empty list no setdic line is left in the file, while the lines the page does not
    // handle are still written.
    EXPECT_TRUE(setdic_lines(out).empty()) << out;
    EXPECT_NE(out.find("\nfoo bar\n"), std::string::npos);
}

// GTK selects a row by itself when the list takes the focus without a
// cursor (switching to the page, tabbing into it) and when the cursor row
// is deleted; Change and Delete would then act on a row nobody chose.
TEST_F(Jisho, OnlyTheUserChoosesARow) {
    auto *view = GTK_TREE_VIEW(v().list_view);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
    // Checks the selection and both buttons together, as a button left on without a selection
    // would be wrong too.
    auto nothing_chosen = [&](const char *when) {
        EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 0) << when;
        EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button)) << when;
        EXPECT_FALSE(gtk_widget_get_sensitive(v().delete_button)) << when;
    };
    gtk_widget_grab_focus(v().list_view);
    // GTK may select a row while it handles the focus events, so these are run before the check;
    // the same holds after the deletion below.
    drain();
    nothing_chosen("focus");

    // A click sets the cursor and selects that row.
    GtkTreePath *path = gtk_tree_path_new_from_indices(0, -1);
    // Sets the cursor as a click does. Once the cursor row is deleted, GTK would move on to the
    // neighbouring row, which is the case tried next.
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    gtk_tree_path_free(path);
    EXPECT_TRUE(gtk_widget_get_sensitive(v().delete_button));
    click(page_button("削除"));
    drain();
    nothing_chosen("delete");
    EXPECT_EQ(rows(), (std::vector<DicRow>{kUser}));
}

// A dictionary path loses the server's dictionary directory wherever it lies below it. A frequency
// path is shortened only below the user's own usr/u1/, which becomes usr/@USR/; otherwise it stays
// whole. The case of u10 shows that the user name has to match up to the slash and not just as a
// prefix.
TEST_F(Jisho, BrowsedPathsForUserU1) {
    const std::string dic = server_dic_dir();
    struct Case {
        std::string path;
        std::string as_dic;
        std::string as_freq;
    } cases[] = {
        {dic + "usr/u1/x.h", "usr/u1/x.h", "usr/@USR/x.h"},
        {"/tmp/x.h", "/tmp/x.h", "/tmp/x.h"},
        {dic + "sys/x.h", "sys/x.h", dic + "sys/x.h"},
        // Another user whose name begins with u1.
        {dic + "usr/u10/x.h", "usr/u10/x.h", dic + "usr/u10/x.h"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dic_file_text(c.path), c.as_dic) << c.path;
        EXPECT_EQ(freq_file_text(c.path, "u1"), c.as_freq) << c.path;
    }
}

TEST_F(Jisho, ResetTakesTheListFromTheInstalledDefaults) {
    // A setdic line needs exactly eight fields after the keyword. The lines for a.dic, with seven,
    // and b.dic, with nine, are dropped. The line for c.dic ends in a backslash, is joined with
    // the next one and then has eight, so it alone makes a row.
    kuvtest::write_file(deflib_path + "kuvenvrc",
                        "setdic a.dic - 1 1 0 - -\n"         // seven
                        "setdic b.dic - 1 1 0 - - 0 9\n"     // nine
                        "setdic\tc.dic\t\\\n- 2 1 0 - - 0\n" // joined
                        "setfuzokugo\t\tsys/std.fzk\n"
                        "no_create\n");
    // A row is selected first, so that the checks on Change and Delete below show that the reset
    // ends the selection.
    select(0);
    click(page_button("初期設定に戻す"));
    EXPECT_EQ(rows(), (std::vector<DicRow>{
                          {"c.dic", "-", "2", "1", "0", "-", "-", "0"}}));
    EXPECT_EQ(text_of(v().fuzokugo_entry), "sys/std.fzk");
    EXPECT_EQ(combo_shows(v().create_entry), "作らない");
    EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button));
    EXPECT_FALSE(gtk_widget_get_sensitive(v().delete_button));
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
}

TEST_F(Jisho, ResetWithoutTheDefaultFileLeavesThePage) {
    std::string missing = deflib_path + "kuvenvrc";
    // SetUp installed this file, so it has to be removed to make the reset fail.
    unlink(missing.c_str());
    std::string shown;
    expect_message(shown);
    click(page_button("初期設定に戻す"));
    // The message is the full path of the file followed directly by text 62.
    EXPECT_EQ(shown, missing + euc_to_utf8_lossy(envutil_msg(62)));
    EXPECT_EQ(rows(), (std::vector<DicRow>{kKihon, kUser}));
    // A failed reset must not touch the model halfway: the rows, the creation mode and the save
    // flag are all as they were before.
    EXPECT_EQ(j().create_mode, "confirm");
    EXPECT_EQ(save_file_flag, 0);
}

TEST_F(Jisho, AttachedWordFileCancelAndAccept) {
    GtkWidget *browse = browse_of(v().fuzokugo_entry);
    // Cancel comes first, while the entry still holds the text from the file, so any change to it
    // would show.
    kuvgui::when_shown(kChooser, [this](GtkWidget *w) {
        EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
        click(gtk_dialog_get_widget_for_response(GTK_DIALOG(w),
                                                 GTK_RESPONSE_CANCEL));
    });
    click(browse);
    EXPECT_EQ(filesel_accepted, 0);
    EXPECT_EQ(text_of(v().fuzokugo_entry), "sys/kihon.fzk");
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    EXPECT_EQ(save_file_flag, 0);

    struct Case {
        std::string path;
        // A file below the server's dictionary directory is shown without that directory, and one
        // elsewhere with its full path.
        std::string shown;
    } cases[] = {{server_dic_dir() + "sys/new.fzk", "sys/new.fzk"},
                 {root / "tmp/x.fzk", root / "tmp/x.fzk"}};
    for (const Case &c : cases) {
        make_file(c.path);
        kuvgui::when_shown(
            kChooser, [&c](GtkWidget *w) { kuvgui::accept_file(w, c.path); });
        // The chooser has closed when this returns, so the lambda above may refer to the loop
        // variable c.
        click(browse);
        EXPECT_EQ(filesel_accepted, 1);
        // filesel_path keeps the full path chosen; the shortening applies to the text put into the
        // entry.
        EXPECT_EQ(filesel_path, c.path);
        EXPECT_EQ(text_of(v().fuzokugo_entry), c.shown);
    }
    EXPECT_EQ(save_file_flag, kSaveKuvenvrc);
    // The entry's text is pulled into the model as Apply does it. The last file chosen is the one
    // that counts.
    pull_pages(r);
    EXPECT_EQ(j().fuzokugo, root / "tmp/x.fzk");
}

// OK with no file chosen, or on a name that does not exist, leaves the
// entry as it was: the chooser would name a file that is not there.
TEST_F(Jisho, AChooserOkOnNoFileLeavesTheEntry) {
    GtkWidget *browse = browse_of(v().fuzokugo_entry);
    // The library tree without its dictionary directory.
    ASSERT_FALSE(kuvtest::file_exists(server_dic_dir()));
    // The files called keep are there so that their directories exist. The dictionary directory
    // itself stays absent, which is the case the first chooser meets.
    kuvtest::write_file(kuv_lib_tree() + "/keep", "");
    kuvtest::write_file(root / "tmp/keep", "");
    // OK once the chooser has settled on a folder.
    kuvgui::when_shown(kChooser, [this](GtkWidget *w) {
        EXPECT_TRUE(kuvgui::eventually([w] {
            gchar *d = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
            g_free(d);
            return d != nullptr;
        }));
        click(gtk_dialog_get_widget_for_response(GTK_DIALOG(w),
                                                 GTK_RESPONSE_ACCEPT));
    });
    click(browse);
    kuvgui::when_shown(kChooser, [this](GtkWidget *w) {
        // Here the folder exists but the name typed into it does not.
        kuvgui::accept_new_name(w, root / "tmp", "absent.fzk");
    });
    click(browse);
    EXPECT_EQ(filesel_accepted, 0);
    // Had either chooser passed on a name, the entry would no longer show the text from the file.
    EXPECT_EQ(text_of(v().fuzokugo_entry), "sys/kihon.fzk");
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
    EXPECT_EQ(save_file_flag, 0);
}

TEST_F(Jisho, ChooserTitlePlacementDirectoryButtonsInSystemMode) {
    // Set before the chooser is opened, since the title waited for below is the one used in system
    // mode.
    system_flg = 1;
    std::string home = root / "home/u1";
    kuvgui::when_shown("KuvSysEnv_Client File Selection", [this,
                                                           home](GtkWidget *w) {
        gint x = 0, y = 0, dx = 0, dy = 0;
        origin(main_window(r).window, x, y);
        gtk_window_get_position(GTK_WINDOW(w), &dx, &dy);
        // The chooser is placed 40 pixels to the right of and below its parent's corner, so the
        // parent stays partly visible.
        EXPECT_EQ(dx, x + 40);
        EXPECT_EQ(dy, y + 40);
        // Its OK button on a 1024x768 screen, once the window has its size.
        EXPECT_TRUE(kuvgui::eventually([w, dx, dy] {
            gint width = 0, height = 0;
            gtk_window_get_size(GTK_WINDOW(w), &width, &height);
            return dx + width <= 1024 && dy + height <= 768;
        }));
        GtkFileChooser *fc = GTK_FILE_CHOOSER(w);
        EXPECT_FALSE(gtk_file_chooser_get_create_folders(fc));
        // Renaming and deleting from the chooser's context menu are off.
        GActionGroup *items = nullptr;
        // The action group belongs to a widget inside the chooser, so the descendants are searched
        // for the first one that has a group named "item".
        for (GtkWidget *d : kuvgui::descendants(w)) {
            if (items == nullptr) {
                items = gtk_widget_get_action_group(d, "item");
            }
        }
        ASSERT_NE(items, nullptr);
        for (const char *op : {"rename", "delete", "trash"}) {
            EXPECT_FALSE(g_action_group_get_action_enabled(items, op)) << op;
        }
        // GTK hands over both the list and its strings, hence the g_slist_free_full after they
        // have been copied.
        GSList *list = gtk_file_chooser_list_shortcut_folders(fc);
        std::vector<std::string> shortcuts;
        for (GSList *l = list; l != nullptr; l = l->next) {
            shortcuts.push_back(static_cast<char *>(l->data));
        }
        g_slist_free_full(list, g_free);
        std::string server = server_dic_dir();
        server.pop_back(); // the chooser names folders without "/"
        // The user's home and the server's dictionary directory must both be there; other
        // shortcuts are allowed.
        for (const std::string &dir : {home, server}) {
            EXPECT_NE(std::find(shortcuts.begin(), shortcuts.end(), dir),
                      shortcuts.end())
                << dir;
        }
        click(button_labelled(w, "ホームディレクトリ"));
        // The chooser changes its folder some time after the click. Cancel is therefore pressed
        // only once the home directory is the current folder.
        kuvgui::when(
            [fc, home] {
                gchar *now = gtk_file_chooser_get_current_folder(fc);
                bool there = now != nullptr && home == now;
                g_free(now);
                return there;
            },
            [w] {
                click(gtk_dialog_get_widget_for_response(GTK_DIALOG(w),
                                                         GTK_RESPONSE_CANCEL));
            },
            "the home directory");
    });
    // The home directory must exist before the chooser opens, or the button could not lead there.
    kuvtest::write_file(home + "/keep", "");
    click(browse_of(v().fuzokugo_entry));
    EXPECT_EQ(filesel_accepted, 0);
}

// Three windows are stacked here: the main window, the Add dialog and a chooser. Each chooser must
// block both windows below it and, once closed, give back just the dialog.
TEST_F(Jisho, ChoosersOverTheDictionaryDialog) {
    std::string dic = server_dic_dir();
    in_dialog("追加", kAdd, [&](GtkWidget *w) {
        // Each browse button, its chooser and what the entry then holds.
        struct Case {
            GtkWidget *entry;
            std::string path;
            std::string shown;
            bool with_dirs;
        } cases[] = {
            {v().dlg_freq_file, make_file(dic + "usr/u1/x.frq"),
             "usr/@USR/x.frq", true},
            {v().dlg_dic_file, make_file(dic + "usr/u1/x.h"), "usr/u1/x.h",
             true},
            {v().dlg_dic_passwd, make_file(dic + "sys/x.pw"), dic + "sys/x.pw",
             false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path);
            kuvgui::when_shown(kChooser, [&](GtkWidget *fc) {
                EXPECT_FALSE(gtk_widget_get_sensitive(w));
                EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
                gint x = 0, y = 0, dx = 0, dy = 0;
                // The offset is measured from the dialog, which is the chooser's parent here, and
                // not from the main window.
                origin(w, x, y);
                gtk_window_get_position(GTK_WINDOW(fc), &dx, &dy);
                EXPECT_EQ(dx, x + 40);
                EXPECT_EQ(dy, y + 40);
                // The directory buttons are the chooser's extra widget, so a null one means there
                // are none.
                EXPECT_EQ(gtk_file_chooser_get_extra_widget(
                              GTK_FILE_CHOOSER(fc)) != nullptr,
                          c.with_dirs);
                kuvgui::accept_file(fc, c.path);
            });
            click(browse_of(c.entry));
            EXPECT_EQ(text_of(c.entry), c.shown);
            EXPECT_TRUE(gtk_widget_get_sensitive(w));
            // The dialog is still up, so the main window has to stay insensitive although the
            // chooser is gone.
            EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
        }
        click(button_labelled(w, "ＯＫ"));
    });
    // The chosen paths end up in the row as the entries showed them. The second password file was
    // not set, so it is "-", and the other fields have their defaults.
    EXPECT_EQ(rows().back(), (DicRow{"usr/u1/x.h", "usr/@USR/x.frq", "5", "1",
                                     "0", dic + "sys/x.pw", "-", "0"}));
}

TEST_F(Jisho, DirectoryOnlyChooserAndCallsWithoutStartOrParent) {
    std::string dir = root / "import";
    kuvtest::write_file(dir + "/keep", "");
    kuvgui::when_shown(kChooser, [dir](GtkWidget *w) {
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)),
                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        kuvgui::accept_file(w, dir);
    });
    // The last argument, 1, asks for a directory. The chosen one is reported with a "/" at its
    // end, which the chooser itself does not give.
    file_selection_plain((root / "").c_str(), main_window(r).window, 1);
    EXPECT_EQ(filesel_accepted, 1);
    EXPECT_EQ(filesel_path, dir + "/");
    EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));

    // A call without a start directory or without a parent opens nothing and leaves the earlier
    // result in place. The events are run before the check so that a chooser still on its way
    // would be found.
    file_selection_plain(nullptr, main_window(r).window, 0);
    file_selection_with_dirs("/tmp/", nullptr);
    drain();
    EXPECT_EQ(kuvgui::toplevel_titled(kChooser), nullptr);
    EXPECT_EQ(filesel_accepted, 1);
    EXPECT_EQ(filesel_path, dir + "/");
}

} // namespace
