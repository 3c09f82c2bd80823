#include <string>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "envutil/files/keysym_map.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const char kLimit[] =
    "In fepkey file, you can only bind a function to code less than 512.";

class KeymapTest : public ::testing::Test {
protected:
    void TearDown() override { keymap_forget_for_testing(); }
    // The process-wide table from a text; what loading said.
    std::string load(const std::string &text) {
        CaptureStderr();
        keymap_load_for_testing(text);
        return GetCapturedStderr();
    }
    // One conversion: the result, or "FAIL" and what it said.
    std::string cvt(std::string in, int direction, std::string *err = nullptr) {
        std::string out;
        CaptureStderr();
        int n = cvt_key_binding(out, in, 1024, direction);
        std::string said = GetCapturedStderr();
        if (err) {
            *err = said;
        }
        return n < 0 ? "FAIL" : out;
    }
};

TEST_F(KeymapTest, ShownAndWrittenFormsWithReturnDeclared) {
    load("Return 0x0d\n");
    struct Case {
        const char *key;
        int direction;
        const char *result;
        bool limit_message;
    } cases[] = {
        {"^M", 1, "^M Return", false},    {"0x0d", 1, "^M Return", false},
        {"015", 1, "^M Return", false},   {"13", 1, "^M Return", false},
        {"^m", 1, "^M Return", false},    {"\\015", 1, "^M Return", false},
        {"\\x0D", 1, "^M Return", false}, {"Return", 0, "0xD", false},
        {"^M", 0, "^M", false},           {"0x20", 1, "0x20", false},
        {"DEL", 0, "0x8", false},         {"DEL", 1, "DEL", false},
        {"^@", 1, "^@", false},           {"127", 1, "DEL", false},
        {"0x200", 1, "FAIL", true},       {"0x200", 0, "FAIL", true},
        {"Escape", 1, "FAIL", false}, // a key symbol the table lacks
        {"0x1g", 1, "FAIL", false},       {"09", 1, "FAIL", false},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(cvt(c.key, c.direction, &err), c.result)
            << c.key << " " << c.direction;
        EXPECT_EQ(err, c.limit_message ? kLimit : "") << c.key;
    }
}

TEST_F(KeymapTest, MergeFoldsKpEnterAndDropsRepeats) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a KP_Enter ^M a", "a ^M"},
        {"KP_Enter", "KP_Enter"},
        {"  x  ", "x"},
        {"x y x", "x y"},
        {"x\t y  z", "x y z"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases) {
        std::string t = c.in;
        keycode_merge(t, 1024);
        EXPECT_EQ(t, c.out) << c.in;
    }
    // A key that does not fit whole is left out, never cut into another.
    std::string t = "F12 F11 F10";
    keycode_merge(t, 9);
    EXPECT_EQ(t, "F12 F11");
}

// Six keys, each with a declared name, show as twelve words: all of them
// survive the merge, so no key is lost between reading and writing.
TEST_F(KeymapTest, MergeKeepsMoreThanTenWords) {
    std::string t = "^A a ^B b ^C c ^D d ^E e ^F f";
    keycode_merge(t, 1024);
    EXPECT_EQ(t, "^A a ^B b ^C c ^D d ^E e ^F f");
}

TEST_F(KeymapTest, DeclarationsAndTheirComplaints) {
    std::string said = load("# comment\n"
                            "; comment\n"
                            "\n"
                            "Henkan_Mode 0x80\n"
                            "Ctrl|Henkan_Mode 0x100\n"
                            "Shift|Ctrl|Henkan_Mode 0505\n" // octal 325
                            "Henkan_Mode 0x81\n"            // duplicate
                            "Henkan 0x82\n" // the same key symbol
                            "Muhenkan 0x80\n"
                            "Kanji\n"
                            "NoSuchKey 0x83\n"
                            "Shift| 0x84\n"
                            "Foo|Kanji 0x85\n"
                            "Kanji 512\n"
                            "Kanji -1\n"
                            "Kanji 12x\n"
                            "Zenkaku_Hankaku 131 extra words\n");
    EXPECT_EQ(said, "In cvt file \"keysym_map\", duplicate declaration in "
                    "line 7."
                    "In cvt file \"keysym_map\", duplicate declaration in "
                    "line 8."
                    "In cvt file \"keysym_map\", too few arguments in line 10."
                    "In cvt file \"keysym_map\", a illegal string in line 11."
                    "In cvt file \"keysym_map\", a illegal string in line 12."
                    "In cvt file \"keysym_map\", a illegal string in line 13."
                    "In cvt file \"keysym_map\", a illegal code in line 14."
                    "In cvt file \"keysym_map\", a illegal code in line 15."
                    "In cvt file \"keysym_map\", a illegal code in line 16.");
    const KeyCodeTable *t = keymap();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->declared().size(), 5u);
    EXPECT_EQ(t->names(0x80), "Henkan_Mode Muhenkan"); // file order
    EXPECT_EQ(t->names(325), "Shift|Ctrl|Henkan_Mode");
    EXPECT_EQ(t->names(131), "Zenkaku_Hankaku");
    EXPECT_EQ(t->names(0x81), "");
    // Modifiers must match exactly; their order does not matter.
    EXPECT_EQ(cvt("Henkan_Mode", 0), "0x80");
    EXPECT_EQ(cvt("Ctrl|Henkan_Mode", 0), "0x100");
    EXPECT_EQ(cvt("Ctrl|Shift|Henkan_Mode", 0), "0x145");
    EXPECT_EQ(cvt("Shift|Henkan_Mode", 0), "FAIL");
    EXPECT_EQ(cvt("Henkan", 0), "0x80"); // another name of the key symbol
}

