// The key page in the real window: the styles, what Apply writes for them,
// the customize and key-change dialogs with their messages, the reset.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include "common/base/euc_utf8.h"
#include "common/base/kuv_root.h"
#include "envutil/core/locations.h"
#include "envutil/core/messages.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/keysym_map.h"
#include "envutil/pages/key_page.h"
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

using kuvgui::button_labelled;
using kuvgui::choose;
using kuvgui::drain;
using kuvgui::when_shown;

namespace {

// The dialogs are found by these titles, as the change window opens on top of the customize
// window.
constexpr const char *kCustomize = "KuvEnvUtil Key Customize";
constexpr const char *kChange = "KuvEnvUtil Key Change";

// The key files and the message table are in EUC while this source is in UTF-8, so Japanese text
// put into or looked for in a file goes through here.
std::string euc(std::string_view utf8) {
    return utf8_to_euc(utf8).value();
}

// The number returned indexes both funclist and keylist, and it is also what the customize list
// keeps in its hidden function column.
int fn(const char *keyword) {
    return func_index(keyword);
}

// Fixture for the key page. The window is not made in SetUp but in open, so that a test can first
// change the files that are read. A test then works through change, for one binding, inside
// customize, for the whole dialog, and checks keylist, the widgets and the files Apply writes.
class KeyPage : public kuvgui::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // These bindings and the accepted flag are globals that outlive the window, so they are
        // cleared or one test would start with another's customisation.
        keylist = KeyBindings{};
        accepted_keylist = KeyBindings{};
        key_custom_accepted = 0;
        // The key-name table is remembered once read. It is forgotten here so that each test reads
        // the one in its own tree.
        keymap_forget_for_testing();
        kuvgui::install_default_settings();
    }
    // The window as start-up leaves it, with the user's key file (or the
    // product's) read, at the key page.
    void open(const std::string &user_fepkey = "") {
        // An empty argument writes no user file, and the search below then finds the product's key
        // file.
        if (!user_fepkey.empty()) {
            kuvtest::write_file(homedir_path + "fepkey", user_fepkey);
        }
        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        gtk_widget_show_all(main_window(r).window);
        const std::string *dir = cl_search_rc_file("fepkey", kRcFepkey);
        ASSERT_NE(dir, nullptr);
        ASSERT_EQ(x_fk_openfile(r, dir->c_str(), "fepkey"), 0);
        show_pages(r, kFillFepkey);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), 3);
        drain();
        // Cleared last, after the pending events, so that a test sees only its own changes.
        save_file_flag = 0;
        gtk_widget_set_sensitive(main_window(r).apply_button, FALSE);
    }
    KeyModel &m() { return *r->key; }
    KeyView &v() { return key_view(r); }
    GtkWidget *page_button(const char *label) {
        GtkWidget *w = button_labelled(
            gtk_notebook_get_nth_page(GTK_NOTEBOOK(main_window(r).notebook), 3),
            label);
        EXPECT_NE(w, nullptr) << label;
        return w;
    }
    // Index 0 is the product's own style, 1 ＡＴＯＫ風, 2 ＭＳ−ＩＭＥ風, 3 ＥＧＧ風, and 4 the user's
    // customisation, which is sensitive only when there is one.
    bool active(int i) {
        return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v().radio[i]));
    }
    std::string label_text(GtkWidget *w) {
        return gtk_label_get_text(GTK_LABEL(w));
    }
    std::string home(const char *name) {
        std::string p = homedir_path + name;
        // A missing file gives a text no key file contains, so a comparison fails with a readable
        // result.
        return kuvtest::file_exists(p) ? kuvtest::read_file(p) : "(none)";
    }
    std::string shipped(const char *name) {
        return kuvtest::read_file(kuvtest::source_dir() + "/data/ja_JP/" +
                                  name);
    }
    // The customize list's rows, in order: function number and keys shown.
    std::vector<std::pair<int, std::string>> listed() {
        std::vector<std::pair<int, std::string>> out;
        GtkTreeModel *model =
            gtk_tree_view_get_model(GTK_TREE_VIEW(v().function_list));
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok;
             ok = gtk_tree_model_iter_next(model, &it)) {
            int f = -1;
            gchar *keys = nullptr;
            // Model column 3 holds the function number and column 2 the keys as shown. GTK returns
            // a copy of the string, which is freed after use; a null one counts as no keys.
            gtk_tree_model_get(model, &it, 3, &f, 2, &keys, -1);
            out.emplace_back(f, keys ? keys : "");
            g_free(keys);
        }
        return out;
    }
    std::vector<int> rows() {
        std::vector<int> out;
        for (const auto &[f, keys] : listed()) {
            out.push_back(f);
        }
        return out;
    }
    std::string row_keys(int f) {
        for (const auto &[g, keys] : listed()) {
            if (g == f) {
                return keys;
            }
        }
        // Differs from "", which is a row that is there but has no keys.
        return "(no row)";
    }
    void select_row(int f) {
        // The filter decides which rows are listed, so the position is looked up from the function
        // number each time.
        std::vector<int> all = rows();
        auto at = std::find(all.begin(), all.end(), f);
        ASSERT_NE(at, all.end()) << f;
        GtkTreePath *path = gtk_tree_path_new_from_indices(
            static_cast<int>(at - all.begin()), -1);
        gtk_tree_selection_select_path(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(v().function_list)),
            path);
        gtk_tree_path_free(path);
    }
    // In the customize dialog: change the binding of function f to keys;
    // messages that come up are answered and collected.
    void change(int f, const char *keys, std::vector<std::string> *said,
                bool stays = false) {
        select_row(f);
        EXPECT_TRUE(gtk_widget_get_sensitive(v().change_button));
        // Captures by value, since the lambda runs later, inside the click below. The customize
        // dialog must be insensitive while the change window is on top of it.
        when_shown(kChange, [=, this](GtkWidget *w) {
            EXPECT_FALSE(
                gtk_widget_get_sensitive(key_view(r).key_custom_dialog));
            gtk_entry_set_text(GTK_ENTRY(v().key_entry), keys);
            // Set up before ＯＫ, because a message comes up during that click. With a null said no
            // answer is prepared, so it suits keys that raise no message.
            answer_messages(said);
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
            // Refused keys leave the window open. It is then cancelled here, as the click on the
            // change button returns only when the window is gone.
            if (stays) {
                EXPECT_NE(v().key_change_window, nullptr);
                gtk_button_clicked(
                    GTK_BUTTON(button_labelled(w, "キャンセル")));
            }
        });
        gtk_button_clicked(GTK_BUTTON(v().change_button));
        EXPECT_EQ(v().key_change_window, nullptr);
        EXPECT_TRUE(gtk_widget_get_sensitive(key_view(r).key_custom_dialog));
    }
    // Answers the next message dialog, keeping its text.
    void answer_messages(std::vector<std::string> *said) {
        if (said == nullptr) {
            return;
        }
        when_shown("Message", [=](GtkWidget *w) {
            for (GtkWidget *c : kuvgui::descendants(w)) {
                if (GTK_IS_LABEL(c)) {
                    // The first label found is the message text, and the search stops there so
                    // that the button's label is not added. It is turned into EUC to be compared
                    // directly with envutil_msg.
                    said->push_back(
                        utf8_to_euc_lossy(gtk_label_get_text(GTK_LABEL(c))));
                    break;
                }
            }
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "ＯＫ")));
        });
    }
    // Runs the customize dialog; inside calls body, then presses button.
    void customize(const char *button, std::function<void(GtkWidget *)> body) {
        // Registered before the page button is clicked, because that click lasts as long as the
        // dialog. Once it returns, the pointers to the dialog and its list must be null, so
        // nothing can use the destroyed widgets.
        when_shown(kCustomize, [=, this](GtkWidget *w) {
            EXPECT_FALSE(gtk_widget_get_sensitive(main_window(r).window));
            body(w);
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, button)));
        });
        gtk_button_clicked(GTK_BUTTON(page_button("キーカスタマイズ")));
        EXPECT_TRUE(gtk_widget_get_sensitive(main_window(r).window));
        EXPECT_EQ(key_view(r).key_custom_dialog, nullptr);
        EXPECT_EQ(v().function_list, nullptr);
    }
};

