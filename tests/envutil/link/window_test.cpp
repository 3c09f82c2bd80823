// The utility's real window, pages and button row with -w, linked with the
// orbim stand-in: the conversation of a session, asserted from both sides.
#include <gtest/gtest.h>
// After gtest, whose None the Xlib macro would break.
#include <string>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/romaji_styles.h"
#include "envutil/link/link.h"
#include "envutil/pages/henkan_page.h"
#include "envutil/pages/key_page.h"
#include "envutil/shell/buttons.h"
#include "envutil/shell/startup.h"
#include "envutil/ui/dialogs.h"
#include "envutil/ui/window.h"
#include "tests/envutil/gui_support.h"
#include "tests/standin/orbim/driver.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

using kuvgui::choose;
using kuvgui::drain;

namespace {

constexpr const char *kRecord = "_ENV_PROP_FIKUV_ja_JP";
constexpr const char *kKey = "_ENV_PROP_KEYBIND_ja_JP";

class LinkedWindow : public kuvgui::WindowTest {
public:
    // The records the stand-in has read so far.
    size_t records_seen() {
        EXPECT_EQ(orbim->cmd("sync").ev(), "ok");
        return orbim->messages(65).size();
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        WindowTest::SetUp();
        window_orbim = 0;
        fikuvlen_orbim = 0;
        orbimcall = 1;
        kuvgui::install_default_settings();
        dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

        orbim = std::make_unique<orbimtest::Standin>();
        orbim->set_pump(drain);
        r = envutil_create_window();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(orbim->cmd("wait 3").ev(), "ok");
        ASSERT_EQ(orbim->cmd("waitmap").ev(), "ok");
        ASSERT_TRUE(until([] { return fikuvlen_orbim == 36; }));
        ASSERT_EQ(orbim->cmd("sync").ev(), "ok");
        drain();
    }
    void TearDown() override {
        orbim.reset();
        drain();
        save_syscalls = real_save_syscalls();
        WindowTest::TearDown();
    }
    bool until(bool (*pred)(), int ms = 5000) {
        long long end = orbimtest::now_us() + ms * 1000LL;
        while (!pred() && orbimtest::now_us() < end) {
            gtk_main_iteration_do(FALSE);
            orbim->poll_output();
            g_usleep(200);
        }
        return pred();
    }
    void settle() {
        ASSERT_EQ(orbim->cmd("sync").ev(), "ok");
        XSync(dpy, False);
        drain();
        XSync(dpy, False);
        drain();
    }
    GtkWidget *okuri_combo() { return henkan_view(r).slot[kHkOkuriKijun]; }
    std::string shown(GtkWidget *combo) {
        gchar *t =
            gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }
    bool apply_sensitive() {
        return gtk_widget_get_sensitive(main_window(r).apply_button);
    }
    std::string home(const char *name) {
        std::string p = homedir_path + name;
        return kuvtest::file_exists(p) ? kuvtest::read_file(p) : "(none)";
    }
    bool key_active(int i) {
        return gtk_toggle_button_get_active(
            GTK_TOGGLE_BUTTON(key_view(r).radio[i]));
    }
    void show_key_page() {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(main_window(r).notebook), 3);
        drain();
    }
    // The key-style codes and 68 that the stand-in received, in order, and
    // the key property when it read one ("P").
    std::vector<std::string> key_traffic() {
        EXPECT_EQ(orbim->cmd("sync").ev(), "ok");
        std::vector<std::string> out;
        for (const orbimtest::Event &e : orbim->events()) {
            long long code = e.n("code");
            if (e.ev() == "msg" && code >= 49 && code <= 68 && code != 65) {
                out.push_back(std::to_string(code));
            } else if (e.ev() != "msg" && e.s("name") == kKey &&
                       e.s("hex") != "" && e.ev() != "wrote") {
                out.push_back("P");
            }
        }
        return out;
    }
    std::string last_key_property() {
        auto p = orbim->props(kKey);
        return p.empty() ? "(none)" : orbimtest::unhex(p.back().s("hex"));
    }
    // The record the stand-in read last.
    std::vector<long long> last_record() {
        auto p = orbim->props(kRecord);
        return p.empty() ? std::vector<long long>() : p.back().a("words");
    }

    std::unique_ptr<orbimtest::Standin> orbim;
};

TEST_F(LinkedWindow, PagesShowWhatOrbimHasInForce) {
    // The push at start: okuri_kijun REGULATION (-1), shown as its label.
    EXPECT_EQ(shown(okuri_combo()), "本則");
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(save_file_flag, 0);

    ASSERT_EQ(orbim->cmd("word 3 1").ev(), "ok");
    ASSERT_EQ(orbim->cmd("push").ev(), "ok");
    settle();
    EXPECT_EQ(shown(okuri_combo()), "送る");
    EXPECT_FALSE(apply_sensitive()) << "the refill is no change of the user's";
    EXPECT_EQ(save_file_flag, 0);
}

