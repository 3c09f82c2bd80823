// The utility's dialogs as a desktop and a screen reader see them: each is a
// dialog transient for the window that opened it, Escape is its Cancel,
// Return in a text field its OK, and every control of every page and dialog
// has a name or a label.
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/gtk/gtkkuventry.h"
#include "envutil/core/locations.h"
#include "envutil/core/record.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/funclist.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/pages/jisho_page.h"
#include "envutil/pages/key_page.h"
#include "envutil/pages/page.h"
#include "envutil/pages/table.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/widgets.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/support/kuvtest.h"

using namespace kuv::env;

using kuvgui::button_labelled;
using kuvgui::descendants;
using kuvgui::drain;
using kuvgui::when_shown;

namespace {

const char *const kUserKuvenvrc =
    "setdic sys/kihon.dic usr/kihon.frq 5 1 0 - - 0\n"
    "setdic usr/user.dic - 5 1 1 - - 0\n";

// Parts of other widgets that screen readers see through their owner.
bool inside_a_control(GtkWidget *w) {
    for (GtkWidget *p = gtk_widget_get_parent(w); p != nullptr;
         p = gtk_widget_get_parent(p)) {
        if (GTK_IS_COMBO_BOX(p) || GTK_IS_TREE_VIEW(p) ||
            GTK_IS_FILE_CHOOSER(p)) {
            return true;
        }
    }
    return false;
}

bool labelled(AtkObject *a) {
    AtkRelationSet *set = atk_object_ref_relation_set(a);
    bool found = false;
    if (set != nullptr) {
        AtkRelation *rel = atk_relation_set_get_relation_by_type(
            set, ATK_RELATION_LABELLED_BY);
        found = rel != nullptr && atk_relation_get_target(rel)->len > 0;
        g_object_unref(set);
    }
    return found;
}

// What a screen reader could not name among the controls below root: a
// control the keyboard reaches (and every combo, whose button takes the
// focus) with neither a labeller nor a name of its own; a combo's value
// is no name.
std::vector<std::string> unnamed_controls(GtkWidget *root) {
    std::vector<std::string> out;
    for (GtkWidget *w : descendants(root)) {
        // A scrolled window passes the focus on to the list it holds.
        bool control = GTK_IS_COMBO_BOX(w) ||
                       (gtk_widget_get_can_focus(w) && !GTK_IS_WINDOW(w) &&
                        !GTK_IS_SCROLLED_WINDOW(w));
        if (!control || inside_a_control(w)) {
            continue;
        }
        AtkObject *a = gtk_widget_get_accessible(w);
        const char *name = atk_object_get_name(a);
        std::string said = name != nullptr ? name : "";
        bool named =
            !said.empty() && !(GTK_IS_COMBO_BOX(w) && said == combo_text(w));
        if (!named && !labelled(a)) {
            out.push_back(std::string(G_OBJECT_TYPE_NAME(w)) + " \"" + said +
                          "\"");
        }
    }
    return out;
}

void press(GtkWidget *window, guint keyval) {
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    ev->key.keyval = keyval;
    // Key bindings, Return's among them, look at the hardware code.
    GdkKeymapKey *keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(
            gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
            &keys, &n) &&
        n > 0) {
        ev->key.hardware_keycode = keys[0].keycode;
    }
    g_free(keys);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                 gdk_display_get_default())));
    gtk_widget_event(window, ev);
    gdk_event_free(ev);
}

class Dialogs : public kuvgui::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        kuvgui::install_default_settings();
        kuvtest::write_file(homedir_path + "kuvenvrc", kUserKuvenvrc);
        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        ASSERT_EQ(x_fi_wr_openfile(r, homedir_path.c_str(), "kuvenvrc"), 0);
        show_pages(r, kFillKuvenvrc);
        drain();
    }
    GtkWidget *main() { return main_window(r).window; }
    void show_page(int n) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), n);
        drain();
    }
    void select_first(GtkWidget *list) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(0, -1);
        gtk_tree_selection_select_path(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
        gtk_tree_path_free(path);
    }
};

TEST_F(Dialogs, EveryControlOfEveryPageIsNamed) {
    GtkNotebook *book = GTK_NOTEBOOK(main_window(r).notebook);
    for (int n = 0; n < gtk_notebook_get_n_pages(book); ++n) {
        show_page(n);
        GtkWidget *page = gtk_notebook_get_nth_page(book, n);
        EXPECT_EQ(unnamed_controls(page), std::vector<std::string>{})
            << gtk_notebook_get_tab_label_text(book, page);
    }
    EXPECT_EQ(unnamed_controls(main()), std::vector<std::string>{});
}