// Without the key-name table the dialog says so once as it opens, and
// confirming it and applying keeps the user's bindings as they were.
TEST_F(KeyPage, WithoutTheKeyTableTheBindingsStay) {
    // Removed before open, and the remembered table is forgotten with it, so that the dialog
    // really finds none.
    ASSERT_EQ(std::remove((kuv_lib_tree() + "/keysym_map").c_str()), 0);
    keymap_forget_for_testing();
    const std::string keys = "henkan ^A Henkan_Mode\nkakutei ^M\n";
    // The ";Style" line names the style file the bindings are based on, and "＋変更" after it marks
    // them as customised.
    open(";Style fepkey.kuv7 " + euc("＋変更") + "\n" + keys);
    std::vector<std::string> said;
    // The message comes up while the dialog is opening, so its answer has to be ready before
    // customize is called.
    answer_messages(&said);
    customize("ＯＫ", [&](GtkWidget *) {
        // Without the table the keys cannot be translated, so the list shows them just as the file
        // has them.
        EXPECT_EQ(row_keys(fn("henkan")), "^A Henkan_Mode");
    });
    EXPECT_EQ(said, std::vector<std::string>{envutil_msg(kMsgNoKeyTable)});
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = home("fepkey");
    // Three tabs follow the function name and a blank follows each key, so the line ends in a
    // blank.
    EXPECT_NE(out.find("\nhenkan\t\t\t^A Henkan_Mode \n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nkakutei\t\t\t^M \n"), std::string::npos) << out;
}

