// GtkKuvEntry as the programs use it, without an input method: text in and
// out in EUC-JP, the length rules, the key table and the keys it leaves to
// the window.
#include <cstdlib>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "common/gtk/gtkkuventry.h"
#include "tests/common/gtk/entry_support.h"

using entrytest::press;
using entrytest::type;

namespace {

// "日本語" and "かな" in EUC-JP.
const std::string kNihongoEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";
// Two characters in four bytes. The cursor functions count characters, so after this text the
// tests expect position 2, not 4.
const std::string kKanaEuc = "\xA4\xAB\xA4\xCA";

// Gives each test a fresh window with a focused entry limited to 128 characters. Tests that need a
// second entry add it to the same box, which they reach as the parent of entry_.
class EntryTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the setting is in place before an entry exists. The 1
    // overwrites a value inherited from the user's session, which could otherwise send the typed
    // keys to a running input-method server.
    static void SetUpTestSuite() { setenv("XMODIFIERS", "@im=none", 1); }

    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window_), box);
        entry_ = gtk_kuventry_new_with_max_length(128);
        // A second widget that can take the focus, packed after the entry so that Tab has
        // somewhere to go. KeysLeftToTheWindow checks that the focus lands here.
        button_ = gtk_button_new_with_label("next");
        gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), button_, FALSE, FALSE, 0);
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(entry_);
        entrytest::drain();
    }
    void TearDown() override {
        // Destroying the toplevel destroys everything packed in it, including the entries a test
        // adds to the box, so tests do not destroy those themselves.
        gtk_widget_destroy(window_);
        entrytest::drain();
    }

    GtkKuvEntry *kuv() { return GTK_KUVENTRY(entry_); }
    // Reads the UTF-8 text through GtkEntry, past the EUC-JP conversion of gtk_kuventry_get_text,
    // and returns a copy that stays valid when the entry changes.
    std::string text() { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
    int pos() { return gtk_editable_get_position(GTK_EDITABLE(entry_)); }
    // The cursor must be set after the text, because replacing the text moves it. Setting the
    // position also drops a selection left by an earlier step.
    void put(const char *utf8, int cursor) {
        gtk_entry_set_text(GTK_ENTRY(entry_), utf8);
        gtk_editable_set_position(GTK_EDITABLE(entry_), cursor);
    }

    // Borrowed pointers: GTK owns the toplevel until TearDown destroys it, and the box holds the
    // other two.
    GtkWidget *window_ = nullptr, *entry_ = nullptr, *button_ = nullptr;
};

TEST_F(EntryTest, TypingPastTheFirst128CharactersKeepsTheCursor) {
    // Made without a maximum, since the fixture's own entry would stop at 128 and the text here
    // has to grow to 129.
    GtkWidget *big = gtk_kuventry_new();
    gtk_container_add(GTK_CONTAINER(gtk_widget_get_parent(entry_)), big);
    gtk_widget_show(big);
    gtk_widget_grab_focus(big);
    gtk_kuventry_set_text(GTK_KUVENTRY(big), std::string(126, 'a').c_str());
    // Moves the cursor back from the end so that the letters go into the middle. An insertion at
    // the end could not show a cursor that jumped there by mistake.
    gtk_kuventry_set_position(GTK_KUVENTRY(big), 10);
    type(big, "xyz");
    std::string t = gtk_entry_get_text(GTK_ENTRY(big));
    EXPECT_EQ(t.size(), 129u);
    // From index 8: the two letters before the cursor at 10, the three typed at 10 to 12, then two
    // of the old ones. The cursor ends at 10 + 3 = 13.
    EXPECT_EQ(t.substr(8, 7), "aaxyzaa");
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(big)), 13);
}

TEST_F(EntryTest, AMaximumOf128TakesExactly128) {
    // Two keys more than fit: the last two must neither change the text nor move the cursor past
    // 128.
    type(entry_, std::string(130, 'k'));
    EXPECT_EQ(text(), std::string(128, 'k'));
    EXPECT_EQ(pos(), 128);
}