// Each dialog and the dialogs it opens: how it opens from the window it
// stays over, and what it holds for the dialogs under it.
struct Opening {
    const char *title;
    std::function<void(GtkWidget *from)> open;
    std::vector<Opening> inner;
};

TEST_F(Dialogs, EachDialogStaysWithItsWindowIsNamedAndEscapeCancels) {
    auto click = [](GtkWidget *in, const char *label) {
        return [=](GtkWidget *) {
            GtkWidget *b = button_labelled(in, label);
            ASSERT_NE(b, nullptr) << label;
            gtk_button_clicked(GTK_BUTTON(b));
        };
    };
    auto click_in_dialog = [](const char *label) {
        return [=](GtkWidget *from) {
            GtkWidget *b = button_labelled(from, label);
            ASSERT_NE(b, nullptr) << label;
            gtk_button_clicked(GTK_BUTTON(b));
        };
    };
    std::vector<std::pair<int, Opening>> pages = {
        {kPageHenkan,
         {"KuvEnvUtil Nyuryoku Hosei", click(main(), "入力補正設定"), {}}},
        {kPageNyuryoku,
         {"KuvEnvUtil Rakuraku Nyuryoku", click(main(), "楽々入力設定"), {}}},
        {kPageKey,
         {"KuvEnvUtil Key Customize",
          click(main(), "キーカスタマイズ"),
          {{"KuvEnvUtil Key Change",
            [this](GtkWidget *) {
                select_first(key_view(r).function_list);
                gtk_button_clicked(GTK_BUTTON(key_view(r).change_button));
            },
            {}}}}},
        {kPageRomaji,
         {"KuvEnvUtil Romaji Customize",
          click(main(), "ローマ字カスタマイズ"),
          {{"KuvEnvUtil Romaji Add", click_in_dialog("追加"), {}}}}},
        {kPageJisho, {"KuvEnvUtil Dic Add", click(main(), "追加"), {}}},
        {kPageJisho,
         {"KuvEnvUtil Dic Change",
          [this](GtkWidget *) {
              select_first(jisho_view(r).list_view);
              GtkWidget *page = gtk_notebook_get_nth_page(
                  GTK_NOTEBOOK(main_window(r).notebook), kPageJisho);
              gtk_button_clicked(GTK_BUTTON(button_labelled(page, "変更")));
          },
          {}}},
    };
    std::vector<std::string> seen;
    std::function<void(GtkWidget *, const Opening &)> visit =
        [&](GtkWidget *from, const Opening &o) {
            bool shown = false;
            when_shown(o.title, [&, from](GtkWidget *w) {
                shown = true;
                seen.push_back(o.title);
                EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)),
                          GTK_WINDOW(from))
                    << o.title;
                EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(w)),
                          GDK_WINDOW_TYPE_HINT_DIALOG);
                EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(w)),
                          ATK_ROLE_DIALOG);
                EXPECT_TRUE(gdk_window_get_modal_hint(gtk_widget_get_window(w)))
                    << o.title;
                EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(w))) << o.title;
                EXPECT_FALSE(gtk_widget_is_sensitive(from));
                EXPECT_EQ(unnamed_controls(w), std::vector<std::string>{})
                    << o.title;
                for (const Opening &in : o.inner) {
                    visit(w, in);
                    EXPECT_TRUE(gtk_widget_is_sensitive(w)) << in.title;
                }
                press(w, GDK_KEY_Escape);
                if (kuvgui::toplevel_titled(o.title) == w) {
                    ADD_FAILURE() << "Escape left " << o.title << " open";
                    gtk_button_clicked(
                        GTK_BUTTON(button_labelled(w, "キャンセル")));
                }
            });
            o.open(from);
            EXPECT_TRUE(shown) << o.title;
            EXPECT_EQ(kuvgui::toplevel_titled(o.title), nullptr) << o.title;
            EXPECT_TRUE(gtk_widget_is_sensitive(from)) << o.title;
        };
    for (const auto &[page, o] : pages) {
        show_page(page);
        visit(main(), o);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(Dialogs, TheMessageBoxStaysOverItsWindowAndEscapeClosesIt) {
    bool shown = false;
    when_shown("Message", [&](GtkWidget *w) {
        shown = true;
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)),
                  GTK_WINDOW(main()));
        EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(w)),
                  ATK_ROLE_DIALOG);
        press(w, GDK_KEY_Escape);
    });
    envutil_message_dialog_utf8("ok?");
    EXPECT_TRUE(shown);
    EXPECT_EQ(kuvgui::toplevel_titled("Message"), nullptr);
}