TEST_F(KeyPage, ShowsTheStyleOfTheKeyFileRead) {
    // The mark "＋変更" selects the radio button of the customisation, and the style it is based on
    // is named beside it.
    open(";Style fepkey.msime " + euc("＋変更") + "\nhenkan ^M\n");
    EXPECT_EQ(label_text(v().current_label), "ＭＳ−ＩＭＥ風");
    EXPECT_TRUE(active(4));
    EXPECT_TRUE(gtk_widget_get_sensitive(v().radio[4]));
    EXPECT_TRUE(gtk_widget_get_sensitive(v().base_caption));
    EXPECT_EQ(label_text(v().base_label_widget), "ＭＳ−ＩＭＥ風");
    EXPECT_EQ(save_file_flag, 0);
}

// The page table shows the key page for what fills keys: a key file, a
// style from orbim; a fill of other files leaves it alone.
TEST_F(KeyPage, OnlyAFillOfKeysReachesThePage) {
    // The same style without the mark selects the style's own radio button.
    open(";Style fepkey.msime\n");
    EXPECT_TRUE(active(2));
    // This changes the model alone. The page follows only when show_pages is called with a flag
    // that concerns keys.
    key_style_from_orbim(r, 64, 0, 0); // ＥＧＧ風
    show_pages(r, kFillKuvenvrc | kFillFeprc | kFillMode);
    EXPECT_TRUE(active(2));
    EXPECT_EQ(label_text(v().current_label), "ＭＳ−ＩＭＥ風");
    show_pages(r, kFillOrbimKey);
    EXPECT_TRUE(active(3));
    EXPECT_EQ(label_text(v().current_label), "ＥＧＧ風");
}