// Paste goes through the clipboard like the user's Ctrl+V. The answer may
// come later than the key (when the clipboard is not this process's), so
// each paste is awaited on its own: the text offered to the full entry, then
// the other entry's text.
TEST_F(EntryTest, PastingIntoAFullEntryInsertsNothing) {
    GtkWidget *other = gtk_kuventry_new_with_max_length(128);
    gtk_container_add(GTK_CONTAINER(gtk_widget_get_parent(entry_)), other);
    gtk_widget_show(other);
    gtk_kuventry_set_text(kuv(), std::string(128, 'a').c_str());
    gtk_kuventry_set_text(GTK_KUVENTRY(other), std::string(120, 'b').c_str());
    gtk_clipboard_set_text(
        gtk_widget_get_clipboard(entry_, GDK_SELECTION_CLIPBOARD), "0123456789",
        -1);
    std::string offered;
    // A connected handler runs before the entry's own insertion, so it sees the whole text offered
    // even when nothing fits. That tells a paste that was refused from one that has not arrived
    // yet.
    gulong id = g_signal_connect_swapped(
        entry_, "insert-text",
        G_CALLBACK(+[](std::string *s, const gchar *t, gint n, gint *) {
            // A negative length means the text ends at its NUL. Otherwise only n bytes count and a
            // NUL after them cannot be relied on.
            s->assign(t, n < 0 ? strlen(t) : static_cast<size_t>(n));
        }),
        &offered);
    press(entry_, GDK_KEY_v, GDK_CONTROL_MASK);
    ASSERT_TRUE(entrytest::wait_for([&] { return !offered.empty(); }));
    // The handler writes to a local string, while the entry lives on until TearDown, so it is
    // disconnected as soon as the paste has been seen.
    g_signal_handler_disconnect(entry_, id);
    EXPECT_EQ(offered, "0123456789");
    EXPECT_EQ(text(), std::string(128, 'a'));

    gtk_widget_grab_focus(other); // which selects all its text
    // -1 puts the cursor at the end and drops the selection. With the text still selected, the
    // paste would replace the 120 letters instead of adding to them.
    gtk_kuventry_set_position(GTK_KUVENTRY(other), -1);
    press(other, GDK_KEY_v, GDK_CONTROL_MASK);
    ASSERT_TRUE(entrytest::wait_for(
        [&] { return gtk_entry_get_text_length(GTK_ENTRY(other)) > 120; }));
    // 128 - 120 leaves room for eight characters, so a paste that does not fit whole is cut: 0 to
    // 7 go in, 8 and 9 are dropped.
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(other)),
              std::string(120, 'b') + "01234567");
}

TEST_F(EntryTest, LengthLimits) {
    gtk_kuventry_set_text(kuv(), "abcdefgh");
    // Lowering the limit also cuts the text already there, from eight characters to five.
    gtk_kuventry_set_max_length(kuv(), 5);
    EXPECT_EQ(text(), "abcde");
    guint max = 0;
    g_object_get(entry_, "max-length", &max, nullptr);
    EXPECT_EQ(max, 5u);
    type(entry_, "z");
    EXPECT_EQ(text(), "abcde");

    // 0 and anything from 2048 up mean 2047; the property keeps what was set.
    for (guint m : {0u, 2048u, 3000u}) {
        // GObject takes max_length and max-length as the same property name, so both spellings
        // used in this test reach one value.
        g_object_set(entry_, "max_length", m, nullptr);
        gtk_kuventry_set_text(kuv(), std::string(3000, 'x').c_str());
        EXPECT_EQ(gtk_entry_get_text_length(GTK_ENTRY(entry_)), 2047u) << m;
        g_object_get(entry_, "max_length", &max, nullptr);
        // Reads back 0, 2048 or 3000 as set, although the text just stopped at 2047. The limit in
        // force has to be worked out apart from the stored value.
        EXPECT_EQ(max, m);
    }
}

TEST_F(EntryTest, TextIsEucJpAtTheInterfaceAndCached) {
    gtk_kuventry_set_text(kuv(), kNihongoEuc.c_str());
    EXPECT_EQ(text(), "日本語");
    const char *a = gtk_kuventry_get_text(kuv());
    EXPECT_EQ(a, kNihongoEuc);
    // Both sides are plain char pointers, so this compares addresses. The check above compares
    // contents, because one of its sides is a std::string.
    EXPECT_EQ(gtk_kuventry_get_text(kuv()), a); // same cache, no new copy
    gtk_kuventry_append_text(kuv(), kKanaEuc.c_str());
    EXPECT_EQ(std::string(gtk_kuventry_get_text(kuv())),
              kNihongoEuc + kKanaEuc);
    // Typed text comes out in EUC-JP too; what EUC-JP lacks as the geta mark.
    gtk_entry_set_text(GTK_ENTRY(entry_), "a☺");
    // The letter keeps its single byte and the face, which has no EUC-JP code, becomes the two
    // bytes A2 AE.
    EXPECT_EQ(std::string(gtk_kuventry_get_text(kuv())), "a\xA2\xAE");
    gtk_entry_set_text(GTK_ENTRY(entry_), "");
    EXPECT_STREQ(gtk_kuventry_get_text(kuv()), "");
    // Bytes that are not EUC-JP insert nothing.
    gtk_kuventry_set_text(kuv(), "ab\xA4");
    // The string ends in the first byte of a two-byte character. The valid letters before it are
    // not inserted either: the conversion succeeds whole or not at all.
    EXPECT_EQ(text(), "");
}