TEST_F(LinkedWindow, TryCancelShowAgainApplyAndEnd) {
    ASSERT_EQ(orbim->cmd("word 3 1").ev(), "ok");
    ASSERT_EQ(orbim->cmd("fuzoku 3").ev(), "ok");
    ASSERT_EQ(orbim->cmd("push").ev(), "ok");
    settle();
    std::vector<long long> in_force = {1, 1, 1, 1, 1, 0, 1, 1, 3, -2, -4, -40,
                                       1, 1, 0, 0, 0, 3, 1, 1, 1, 0,  1,  5,
                                       0, 0, 0, 0, 0, 1, 1, 0, 0, 33, 16, 3};

    // The user picks "送らない"; Try hands it over and writes nothing.
    choose(okuri_combo(), "送らない");
    EXPECT_TRUE(apply_sensitive());
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    auto tried = last_record();
    ASSERT_EQ(tried.size(), 36u);
    EXPECT_EQ(tried[3], 0);
    EXPECT_EQ(tried[35], 0) << "nothing in the utility sets word 35";
    EXPECT_EQ(home("kuvenvrc"), "(none)");

    // Cancel gives orbim back exactly what it sent, then hides the window.
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    EXPECT_EQ(last_record(), in_force);
    ASSERT_EQ(orbim->cmd("waitunmap").ev(), "ok");
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(home("kuvenvrc"), "(none)");

    // orbim shows it again at the key page.
    ASSERT_EQ(orbim->cmd("send 81").ev(), "ok");
    ASSERT_EQ(orbim->cmd("waitmap").ev(), "ok");
    EXPECT_EQ(
        gtk_notebook_get_current_page(GTK_NOTEBOOK(main_window(r).notebook)),
        3);

    // Try, then a message from orbim clears the bits; Apply still writes
    // the three files because the Try is pending, and sends nothing more.
    choose(okuri_combo(), "本則");
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    ASSERT_EQ(orbim->cmd("wait 65").ev(), "ok");
    EXPECT_EQ(last_record()[3], -1);
    ASSERT_EQ(orbim->cmd("send 80").ev(), "ok");
    settle();
    EXPECT_EQ(save_file_flag, 0);
    size_t sent_before = orbim->messages(65).size();
    ASSERT_EQ(envutil_apply(r), 0);
    EXPECT_NE(home("kuvenvrc"), "(none)");
    EXPECT_NE(home("orbimrc"), "(none)");
    EXPECT_NE(home("feprc"), "(none)");
    EXPECT_NE(home("kuvenvrc").find("okuri_kijun REGULATION"),
              std::string::npos);
    settle();
    EXPECT_EQ(orbim->messages(65).size(), sent_before);

    // OK hides (code 4, which ends the process, is link_test's).
    gtk_button_clicked(GTK_BUTTON(main_window(r).ok_button));
    ASSERT_EQ(orbim->cmd("waitunmap").ev(), "ok");
}

// Apply hands the record to orbim before it writes feprc, which names what
// the earlier steps stored.
LinkedWindow *linked = nullptr;
std::vector<std::string> order;

int rename_after_asking_orbim(const char *from, const char *to) {
    std::string name = std::string(to).substr(homedir_path.size());
    // Everything we sent so far has reached the stand-in and been logged.
    XSync(dpy, False);
    size_t records = linked->records_seen();
    order.push_back(name + " after " + std::to_string(records) + " records");
    return real_save_syscalls().rename(from, to);
}

TEST_F(LinkedWindow, ApplySendsTheRecordBeforeFeprc) {
    linked = this;
    order.clear();
    size_t before = records_seen();
    save_syscalls.rename = rename_after_asking_orbim;
    choose(okuri_combo(), "送らない");
    save_file_flag |= kSaveFeprc; // as the full-stop check marks it
    ASSERT_EQ(envutil_apply(r), 0);
    std::string b = std::to_string(before), a = std::to_string(before + 1);
    EXPECT_EQ(order,
              (std::vector<std::string>{"kuvenvrc after " + b + " records",
                                        "feprc after " + a + " records"}));
}