TEST_F(KeyPage, ChoosingAStyleWritesItsFileAndFeprc) {
    open();
    EXPECT_TRUE(active(0)); // the product's key file
    EXPECT_FALSE(gtk_widget_get_sensitive(v().radio[4]));
    EXPECT_EQ(label_text(v().base_label_widget), "なし");
    gtk_button_clicked(GTK_BUTTON(v().radio[1]));
    // The radio button at index 1 stands for style_id 2, so the two numbers are not
    // interchangeable.
    EXPECT_EQ(m().style_id, 2);
    // feprc is saved along with the key file, because its setfepkey line must point to the copy in
    // the user's home.
    EXPECT_EQ(save_file_flag, kSaveFepkey | kSaveFeprc);
    ASSERT_EQ(envutil_apply(r), 0);
    // An uncustomised style is written exactly as the product's style file has it.
    EXPECT_EQ(home("fepkey"), shipped("fepkey.atok8"));
    EXPECT_NE(home("feprc").find("\nsetfepkey @HOME/.Kuv7/fepkey\n"),
              std::string::npos);
    EXPECT_EQ(label_text(v().current_label), "ＡＴＯＫ風");
}

TEST_F(KeyPage, CustomisingOnOffNoticesAndWritesTheCustomisation) {
    open();
    std::vector<std::string> said;
    customize("ＯＫ", [&](GtkWidget *) {
        // All 147 functions are listed before a filter is chosen.
        EXPECT_EQ(rows().size(), 147u);
        change(fn("henkan_on"), "Kanji ^\\", &said);
        EXPECT_EQ(row_keys(fn("henkan_on")), "Kanji ^\\");
    });
    // Changing henkan_on brings up notice 52, yet the change is accepted, unlike the refusals in
    // RefusedKeysKeepTheWindowOpen.
    EXPECT_EQ(said, std::vector<std::string>{envutil_msg(52)});
    EXPECT_TRUE(active(4));
    EXPECT_TRUE(gtk_widget_get_sensitive(v().radio[4]));
    EXPECT_EQ(label_text(v().base_label_widget), "Ｋｕｖ");
    EXPECT_EQ(key_custom_accepted, 1);
    EXPECT_EQ(save_file_flag, kSaveFepkey | kSaveFeprc);
    ASSERT_EQ(envutil_apply(r), 0);
    std::string out = home("fepkey");
    EXPECT_NE(out.find(";Style fepkey.kuv7 " + euc("＋変更") + "\n"),
              std::string::npos);
    // The dialog shows key names while the file has codes: "Kanji" is written as 0x85, and "^\"
    // stays as it is.
    EXPECT_NE(out.find("\nhenkan_on\t\t\t0x85 ^\\ \n"), std::string::npos);
    // The other bindings of the style, in written form.
    EXPECT_NE(out.find("\nhenkan\t\t\t0x20 0x80 ^W \n"), std::string::npos);
    EXPECT_NE(home("feprc").find("\nsetfepkey @HOME/.Kuv7/fepkey\n"),
              std::string::npos);
}

TEST_F(KeyPage, RefusedKeysKeepTheWindowOpen) {
    open();
    std::vector<std::string> said;
    int f = fn("kakutei");
    customize("キャンセル", [&](GtkWidget *) {
        std::string before = keylist[f];
        // An unknown key name gives message 53, and eleven keys give 54. Both leave the binding
        // and the window as they were.
        change(f, "^M NoSuchKey", &said, true);
        change(f, "1 2 3 4 5 6 7 8 9 10 11", &said, true);
        EXPECT_EQ(keylist[f], before);
        // Repeats and KP_Enter beside another key are merged.
        change(f, "^J KP_Enter ^J ^M", nullptr);
        // Of the four names entered, the second ^J and KP_Enter go, which leaves ^J and ^M in the
        // order typed.
        EXPECT_EQ(keylist[f], "^J ^M");
        EXPECT_EQ(row_keys(f), "^J ^M");
    });
    EXPECT_EQ(said,
              (std::vector<std::string>{envutil_msg(53), envutil_msg(54)}));
    // Cancelled before any confirmation: the page is as it was.
    EXPECT_TRUE(active(0));
    EXPECT_EQ(save_file_flag, 0);
}