TEST_F(EntryTest, CursorAfterEachTextFunction) {
    gtk_kuventry_set_text(kuv(), "abcdef");
    gtk_kuventry_select_region(kuv(), 1, 3);
    gtk_kuventry_set_text(kuv(), kKanaEuc.c_str());
    // The new text is two characters long and the cursor stands after it. The selection from 1 to
    // 3 made before must not survive the replacement.
    EXPECT_EQ(pos(), 2);
    EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry_),
                                                   nullptr, nullptr));
    gtk_kuventry_prepend_text(kuv(), "xyz");
    EXPECT_EQ(text(), "xyzかな");
    EXPECT_EQ(pos(), 3);
    // Moves the cursor away from the end first, so that the 6 expected after the append shows that
    // appending moves it.
    gtk_kuventry_set_position(kuv(), 1);
    gtk_kuventry_append_text(kuv(), "!");
    EXPECT_EQ(pos(), 6);
    for (int p : {-1, 99}) {
        // Starts from 0 each time, so that neither -1 nor 99 can pass just because the cursor was
        // at the end already.
        gtk_kuventry_set_position(kuv(), 0);
        gtk_kuventry_set_position(kuv(), p);
        EXPECT_EQ(pos(), 6) << p;
    }
    gtk_kuventry_select_region(kuv(), 4, -1);
    int s = 0, e = 0;
    ASSERT_TRUE(
        gtk_editable_get_selection_bounds(GTK_EDITABLE(entry_), &s, &e));
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 6);
}

TEST_F(EntryTest, KeyTable) {
    const auto C = GDK_CONTROL_MASK, A = GDK_MOD1_MASK, S = GDK_SHIFT_MASK;
    const auto none = static_cast<GdkModifierType>(0);
    // One key press: the cursor before it, then the text and cursor expected after it. In "one two
    // three" the words start at 0, 4 and 8 and the end is 13. Ctrl+W at 7, for instance, removes
    // "two" back to 4 and leaves both spaces around it.
    struct Case {
        guint key;
        GdkModifierType mods;
        int from;
        const char *want;
        int at;
    } cases[] = {
        {GDK_KEY_a, C, 5, "one two three", 0},
        {GDK_KEY_e, C, 2, "one two three", 13},
        {GDK_KEY_b, C, 5, "one two three", 4},
        {GDK_KEY_f, C, 5, "one two three", 6},
        {GDK_KEY_b, A, 6, "one two three", 4},
        {GDK_KEY_f, A, 5, "one two three", 7},
        {GDK_KEY_d, C, 4, "one wo three", 4},
        {GDK_KEY_h, C, 4, "onetwo three", 3},
        {GDK_KEY_k, C, 4, "one ", 4},
        {GDK_KEY_u, C, 4, "", 0},
        {GDK_KEY_w, C, 7, "one  three", 4},
        {GDK_KEY_d, A, 4, "one  three", 4},
        {GDK_KEY_Home, none, 5, "one two three", 0},
        {GDK_KEY_End, none, 5, "one two three", 13},
        {GDK_KEY_BackSpace, none, 4, "onetwo three", 3},
        {GDK_KEY_BackSpace, C, 7, "one  three", 4},
        {GDK_KEY_Delete, none, 4, "one wo three", 4},
        {GDK_KEY_Delete, C, 4, "one  three", 4},
        {GDK_KEY_Right, C, 4, "one two three", 7},
        {GDK_KEY_x, none, 4, "one xtwo three", 5}, // a key with a text
    };
    for (const Case &c : cases) {
        // Resets text and cursor for each row, so the rows do not depend on their order.
        put("one two three", c.from);
        press(entry_, c.key, c.mods);
        EXPECT_EQ(text(), c.want)
            << gdk_keyval_name(c.key) << " mods " << c.mods;
        EXPECT_EQ(pos(), c.at) << gdk_keyval_name(c.key) << " mods " << c.mods;
    }

    // Shift with a movement key extends the selection from the old cursor.
    put("one two three", 4);
    press(entry_, GDK_KEY_f, static_cast<GdkModifierType>(C | S));
    // Ctrl+Shift+F took the cursor from 4 to 5 and this takes it on to 13. The selection keeps its
    // start at 4 across both keys.
    press(entry_, GDK_KEY_e, static_cast<GdkModifierType>(C | S));
    int s = 0, e = 0;
    ASSERT_TRUE(
        gtk_editable_get_selection_bounds(GTK_EDITABLE(entry_), &s, &e));
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 13);
    // Typing replaces the selection.
    type(entry_, "x");
    EXPECT_EQ(text(), "one x");

    // Clear (not on every keyboard) empties the line.
    put("one two three", 4);
    // Activates the binding on the entry's own class directly, because a key press needs a key
    // code and the keyboard map may have none for Clear.
    EXPECT_TRUE(gtk_binding_set_activate(
        gtk_binding_set_by_class(G_OBJECT_GET_CLASS(entry_)), GDK_KEY_Clear,
        none, G_OBJECT(entry_)));
    EXPECT_EQ(text(), "");

    // Shift+Delete cuts, Ctrl+Insert copies, Shift+Insert pastes.
    put("one two three", 0);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, 4);
    press(entry_, GDK_KEY_Delete, S);
    EXPECT_EQ(text(), "two three");
    // Position 9 is the end of "two three". The paste that follows relies on the cut before it
    // having put "one " on the clipboard.
    gtk_editable_set_position(GTK_EDITABLE(entry_), 9);
    press(entry_, GDK_KEY_Insert, S);
    EXPECT_TRUE(entrytest::wait_for([&] { return text() == "two threeone "; }));
}