// A customisation of the ＥＧＧ風 style, announced by orbim, tried,
// cancelled and applied: Try hands over its two files, then the style code.
TEST_F(LinkedWindow, RomajiCustomisationTriedCancelledAndApplied) {
    mkdir((root / "tmp").c_str(), 01777); // the temporary tree of Try
    std::string rk = homedir_path + "rk/";
    kuvtest::write_file(rk + "KANAMAP.egg", utf8_to_euc_lossy("ka か\n"));
    ASSERT_EQ(orbim->cmd("send 76").ev(), "ok");
    settle();
    RomajiModel &m = *r->romaji;
    EXPECT_EQ(m.style_id, kRkCustom) << "the user has a table of that style";
    EXPECT_EQ(m.base_label, "ＥＧＧ風");
    EXPECT_EQ(rkstyle_orbim, 76);
    EXPECT_FALSE(apply_sensitive());

    auto payloads = [&] {
        std::vector<std::string> out;
        for (const auto &e : orbim->props("_ENV_PROP_RKSTYLE_ja_JP")) {
            out.push_back(orbimtest::unhex(e.s("hex")));
        }
        return out;
    };
    // 78 must come before the style code.
    auto codes_since = [&](size_t from) {
        std::vector<long long> out;
        auto all = orbim->all("msg");
        for (size_t i = from; i < all.size(); ++i) {
            long long c = all[i].n("code");
            if (c >= 70 && c <= 78) {
                out.push_back(c);
            }
        }
        return out;
    };

    save_file_flag |= kSaveMode; // as a click on a style marks it
    size_t from = orbim->all("msg").size();
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    ASSERT_EQ(orbim->cmd("wait 77").ev(), "ok");
    EXPECT_EQ(codes_since(from), (std::vector<long long>{78, 77}));
    ASSERT_EQ(payloads().size(), 1u);
    std::string payload = payloads()[0];
    std::size_t blank = payload.find(' ');
    ASSERT_NE(blank, std::string::npos) << payload;
    std::string mode = payload.substr(0, blank);
    std::string table = payload.substr(blank + 1);
    const std::string &dir = r->try_state.dir();
    EXPECT_EQ(mode.rfind(dir + "tmp", 0), 0u) << mode;
    EXPECT_EQ(table.rfind(dir + "KANAMAP.", 0), 0u) << table;
    EXPECT_NE(kuvtest::read_file(mode).find("romkana-table\t" + table + "\n"),
              std::string::npos);
    EXPECT_NE(kuvtest::read_file(table).find(utf8_to_euc_lossy("ka\tか\n")),
              std::string::npos);
    EXPECT_EQ(home("rk/mode"), "(none)") << "Try writes no settings file";

    from = orbim->all("msg").size();
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    ASSERT_EQ(orbim->cmd("wait 76").ev(), "ok");
    EXPECT_EQ(codes_since(from), (std::vector<long long>{76}));
    EXPECT_FALSE(kuvtest::file_exists(dir)) << "the tried files are unused";

    // Tried again, then applied: Apply hands over the user's own mode
    // file, and the tried files go.
    gtk_widget_show_all(main_window(r).window);
    save_file_flag |= kSaveMode;
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    ASSERT_EQ(orbim->cmd("wait 77").ev(), "ok");
    std::string again = r->try_state.dir();
    EXPECT_TRUE(kuvtest::file_exists(again));
    from = orbim->all("msg").size();
    ASSERT_EQ(envutil_apply(r), 0);
    ASSERT_EQ(orbim->cmd("wait 77").ev(), "ok");
    EXPECT_EQ(codes_since(from), (std::vector<long long>{78, 77}));
    EXPECT_FALSE(kuvtest::file_exists(again));
    EXPECT_EQ(payloads().back(), rk + "mode");
    EXPECT_EQ(home("rk/mode"), kuvtest::read_file(deflib_path + "rk/mode.egg"));
    // The pending Try has the table written too: the user's, as it was.
    EXPECT_EQ(home("rk/KANAMAP.egg"),
              ";;\n;; KANAMAP.egg : created by envutil \n;;\n" +
                  utf8_to_euc_lossy("ka\tか\n\n"));

    // 71: nothing shown, and Cancel would give back the page's style.
    ASSERT_EQ(orbim->cmd("send 71").ev(), "ok");
    settle();
    EXPECT_EQ(rkstyle_orbim, 77);
    EXPECT_EQ(m.style_id, kRkCustom);
}