// The key-change dialog opened from a row: Return and Escape are keys like
// any other while キー入力 captures, then Return in the field is ＯＫ and
// Escape Cancel; the capture does not change the dialog's width.
TEST_F(Dialogs, ReturnIsOkEscapeIsCancelAndACaptureTakesBoth) {
    show_page(kPageKey);
    int f = -1;
    std::string first_try;
    when_shown("KuvEnvUtil Key Customize", [&](GtkWidget *custom) {
        KeyView &v = key_view(r);
        GtkTreeView *list = GTK_TREE_VIEW(v.function_list);
        GtkTreePath *path = gtk_tree_path_new_from_indices(0, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), path);
        GtkTreeIter it;
        gtk_tree_model_get_iter(gtk_tree_view_get_model(list), &it, path);
        gtk_tree_model_get(gtk_tree_view_get_model(list), &it, 3, &f, -1);
        const std::string before = keylist[f];

        // Escape: the entry's text is left as it was.
        when_shown("KuvEnvUtil Key Change", [&](GtkWidget *w) {
            GtkWidget *capture = button_labelled(w, "キー入力");
            ASSERT_NE(capture, nullptr);
            gint width = 0;
            gtk_widget_get_preferred_width(w, nullptr, &width);
            gtk_entry_set_text(GTK_ENTRY(v.key_entry), "");
            gtk_button_clicked(GTK_BUTTON(capture));
            gint capturing = 0;
            gtk_widget_get_preferred_width(w, nullptr, &capturing);
            EXPECT_EQ(capturing, width);
            press(w, GDK_KEY_Escape);
            gtk_button_clicked(GTK_BUTTON(capture));
            press(w, GDK_KEY_Return);
            ASSERT_NE(v.key_change_window, nullptr);
            first_try = gtk_entry_get_text(GTK_ENTRY(v.key_entry));
            press(w, GDK_KEY_Escape);
        });
        gtk_tree_view_row_activated(list, path,
                                    gtk_tree_view_get_column(list, 0));
        EXPECT_EQ(v.key_change_window, nullptr);
        EXPECT_EQ(keylist[f], before);

        // Return in the field: its text is the binding.
        when_shown("KuvEnvUtil Key Change", [&](GtkWidget *w) {
            gtk_entry_set_text(GTK_ENTRY(v.key_entry), "^Z");
            gtk_widget_grab_focus(v.key_entry);
            press(w, GDK_KEY_Return);
            // A button pressed by a key shows itself pressed for a moment.
            if (!kuvgui::eventually(
                    [&] { return v.key_change_window == nullptr; })) {
                ADD_FAILURE() << "Return left the dialog open";
                gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
            }
        });
        gtk_tree_view_row_activated(list, path,
                                    gtk_tree_view_get_column(list, 0));
        gtk_tree_path_free(path);
        EXPECT_EQ(v.key_change_window, nullptr);
        EXPECT_EQ(keylist[f], "^Z");
        press(custom, GDK_KEY_Escape);
    });
    gtk_button_clicked(GTK_BUTTON(button_labelled(main(), "キーカスタマイズ")));
    EXPECT_EQ(key_view(r).key_custom_dialog, nullptr);
    // Two keys captured, each in the form a binding writes it.
    EXPECT_EQ(first_try.find(' '), first_try.rfind(' ')) << first_try;
    EXPECT_NE(first_try.find(' '), std::string::npos) << first_try;
}

// The entry of Japanese text has keys of its own: Return still presses the
// dialog's ＯＫ, and the row is added.
TEST_F(Dialogs, ReturnInAJapaneseTextFieldIsOk) {
    show_page(kPageJisho);
    JishoView &v = jisho_view(r);
    when_shown("KuvEnvUtil Dic Add", [&](GtkWidget *w) {
        gtk_kuventry_set_text(GTK_KUVENTRY(v.dlg_dic_file), "usr/new.dic");
        gtk_widget_grab_focus(v.dlg_dic_file);
        press(w, GDK_KEY_Return);
        if (!kuvgui::eventually([&] { return v.dlg_window == nullptr; })) {
            ADD_FAILURE() << "Return left the dialog open";
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "キャンセル")));
        }
    });
    GtkWidget *page = gtk_notebook_get_nth_page(
        GTK_NOTEBOOK(main_window(r).notebook), kPageJisho);
    gtk_button_clicked(GTK_BUTTON(button_labelled(page, "追加")));
    EXPECT_EQ(gtk_tree_model_iter_n_children(
                  gtk_tree_view_get_model(GTK_TREE_VIEW(v.list_view)), nullptr),
              3);
}

} // namespace