// A read-only entry handles no key: each goes on to the window.
TEST_F(EntryTest, ReturnActivatesAndAReadOnlyEntryTakesNoKeys) {
    int activated = 0;
    g_signal_connect_swapped(entry_, "activate",
                             G_CALLBACK(+[](int *n) { ++*n; }), &activated);
    press(entry_, GDK_KEY_Return);
    EXPECT_EQ(activated, 1);
    // Comes before put, which still works: read-only stops the user's keys, not text set by the
    // program.
    gtk_kuventry_set_editable(kuv(), FALSE);
    put("abc", 3);
    type(entry_, "x");
    press(entry_, GDK_KEY_BackSpace);
    EXPECT_EQ(text(), "abc");
    // Left last: the window takes it to move the focus.
    const auto none = static_cast<GdkModifierType>(0);
    struct Key {
        guint key;
        GdkModifierType mods;
    } keys[] = {{GDK_KEY_Home, none},
                {GDK_KEY_a, GDK_CONTROL_MASK},
                {GDK_KEY_b, GDK_CONTROL_MASK},
                {GDK_KEY_Left, GDK_SHIFT_MASK},
                {GDK_KEY_Left, none}};
    for (const Key &k : keys) {
        press(entry_, k.key, k.mods);
        EXPECT_EQ(pos(), 3) << gdk_keyval_name(k.key);
        EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry_),
                                                       nullptr, nullptr));
    }
}

// Tab, Escape and the Ctrl and Alt letters the table leaves alone reach the
// window: its accelerators fire and the text stays as it was.
TEST_F(EntryTest, KeysLeftToTheWindow) {
    GtkAccelGroup *accels = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accels);
    std::vector<std::string> fired;
    // The callback gets a single user pointer, so each row carries both its name and the list to
    // add it to.
    struct Accel {
        guint key;
        GdkModifierType mods;
        const char *name;
        std::vector<std::string> *fired;
    } table[] = {
        {GDK_KEY_g, GDK_CONTROL_MASK, "Ctrl+G", &fired},
        {GDK_KEY_Escape, static_cast<GdkModifierType>(0), "Escape", &fired},
        {GDK_KEY_b, GDK_MOD1_MASK, "Alt+B", &fired},
        {GDK_KEY_s, GDK_MOD1_MASK, "Alt+S", &fired},
        {GDK_KEY_l, GDK_MOD1_MASK, "Alt+L", &fired},
        {GDK_KEY_h, GDK_MOD1_MASK, "Alt+H", &fired},
    };
    // By reference, because the address of each row is handed to its closure and used when the key
    // is pressed later. A copy would be gone by then.
    for (Accel &a : table) {
        auto cb = +[](GtkAccelGroup *, GObject *, guint, GdkModifierType,
                      gpointer p) {
            auto *acc = static_cast<Accel *>(p);
            acc->fired->push_back(acc->name);
            // TRUE marks the key as handled, so it does not go on to the entry.
            return TRUE;
        };
        gtk_accel_group_connect(accels, a.key, a.mods, GTK_ACCEL_VISIBLE,
                                g_cclosure_new(G_CALLBACK(cb), &a, nullptr));
    }
    put("text", 2);
    for (const Accel &a : table) {
        press(entry_, a.key, a.mods);
    }
    // Comparing the whole list checks that each accelerator fired once and in order. Alt+B moves
    // by a word in KeyTable, but here the accelerator takes it: the cursor, checked further down,
    // stays at 2.
    EXPECT_EQ(fired, (std::vector<std::string>{"Ctrl+G", "Escape", "Alt+B",
                                               "Alt+S", "Alt+L", "Alt+H"}));
    // Other Ctrl letters without an accelerator do nothing either.
    press(entry_, GDK_KEY_j, GDK_CONTROL_MASK);
    press(entry_, GDK_KEY_q, GDK_MOD1_MASK);
    EXPECT_EQ(text(), "text");
    EXPECT_EQ(pos(), 2);
    // Nor are Ctrl with a mark: the toolkit's emoji chooser would offer
    // characters EUC-JP does not have.
    for (guint key : {GDK_KEY_period, GDK_KEY_semicolon}) {
        press(entry_, key, GDK_CONTROL_MASK);
        // GTK keeps the chooser under this name on the entry once it is made, so null means that
        // it was never opened.
        EXPECT_EQ(g_object_get_data(G_OBJECT(entry_), "gtk-emoji-chooser"),
                  nullptr)
            << gdk_keyval_name(key);
    }
    press(entry_, GDK_KEY_Tab);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), button_);
    // Drops the reference from gtk_accel_group_new; the window holds its own.
    g_object_unref(accels);
}