// The dialog opened for another style and left without OK: the user's
// customisation is what Apply writes again, not that style's file.
TEST_F(KeyPage, LeavingTheDialogKeepsTheCustomisationInForce) {
    // The customisation has a single binding, kill, based on the MS-IME style, so it is easy to
    // tell from the ATOK style chosen next.
    open(";Style fepkey.msime " + euc("＋変更") + "\nkill ^K\n");
    gtk_button_clicked(GTK_BUTTON(v().radio[1]));
    customize("キャンセル", [&](GtkWidget *) {
        EXPECT_EQ(row_keys(fn("kill")), ""); // ATOK's file binds no kill
    });
    // Back to the user's own radio button. Opening the dialog loaded the ATOK bindings for
    // editing, and these must not have replaced the customisation.
    gtk_button_clicked(GTK_BUTTON(v().radio[4]));
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_EQ(home("fepkey"),
              ";Style fepkey.msime " + euc("＋変更") + "\nkill\t\t\t^K \n");
}

TEST_F(KeyPage, FilterAndFunctionsThatShareALabel) {
    open();
    customize("ＯＫ", [&](GtkWidget *w) {
        GtkWidget *combo = nullptr;
        for (GtkWidget *c : kuvgui::descendants(w)) {
            if (GTK_IS_COMBO_BOX(c)) {
                combo = c;
            }
        }
        ASSERT_NE(combo, nullptr);
        choose(combo, "文節操作");
        std::vector<int> want;
        // The expected rows are worked out from funclist: the functions whose modes contain '2',
        // in table order.
        for (int f = 0; f < kFuncCount; ++f) {
            if (std::string(funclist[f].modes).find('2') != std::string::npos) {
                want.push_back(f);
            }
        }
        EXPECT_EQ(rows(), want);
        // Changing the filter refills the list, and with the selection gone there is nothing to
        // change.
        EXPECT_FALSE(gtk_widget_get_sensitive(v().change_button));
        // The second of the two "郵便番号変換" rows.
        int zip = fn("zip_henkan"), zip2 = fn("zip_nobi_henkan");
        std::string first = keylist[zip];
        choose(combo, "全て");
        EXPECT_EQ(rows().size(), 147u);
        change(zip2, "F1", nullptr);
        EXPECT_EQ(keylist[zip2], "F1");
        EXPECT_EQ(keylist[zip], first);
        EXPECT_EQ(row_keys(zip), first);
    });
}

TEST_F(KeyPage, CancelRestoresWhatWasConfirmedAndResetEndsTheCustomisation) {
    open();
    int f = fn("quit");
    customize("ＯＫ", [&](GtkWidget *) { change(f, "^X", nullptr); });
    customize("キャンセル", [&](GtkWidget *) {
        change(f, "^Y", nullptr);
        // The key-change window puts the new keys into keylist at once, before the customize
        // dialog is confirmed. Cancel therefore has to bring back the bindings confirmed last,
        // here "^X".
        EXPECT_EQ(keylist[f], "^Y");
    });
    EXPECT_EQ(keylist[f], "^X");
    // A close by the window manager is a Cancel too.
    customize("ＯＫ", [&](GtkWidget *) {});
    when_shown(kCustomize, [&](GtkWidget *w) {
        change(f, "^Z", nullptr);
        GdkEvent *ev = gdk_event_new(GDK_DELETE);
        // gdk_event_free releases the event's window, so the event needs a reference of its own.
        ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
        // Passes the event through GTK's normal dispatch, as for a close request from the window
        // manager. The customize helper is not used here, since it would press a button.
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    });
    gtk_button_clicked(GTK_BUTTON(page_button("キーカスタマイズ")));
    EXPECT_EQ(keylist[f], "^X");

    // Confirming the dialog had set the flag, so it is cleared to see what the reset alone sets.
    save_file_flag = 0;
    gtk_button_clicked(GTK_BUTTON(page_button("初期設定に戻す")));
    EXPECT_FALSE(gtk_widget_get_sensitive(v().radio[4]));
    EXPECT_FALSE(gtk_widget_get_sensitive(v().base_label_widget));
    EXPECT_EQ(label_text(v().base_label_widget), "なし");
    EXPECT_TRUE(active(0));
    EXPECT_EQ(save_file_flag, kSaveFepkey | kSaveFeprc);
}