// The key conversation: styles both ways, a customisation from orbim with
// a valid and an invalid key property, Cancel after Try.
TEST_F(LinkedWindow, KeyStylesBothWaysAndCancelAfterTry) {
    show_key_page();
    settle();
    // The push at start announced ATOK (49).
    EXPECT_TRUE(key_active(1));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(key_view(r).current_label)),
                 "ＡＴＯＫ風");
    EXPECT_FALSE(apply_sensitive());
    ASSERT_EQ(orbim->cmd("send 64").ev(), "ok");
    settle();
    EXPECT_TRUE(key_active(3));
    EXPECT_EQ(save_file_flag, 0);

    gtk_button_clicked(GTK_BUTTON(key_view(r).radio[2])); // ＭＳ−ＩＭＥ風
    EXPECT_EQ(save_file_flag, kSaveFepkey | kSaveFeprc);
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    ASSERT_EQ(orbim->cmd("waitunmap").ev(), "ok");
    EXPECT_EQ(key_traffic(), (std::vector<std::string>{"61", "64"}));
    EXPECT_EQ(home("fepkey"), "(none)");
    // 50: the default key file; Cancel then goes back to the page's choice.
    ASSERT_EQ(orbim->cmd("send 50").ev(), "ok");
    settle();
    EXPECT_EQ(kystyle_orbim, 61);
}

TEST_F(LinkedWindow, CustomisationFromOrbim) {
    show_key_page();
    settle();
    // Not valid: the page stays as it is, the bindings are taken.
    ASSERT_EQ(orbim->cmd("keybind 61 0 \"kill ^X\"").ev(), "ok");
    settle();
    EXPECT_TRUE(key_active(1));
    EXPECT_FALSE(gtk_widget_get_sensitive(key_view(r).radio[4]));
    EXPECT_EQ(keylist[func_index("kill")], "^X ");
    EXPECT_EQ(kystyle_orbim, 57);

    // Valid: the customisation of "Ｋｕｖ" (55).
    ASSERT_EQ(orbim
                  ->cmd("keybind 55 1 \"henkan ^M Henkan_Mode\" \"\" "
                        "\"kakutei ^J\" \"bogus ^A\"")
                  .ev(),
              "ok");
    settle();
    EXPECT_TRUE(key_active(4));
    EXPECT_TRUE(gtk_widget_get_sensitive(key_view(r).radio[4]));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(key_view(r).base_label_widget)),
                 "Ｋｕｖ");
    EXPECT_EQ(keylist[func_index("henkan")], "^M KP_Enter Henkan_Mode ");
    EXPECT_FALSE(apply_sensitive());

    // Try of another style, Cancel: the bindings orbim sent go back.
    gtk_button_clicked(GTK_BUTTON(key_view(r).radio[3])); // ＥＧＧ風
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    ASSERT_EQ(orbim->cmd("wait 68").ev(), "ok");
    EXPECT_EQ(last_key_property(), std::string("%RKFILE ") + '\0' +
                                       "henkan ^M KP_Enter Henkan_Mode " +
                                       '\0' + "kakutei ^J ");
    // That payload ended with the Try: a second Cancel after Try sends the
    // base style's code and writes nothing.
    size_t props = orbim->props(kKey).size();
    gtk_button_clicked(GTK_BUTTON(main_window(r).try_button));
    gtk_button_clicked(GTK_BUTTON(main_window(r).cancel_button));
    EXPECT_EQ(key_traffic(),
              (std::vector<std::string>{"64", "68", "P", "64", "55"}));
    EXPECT_EQ(orbim->props(kKey).size(), props);
}

// A customisation confirmed in the dialog goes on Apply as the code of its
// base and the bindings, after the key file is written.
TEST_F(LinkedWindow, AppliedCustomisationSendsItsBindings) {
    show_key_page();
    settle();
    gtk_button_clicked(GTK_BUTTON(key_view(r).radio[0])); // Ｋｕｖ
    kuvgui::when_shown("KuvEnvUtil Key Customize", [](GtkWidget *w) {
        gtk_button_clicked(GTK_BUTTON(kuvgui::button_labelled(w, "ＯＫ")));
    });
    gtk_button_clicked(GTK_BUTTON(
        kuvgui::button_labelled(main_window(r).window, "キーカスタマイズ")));
    EXPECT_TRUE(key_active(4));
    ASSERT_EQ(envutil_apply(r), 0);
    ASSERT_EQ(orbim->cmd("wait 68").ev(), "ok");
    std::vector<std::string> traffic = key_traffic();
    ASSERT_GE(traffic.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(traffic.end() - 3, traffic.end()),
              (std::vector<std::string>{"50", "68", "P"}));
    std::string payload = last_key_property();
    std::string head = "%RKFILE " + homedir_path + "fepkey";
    EXPECT_EQ(payload.substr(0, head.size() + 1), head + '\0');
    EXPECT_NE(
        payload.find('\0' + std::string("henkan 0x20 Henkan_Mode ^W") + '\0'),
        std::string::npos);
    EXPECT_NE(home("fepkey").find("\nhenkan\t\t\t0x20 0x80 ^W \n"),
              std::string::npos);
}

} // namespace