TEST_F(EntryTest, SizeAndHiddenText) {
    GtkStyleContext *sc = gtk_widget_get_style_context(entry_);
    GtkBorder border;
    gtk_style_context_get_border(sc, gtk_style_context_get_state(sc), &border);
    int min = 0;
    gtk_widget_get_preferred_width(entry_, &min, nullptr);
    // With borders one pixel wide, for example, this is 150 + 1 + 1 + 4 = 156.
    EXPECT_EQ(min, 150 + border.left + border.right + 2 * 2);
    // As tall as a plain entry beside it, not just the font's height.
    GtkWidget *plain = gtk_entry_new();
    // Placed in the same box so that both entries are styled in the same surroundings and their
    // heights can be compared.
    gtk_container_add(GTK_CONTAINER(gtk_widget_get_parent(entry_)), plain);
    gtk_widget_show(plain);
    int plain_h = 0, h = 0;
    gtk_widget_get_preferred_height(plain, &plain_h, nullptr);
    gtk_widget_get_preferred_height(entry_, &h, nullptr);
    EXPECT_EQ(h, plain_h);

    gtk_kuventry_set_visibility(kuv(), FALSE);
    gboolean visible = TRUE;
    g_object_get(entry_, "visibility", &visible, nullptr);
    EXPECT_FALSE(visible);
    EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(entry_)),
              static_cast<gunichar>('*'));
}

TEST_F(EntryTest, PreconditionsLogAndChangeNothing) {
    entrytest::LogCatcher log;
    GtkWidget *label = gtk_label_new("x");
    // The label is never put in a container, so the test takes over its floating reference and
    // releases it at the end.
    g_object_ref_sink(label);
    gtk_kuventry_set_text(nullptr, "a");
    gtk_kuventry_set_text(kuv(), nullptr);
    // A bare cast, because the GTK_KUVENTRY macro can log a warning of its own for a wrong type
    // and upset the count of messages below.
    gtk_kuventry_append_text(reinterpret_cast<GtkKuvEntry *>(label), "a");
    gtk_kuventry_prepend_text(kuv(), nullptr);
    gtk_kuventry_set_position(nullptr, 0);
    gtk_kuventry_set_visibility(nullptr, FALSE);
    gtk_kuventry_set_editable(nullptr, FALSE);
    EXPECT_EQ(gtk_kuventry_get_text(nullptr), nullptr);
    gtk_kuventry_select_region(nullptr, 0, 1);
    gtk_kuventry_set_max_length(nullptr, 3);
    gtk_kuventry_change_stat_area(kuv(), nullptr);
    EXPECT_FALSE(gtk_kuventry_update_status_area(label, nullptr, label));
    // Twelve calls above, each with one bad argument, and one message for each.
    EXPECT_EQ(log.messages().size(), 12u);
    EXPECT_TRUE(log.has("gtk_kuventry_set_text: assertion"));
    EXPECT_TRUE(log.has("gtk_kuventry_change_stat_area: assertion"));
    EXPECT_EQ(text(), "");
    g_object_unref(label);
}

} // namespace