TEST_F(KeyPage, ResetWithoutTheDefaultKeyFile) {
    open(";Style fepkey.egg " + euc("＋変更") + "\n");
    // Removed after the window is open, so only the reset meets the missing file.
    std::remove((deflib_path + "fepkey").c_str());
    std::vector<std::string> said;
    answer_messages(&said);
    gtk_button_clicked(GTK_BUTTON(page_button("初期設定に戻す")));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], deflib_path + "fepkey" + envutil_msg(62));
    // The customisation is still chosen and nothing is marked for saving.
    EXPECT_TRUE(active(4));
    EXPECT_EQ(save_file_flag, 0);
}

// Beyond the Part: the capture button and the warning about keys that the
// same modes use already.
TEST_F(KeyPage, CapturedKeysAndSameModeWarning) {
    open();
    int f = fn("henkan");
    customize("キャンセル", [&](GtkWidget *) {
        select_row(f);
        when_shown(kChange, [&](GtkWidget *w) {
            GtkWidget *capture = button_labelled(w, "キー入力");
            ASSERT_NE(capture, nullptr);
            gtk_entry_set_text(GTK_ENTRY(v().key_entry), "");
            // Makes a key press with the seat's keyboard as its device and hands it straight to
            // the window, so the test does not depend on which window has the focus.
            auto press = [&](guint keyval, GdkModifierType state) {
                GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
                ev->key.window =
                    GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
                ev->key.keyval = keyval;
                ev->key.state = state;
                gdk_event_set_device(
                    ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                            gdk_display_get_default())));
                gtk_widget_event(w, ev);
                gdk_event_free(ev);
            };
            gtk_button_clicked(GTK_BUTTON(capture));
            press(GDK_KEY_Shift_L, GDK_SHIFT_MASK); // waits for the key
            press(GDK_KEY_Left, GDK_SHIFT_MASK);
            // One press of the button captures one key, so it is pressed again for the second.
            gtk_button_clicked(GTK_BUTTON(capture));
            press(GDK_KEY_Tab, GdkModifierType(0)); // not a focus move
            // Captured keys are added to the entry with a blank between them. Shift held with Left
            // gives "Shift|Left", and Tab is written as "^I".
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(v().key_entry)),
                         "Shift|Left ^I");
            std::string warning;
            // The warning follows the text of the entry, without ＯＫ being pressed. It is found
            // among the labels by its wording and names the function that already uses ^M.
            gtk_entry_set_text(GTK_ENTRY(v().key_entry), "^M");
            for (GtkWidget *c : kuvgui::descendants(w)) {
                if (GTK_IS_LABEL(c) &&
                    std::string(gtk_label_get_text(GTK_LABEL(c)))
                            .find("同じ動作モード") != std::string::npos) {
                    warning = gtk_label_get_text(GTK_LABEL(c));
                }
            }
            EXPECT_NE(warning.find("「文字列確定」"), std::string::npos)
                << warning;
            // Both windows are cancelled, so the keys tried here change no binding.
            gtk_button_clicked(GTK_BUTTON(button_labelled(w, "キャンセル")));
        });
        gtk_button_clicked(GTK_BUTTON(v().change_button));
    });
}

} // namespace