TEST_F(KeymapTest, StopsAtTheMaximumNumberOfDeclarations) {
    std::string text;
    for (int i = 0; i < kMaxDeclaredKeys + 6; ++i) {
        char line[32];
        snprintf(line, sizeof line, "U%X %d\n", 0x4E00 + i, 128 + i % 300);
        text += line;
    }
    EXPECT_EQ(load(text), "In cvt file \"keysym_map\", max line is 1024.");
    EXPECT_EQ(keymap()->declared().size(), 1024u);
}

TEST_F(KeymapTest, SeveralKeysInOneConversion) {
    load("Henkan_Mode 0x80\nMuhenkan 0x80\n");
    // Shown: every code becomes all its names.
    EXPECT_EQ(cvt("^M 0x80", 1), "^M Henkan_Mode Muhenkan");
    // Written: a result already written is not written again.
    EXPECT_EQ(cvt("Henkan_Mode 0x80 Muhenkan ^M ^M", 0), "0x80 ^M");
    // A failing key stops the conversion; written, it is handed back.
    std::string out, in = "^M Bogus ^J";
    CaptureStderr();
    EXPECT_EQ(cvt_key_binding(out, in, 1024, 0), -1);
    GetCapturedStderr();
    EXPECT_EQ(in, "Bogus");
    // Results go in while they fit, with room for the terminator.
    out.clear();
    in = "^A ^B ^C";
    EXPECT_EQ(cvt_key_binding(out, in, 6, 0), 5);
    EXPECT_EQ(out, "^A ^B");
}

// The table comes from the library tree, once: a missing file fails for the
// whole run and every conversion then drops its keys.
TEST_F(KeymapTest, FixedPathAndFailedLoad) {
    kuvtest::TempRoot root;
    keymap_forget_for_testing();
    std::string out = "kept", in = "^M";
    EXPECT_EQ(cvt_key_binding(out, in, 1024, 1), 0);
    EXPECT_EQ(in, "");
    EXPECT_EQ(out, "kept");
    kuvtest::write_file(root / "usr/local/lib/kuv7/keysym_map", "Return 13\n");
    EXPECT_EQ(init_keymap(), -1); // not retried
    keymap_forget_for_testing();
    EXPECT_EQ(init_keymap(), 1);
    EXPECT_EQ(cvt("^M", 1), "^M Return");
}

// What a captured key press writes into the key-change entry.
TEST_F(KeymapTest, KeyPressTexts) {
    load("Shift|Tab 0xF1\nCtrl|Return 0x132\nLeft 0xA2\nShift|Left 0xE2\n");
    struct Case {
        unsigned long keysym;
        unsigned mask;
        const char *text;
    } cases[] = {
        {XK_Left, 0, "Left"},
        {XK_Left, 0x01, "Shift|Left"},
        {XK_Left, 0x01 | 0x10, "Shift|Left"}, // Num Lock is no modifier
        {XK_ISO_Left_Tab, 0x01, "Shift|Tab"},
        {XK_Tab, 0, "^I"},
        {XK_Return, 0, "^M"},
        {XK_Return, 0x04, "Ctrl|Return"},
        {XK_space, 0, "0x20"},
        {XK_a, 0x04, "^A"},
        {XK_A, 0x05, "^A"},
        {XK_bracketleft, 0x04, "^["},
        {XK_A, 0x01, "0x41"},
        {XK_5, 0, "0x35"},           // "5" would be code 5
        {XK_asciicircum, 0, "0x5E"}, // "^" alone is no key
        {XK_Delete, 0, "0x7F"},      // "DEL" would be code 8
        {XK_a, 0x08, "Meta|a"},
        {XK_F5, 0x04, "Ctrl|F5"}, // not in the table: refused on OK
        {XK_Shift_L, 0x01, ""},
        {XK_Control_R, 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(key_text_of(c.keysym, c.mask), c.text) << c.text;
    }
}

// The table this product ships: it loads without a complaint and covers the
// keys of a Japanese keyboard with their modifiers.
TEST_F(KeymapTest, ShippedTable) {
    std::string text =
        kuvtest::read_file(kuvtest::source_dir() + "/data/keysym_map");
    EXPECT_EQ(load(text), "");
    EXPECT_GT(keymap()->declared().size(), 150u);
    for (const char *key :
         {"Henkan_Mode", "Muhenkan", "Hiragana_Katakana", "Zenkaku_Hankaku",
          "Eisu_toggle", "Kanji", "F1", "F12", "Shift|space", "Ctrl|space",
          "Shift|Left", "Ctrl|Down", "Meta|Zenkaku_Hankaku", "KP_Enter"}) {
        int code = keymap()->lookup(key);
        EXPECT_GE(code, 0) << key;
        if (std::string(key) != "KP_Enter") {
            EXPECT_GE(code, 128) << key;
        }
    }
}

} // namespace
