#include <errno.h>

#include <string>

#include "files_fixture.h"

#include "envutil/files/atomic_save.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/keysym_map.h"
#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Held in EUC-JP because it is put into and compared with file text; the labels in a KeyModel are
// compared with UTF-8 literals instead.
const std::string kChanged = euc("＋変更");

// EXPECT_GE and not ASSERT_GE, since a gtest ASSERT needs a function returning void; the caller
// gets -1 along with the reported failure.
int fn(const char *keyword) {
    int f = func_index(keyword);
    EXPECT_GE(f, 0) << keyword;
    return f;
}

// A record with a key page model, the bindings cleared and a small
// key-code table.
class FepkeyTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // Parsing an empty text unbinds what an earlier test left in keylist, because a read
        // replaces the whole table and not just the functions it names.
        fepkey_parse_bindings(nullptr, ""); // nothing from orbim either
        accepted_keylist = KeyBindings{};
        key_custom_accepted = 0;
        current_fepkey_path.clear();
        // Return and KP_Enter share code 13, so one code with two names can be tested; Henkan_Mode
        // is 128, and with Shift it has a code of its own, 192.
        keymap_load_for_testing("Return 0x0d\nHenkan_Mode 0x80\n"
                                "Shift|Henkan_Mode 0xC0\nKP_Enter 13\n");
    }
    void TearDown() override {
        // The table is process-wide and would otherwise serve the next test too.
        keymap_forget_for_testing();
        FilesTest::TearDown();
    }
    void install(const std::string &dir, const char *name,
                 const std::string &text) {
        kuvtest::write_file(dir + name, text);
    }
    std::string shipped(const char *name) {
        return kuvtest::read_file(kuvtest::source_dir() + "/data/ja_JP/" +
                                  name);
    }

    // A reference into the record: assigning KeyModel{} to m resets the model that the functions
    // called with &r work on. r belongs to the base class, so it exists when this is bound.
    KeyModel &m = *r.key;
};

// A binding line names its function by keyword: every function of the table
// can be bound, each by its own line, also the ones whose labels repeat.
TEST_F(FepkeyTest, EveryFunctionIsBoundByItsOwnKeyword) {
    // Control keys the small table shows as they are (^M would gain its
    // Return).
    auto key = [](int f) {
        return std::string("^") + "ABCDEFGHIJKLNOPQRSTUVWXYZ"[f % 25];
    };
    std::string file;
    for (int f = 0; f < kFuncCount; ++f) {
        file += std::string(funclist[f].keyword) + " " + key(f) + "\n";
    }
    CaptureStderr();
    fepkey_parse_bindings(nullptr, file);
    EXPECT_EQ(GetCapturedStderr(), "");
    for (int f = 0; f < kFuncCount; ++f) {
        EXPECT_EQ(keylist[f], key(f)) << funclist[f].keyword;
    }
    fepkey_parse_bindings(nullptr, "zip_nobi_henkan ^Z\n");
    EXPECT_EQ(keylist[fn("zip_nobi_henkan")], "^Z");
    EXPECT_EQ(keylist[fn("zip_henkan")], "");
}

TEST_F(FepkeyTest, StyleLines) {
    // In the last case the unlisted style name empties current_style, and the blank between ";"
    // and "Style" makes the next line an ordinary comment, so the EGG style is not picked up. Its
    // id 1 is the value a new KeyModel starts with.
    struct Case {
        const char *what;
        std::string file;
        int id;
        const char *current, *base;
        bool custom;
    } cases[] = {
        {"capital file name", ";Style FEPKEY.ATOK8\n", 2, "ＡＴＯＫ風", "なし",
         false},
        {"customisation", ";Style fepkey.msime " + kChanged + "\n", 5,
         "ＭＳ−ＩＭＥ風", "ＭＳ−ＩＭＥ風", true},
        {"the default key file", ";Style fepkey\n", 1, "Ｋｕｖ", "なし", false},
        {"later lines win", ";Style fepkey.egg\n;Style fepkey.kuv7\n", 1,
         "Ｋｕｖ", "なし", false},
        {"blanks before it", "  ;Style fepkey.egg\nhenkan ^M\n", 4, "ＥＧＧ風",
         "なし", false},
        {"unknown style or none", ";Style fepkey.vje\n; Style fepkey.egg\n", 1,
         "", "なし", false},
    };
    for (const Case &c : cases) {
        // A new model for each case, because a text without a known style leaves style_id as it
        // was.
        KeyModel k;
        fepkey_detect_style(k, c.file);
        EXPECT_EQ(k.style_id, c.id) << c.what;
        EXPECT_EQ(k.current_style, c.current) << c.what;
        EXPECT_EQ(k.base_label, c.base) << c.what;
        EXPECT_EQ(k.custom_sensitive, c.custom) << c.what;
    }
}

TEST_F(FepkeyTest, OpenDetectsAndShows) {
    EXPECT_EQ(x_fk_openfile(&r, deflib_path.c_str(), "fepkey"), -1);
    EXPECT_EQ(current_fepkey_path, deflib_path + "fepkey");
    // A missing key file is looked for beside the feprc in force; in the
    // user's directory by its name up to the ".".
    install(homedir_path, "feprc", "");
    install(homedir_path, "fepkey", ";Style fepkey.egg\n");
    ASSERT_EQ(x_fk_openfile(&r, deflib_path.c_str(), "fepkey.atok8"), 0);
    EXPECT_EQ(m.style_id, 4);
    EXPECT_EQ(x_fk_openfile(&r, homedir_path.c_str(), ""), -1); // a directory
}

TEST_F(FepkeyTest, ReadingBindings) {
    install(homedir_path, "fepkey",
            "; comment\n"
            ";Style fepkey.atok8 " +
                kChanged +
                "\n"
                "henkan\t^M 0x0d Henkan_Mode Bogus ^M\n"
                "kakutei KP_Enter ^J\n"
                "quit ^G\n"
                "quit\n" // unbinds
                "jikouho 1 2 3 4 5 6 7 8 9 10 11\n"
                "no_such_function ^A\n");
    CaptureStderr();
    ASSERT_EQ(x_fk_custom_readfile(&r, homedir_path.c_str(), "fepkey", 1), 0);
    EXPECT_EQ(GetCapturedStderr(), "orbim doesn't know no_such_function\n");
    EXPECT_EQ(current_fepkey_path, homedir_path + "fepkey");
    EXPECT_EQ(keylist[fn("henkan")], "^M Return Henkan_Mode Bogus");
    EXPECT_EQ(keylist[fn("kakutei")], "^M ^J"); // KP_Enter folded
    EXPECT_EQ(keylist[fn("quit")], "");
    EXPECT_EQ(keylist[fn("jikouho")], "^A ^B ^C ^D ^E ^F ^G ^H ^I ^J");
    EXPECT_EQ(m.base_text, "ＡＴＯＫ風");
    EXPECT_EQ(m.style_id, 5);

    // Without detection the style stays; elsewhere the name is whole.
    m = KeyModel{};
    install(deflib_path, "fepkey.egg", ";Style fepkey.egg\nkill ^K\n");
    ASSERT_EQ(x_fk_custom_readfile(&r, deflib_path.c_str(), "fepkey.egg", 0),
              0);
    EXPECT_EQ(keylist[fn("henkan")], "");
    EXPECT_EQ(keylist[fn("kill")], "^K");
    EXPECT_EQ(m.style_id, 1);
    EXPECT_EQ(x_fk_custom_readfile(&r, deflib_path.c_str(), "nofile", 0), -1);
}

// Only the customise dialog, looking for the customisation in force, takes
// fepkey for a style's name in the user's directory or the system defaults;
// an import or a ready-made style reads the file it names.
TEST_F(FepkeyTest, AReaderReadsTheFileItNames) {
    install(homedir_path, "fepkey", "kill ^K\n");
    install(homedir_path, "fepkey.bak", "kill ^B\n");
    install(defetc_path, "fepkey", "kill ^E\n");
    install(defetc_path, "fepkey.atok8", "kill ^A\n");
    struct Case {
        const std::string &dir;
        const char *name;
        bool own;
        const char *file, *kill;
    } cases[] = {
        {homedir_path, "fepkey.bak", false, "fepkey.bak", "^B"},
        {defetc_path, "fepkey.atok8", false, "fepkey.atok8", "^A"},
        {defetc_path, "fepkey.old", false, nullptr, ""},
        {homedir_path, "fepkey.atok8", true, "fepkey", "^K"},
        {defetc_path, "fepkey.atok8", true, "fepkey", "^E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.own ? " (own)" : ""));
        fepkey_parse_bindings(nullptr, "");
        EXPECT_EQ(x_fk_custom_readfile(&r, c.dir.c_str(), c.name, 1, c.own),
                  c.file ? 0 : -1);
        EXPECT_EQ(current_fepkey_path, c.dir + (c.file ? c.file : c.name));
        EXPECT_EQ(keylist[fn("kill")], c.kill);
    }
}

// Bindings that cannot be shown stay as they were read and are written
// back so.
TEST_F(FepkeyTest, WithoutATableBindingsStayAsRead) {
    keymap_forget_for_testing(); // and no keysym_map under the root
    const std::string source = "henkan ^A Henkan_Mode\nkakutei ^M\n";
    fepkey_parse_bindings(nullptr, source);
    EXPECT_EQ(keylist[fn("henkan")], "^A Henkan_Mode");
    EXPECT_EQ(keylist[fn("kakutei")], "^M");
    EXPECT_EQ(fepkey_custom_merge(source, "fepkey.kuv7"),
              "henkan\t\t\t^A Henkan_Mode \nkakutei\t\t\t^M \n");
}

// A binding the user did not touch keeps its codes: where its shown form
// would write another (127 shows as DEL, which writes 8) it is written as
// it was read; one changed or added is written by the table.
TEST_F(FepkeyTest, UntouchedBindingsAreWrittenAsRead) {
    const std::string source =
        "rubout 0x7f\nkill 127 ^K\nhenkan 0x0d\nkakutei KP_Enter\n";
    fepkey_parse_bindings(nullptr, source);
    ASSERT_EQ(keylist[fn("rubout")], "DEL");
    ASSERT_EQ(keylist[fn("kill")], "DEL ^K");
    keylist[fn("henkan")] += " Henkan_Mode";
    keylist[fn("quit")] = "DEL";
    EXPECT_EQ(fepkey_custom_merge(source, "fepkey.kuv7"),
              "rubout\t\t\t0x7f \nkill\t\t\t127 ^K \n"
              "henkan\t\t\t^M 0xD 0x80 \nkakutei\t\t\t0xD \n"
              "quit DEL\n");
}

// A dialog left without OK gives back what the bindings were read as too.
TEST_F(FepkeyTest, ARestoredTableKeepsWhatItWasReadAs) {
    const std::string source = "rubout 0x7f\n";
    fepkey_parse_bindings(nullptr, source);
    KeyTableState state = key_table_state(m);
    fepkey_parse_bindings(nullptr, "rubout DEL\n");
    restore_key_table(state, m);
    EXPECT_EQ(fepkey_custom_merge(source, "fepkey.kuv7"),
              "rubout\t\t\t0x7f \n");
}

TEST_F(FepkeyTest, CustomisationRewrite) {
    std::string source = "; my keys\n"
                         ";Style fepkey.kuv7\n"
                         "\n"
                         "henkan\t\t0x20\n"
                         "kakutei ^M\n"
                         "; between\n"
                         "unknown_fn ^A\n"
                         "quit ^G\n";
    keylist[fn("henkan")] = "^M Return Henkan_Mode";
    keylist[fn("kakutei")] = "";
    keylist[fn("quit")] = "^G";
    keylist[fn("send_string")] = "^A";
    keylist[fn("codelist")] = "Shift|Henkan_Mode Bogus";
    // In a rewritten line Return becomes 0xD and Henkan_Mode 0x80, and ^M stays beside 0xD
    // although both are code 13. The kakutei line goes because its binding is now empty, the
    // unknown_fn line because no function has that name. send_string and codelist had no line and
    // are appended; codelist goes out as held, although Shift|Henkan_Mode has the code 0xC0 and
    // Bogus has none.
    EXPECT_EQ(fepkey_custom_merge(source, "fepkey.kuv7"),
              "; my keys\n"
              ";Style fepkey.kuv7 " +
                  kChanged +
                  "\n"
                  "\n"
                  "henkan\t\t\t^M 0xD 0x80 \n"
                  "; between\n"
                  "quit\t\t\t^G \n"
                  "send_string ^A\n"
                  "codelist Shift|Henkan_Mode Bogus\n");
}

TEST_F(FepkeyTest, RewriteKeepsLongCommentsWhole) {
    std::string comment = ";" + std::string(1500, 'x');
    // henkan has no keys in keylist, so its line disappears and the two comments remain, the
    // second one with the newline it lacked.
    std::string out =
        fepkey_custom_merge(comment + "\nhenkan ^M\n" + comment, "fepkey.egg");
    EXPECT_EQ(out, comment + "\n" + comment + "\n");
}

// The second piece of a long comment reads as a binding line: the binding
// as held comes again after it, also when it is empty now.
TEST_F(FepkeyTest, RewriteBindsAgainWhatAPieceOfACommentBinds) {
    // The ";" and kPieceMax - 1 filler characters fill exactly one piece, so the next piece starts
    // at "henkan Henkan_Mode".
    std::string comment =
        ";" + std::string(kPieceMax - 1, 'x') + "henkan Henkan_Mode\n";
    struct {
        std::string source;
        std::string binding;
    } cases[] = {{comment, ""}, {"henkan ^M\n" + comment, "^M"}};
    for (const auto &c : cases) {
        keylist[fn("henkan")].clear();
        fepkey_parse_bindings(nullptr, "henkan " + c.binding + "\n");
        // Read back from keylist rather than taken from c.binding, since ^M is held as "^M
        // Return". In the first case it is empty, and the rewritten text must undo the Henkan_Mode
        // that the comment's second piece binds.
        std::string held = keylist[fn("henkan")];
        std::string out = fepkey_custom_merge(c.source, "fepkey.kuv7");
        EXPECT_NE(out.find(comment), std::string::npos) << c.source;
        fepkey_parse_bindings(nullptr, out);
        EXPECT_EQ(keylist[fn("henkan")], held) << c.source;
    }
}

// Read, change one binding, write, read again: only that binding changed,
// every key and comment of the shipped style survived. (A key written as
// its code shows every name of it when read back, so the bindings are
// compared in their written form.)
TEST_F(FepkeyTest, CustomisingAShippedStyleRoundTrips) {
    // Kanji, bound below, is not among the fixture's four declarations, so the shipped table
    // replaces them.
    keymap_load_for_testing(
        kuvtest::read_file(kuvtest::source_dir() + "/data/keysym_map"));
    std::string style = shipped("fepkey.kuv7");
    install(deflib_path, "fepkey.kuv7", style);
    ASSERT_EQ(x_fk_custom_readfile(&r, deflib_path.c_str(), "fepkey.kuv7", 0),
              0);
    // Copied before the change; the same change is made to the copy later, so a difference that
    // remains was caused by writing or reading back.
    KeyBindings before = keylist;
    keylist[fn("henkan_on")] = "Kanji";
    // Id 5 is a customisation, and the base label decides which file name the written Style line
    // carries, here fepkey.kuv7.
    m.base_label = "Ｋｕｖ";
    m.style_id = 5;
    // Marks the bindings in keylist as accepted. In the next test the flag stays 0, and there the
    // save writes the bindings of the file although keylist has been emptied.
    key_custom_accepted = 1;
    ASSERT_EQ(x_fi_fk_custom_savefile(&r, homedir_path.c_str(), "fepkey"), 0);
    EXPECT_EQ(m.current_style, "Ｋｕｖ");
    std::string written = kuvtest::read_file(homedir_path + "fepkey");
    EXPECT_NE(written.find(";Style fepkey.kuv7 " + kChanged + "\n"),
              std::string::npos);
    EXPECT_NE(written.find(euc("; ---- 候補 ----")), std::string::npos);

    CaptureStderr();
    fepkey_parse_bindings(nullptr, written);
    EXPECT_EQ(GetCapturedStderr(), "");
    before[fn("henkan_on")] = "Kanji";
    // Takes the binding by value because cvt_key_binding uses up the string it reads from;
    // direction 0 gives the written form.
    auto written_form = [](std::string binding) {
        std::string out;
        cvt_key_binding(out, binding, 1024, 0);
        return out;
    };
    for (int f = 0; f < kFuncCount; ++f) {
        EXPECT_EQ(written_form(keylist[f]), written_form(before[f]))
            << funclist[f].keyword;
    }
}

// The dialog never opened in this run: the bindings of the file being
// rewritten or sent are kept, not dropped with an empty table.
TEST_F(FepkeyTest, CustomisationSavedWithoutTheTableKeepsTheFile) {
    install(homedir_path, "fepkey",
            ";Style fepkey.egg " + kChanged + "\nkill ^K\n");
    ASSERT_EQ(x_fk_openfile(&r, homedir_path.c_str(), "fepkey"), 0);
    EXPECT_EQ(m.style_id, 5);
    // Sent to orbim (a Try) ...
    KeyEndMessage msg = key_end_message(m);
    // Built from the byte range because the payload has NULs inside it. The NUL in the search text
    // makes sure that the binding ends after ^K.
    std::string payload(msg.payload.begin(), msg.payload.end());
    EXPECT_NE(payload.find(std::string("kill ^K") + '\0'), std::string::npos);
    // ... and written.
    fepkey_parse_bindings(nullptr, "");
    // keylist was emptied just before, yet ^K comes out again; what changes is the form of the
    // line, with three tabs and a trailing blank.
    ASSERT_EQ(x_fi_fk_custom_savefile(&r, homedir_path.c_str(), "fepkey"), 0);
    EXPECT_EQ(kuvtest::read_file(homedir_path + "fepkey"),
              ";Style fepkey.egg " + kChanged + "\nkill\t\t\t^K \n");
    // No base style, no customisation to write.
    m.base_label = "なし";
    EXPECT_EQ(x_fi_fk_custom_savefile(&r, homedir_path.c_str(), "fepkey"), -1);
}

TEST_F(FepkeyTest, ReadyMadeStyleIsCopied) {
    install(deflib_path, "fepkey.atok8", "lib atok\n");
    // Style 2 selects fepkey.atok8. Its text here binds nothing, which does not matter, as a
    // ready-made style is copied unparsed.
    m.style_id = 2;
    ASSERT_EQ(x_fi_fk_savefile(&r, homedir_path.c_str(), "fepkey"), 0);
    EXPECT_EQ(kuvtest::read_file(homedir_path + "fepkey"), "lib atok\n");
    EXPECT_EQ(m.current_style, "ＡＴＯＫ風");
    // The system defaults' copy first.
    install(defetc_path, "fepkey.atok8", "etc atok\n");
    ASSERT_EQ(x_fi_fk_savefile(&r, homedir_path.c_str(), "fepkey"), 0);
    EXPECT_EQ(kuvtest::read_file(homedir_path + "fepkey"), "etc atok\n");
    // A failed replacement leaves the old file.
    save_syscalls.rename = [](const char *, const char *) {
        errno = EIO;
        return -1;
    };
    // New contents, so that a replacement would show: the user's file must still read "etc atok".
    install(defetc_path, "fepkey.atok8", "new atok\n");
    EXPECT_EQ(x_fi_fk_savefile(&r, homedir_path.c_str(), "fepkey"), -1);
    // save_syscalls is global, so the stub is taken out right after the one call. The last save
    // below must fail for want of a source file and not because of the stub.
    save_syscalls = real_save_syscalls();
    EXPECT_EQ(kuvtest::read_file(homedir_path + "fepkey"), "etc atok\n");
    m.style_id = 3; // no file for it anywhere
    EXPECT_EQ(x_fi_fk_savefile(&r, homedir_path.c_str(), "fepkey"), -1);
}

TEST_F(FepkeyTest, PayloadOfOneBinding) {
    keylist[fn("henkan")] = "^M Return";
    std::vector<unsigned char> out;
    int n = conv_Changetable_to_prop(out, kFuncCount, "/h/fepkey");
    // The length is given because the text has a NUL inside: 17 characters of head and a NUL, then
    // 16 of binding and a NUL, 35 in all.
    std::string expect("%RKFILE /h/fepkey\0henkan ^M Return\0", 35);
    EXPECT_EQ(std::string(out.begin(), out.end()), expect);
    // The result leaves out the final NUL, so 35 bytes count as 34.
    EXPECT_EQ(n, 34);
    EXPECT_EQ(conv_Changetable_to_prop(out, 0, "/h/fepkey"), 0);
    EXPECT_TRUE(out.empty());
    // Only the first count functions go in.
    EXPECT_EQ(conv_Changetable_to_prop(out, 10, ""), 8);
}

TEST_F(FepkeyTest, WhatOrbimIsTold) {
    m.style_id = 2;
    KeyEndMessage a = key_end_message(m);
    // A ready-made style is told by its code alone, so there is no payload.
    EXPECT_EQ(key_style_code(a.id), 49);
    EXPECT_TRUE(a.payload.empty());
    // A customisation based on "Ｋｕｖ" goes as the default key file, with
    // the user's file named when there is one.
    m.style_id = 5;
    m.base_label = "Ｋｕｖ";
    keylist[fn("henkan")] = "^M";
    KeyEndMessage b = key_end_message(m);
    // 50 is the code of id 0 alone, so a customisation based on "Ｋｕｖ" leaves here with id 0 and
    // not with the model's 5.
    EXPECT_EQ(key_style_code(b.id), 50);
    std::string head = "%RKFILE " + deflib_path + "fepkey";
    EXPECT_EQ(std::string(b.payload.begin(), b.payload.begin() + head.size()),
              head);
    install(homedir_path, "fepkey", "");
    m.base_label = "ＥＧＧ風";
    KeyEndMessage c = key_end_message(m);
    EXPECT_EQ(key_style_code(c.id), 64);
    EXPECT_EQ(std::string(c.payload.begin(), c.payload.end()),
              std::string("%RKFILE ") + homedir_path + "fepkey" + '\0' +
                  "henkan ^M" + '\0');
    // As in the result of conv_Changetable_to_prop, the final NUL is in the payload but not in the
    // length.
    EXPECT_EQ(c.length, static_cast<int>(c.payload.size()) - 1);
    // Indexed by id. Ids 5 and 6 share 51, so that code cannot be turned back into one id.
    const int codes[] = {50, 55, 49, 61, 64, 51, 51};
    for (int id = 0; id <= 6; ++id) {
        EXPECT_EQ(key_style_code(id), codes[id]);
    }
}

TEST_F(FepkeyTest, BindingsFromOrbim) {
    // Old values that have to go: henkan is replaced by a line, while send_string and codelist are
    // cleared although no line names them.
    keylist[fn("send_string")] = "old";
    keylist[fn("henkan")] = "old";
    keylist[fn("codelist")] = "old";
    std::vector<std::string> lines = {"henkan ^M Henkan_Mode Bogus", "",
                                      "no_such_function ^A", "quit"};
    // A count beyond the lines that arrived reads no further.
    EXPECT_EQ(keyset(lines, 100000), 0);
    EXPECT_EQ(keylist[fn("send_string")], "");
    // No merge: KP_Enter stays.
    EXPECT_EQ(keylist[fn("henkan")], "^M Return KP_Enter Henkan_Mode Bogus ");
    EXPECT_EQ(keylist[fn("quit")], "");
    EXPECT_EQ(keylist[fn("codelist")], ""); // all of it is orbim's now
}

// Another function of the same input modes already uses a key: by code,
// whatever name either binding gives it.
TEST_F(FepkeyTest, ConflictsInTheSameModes) {
    keylist[fn("kakutei")] = "^M Return";   // modes 0125
    keylist[fn("select_select")] = "^M";    // 4 only
    keylist[fn("jikouho")] = "Henkan_Mode"; // 0
    keylist[fn("send_string")] = "^J";      // 012
    // 0x0d meets kakutei's ^M and Return, which are one code, so kakutei is listed once. ^J meets
    // send_string. The result does not follow the order of the keys, or kakutei would come first.
    // jikouho and select_select use matching codes, but in other modes.
    std::vector<int> got = key_conflicts(fn("henkan"), "0x0d 0x80 ^J");
    EXPECT_EQ(got, (std::vector<int>{fn("send_string"), fn("kakutei")}));
    EXPECT_EQ(key_conflicts(fn("kakutei"), "Return").size(), 0u); // itself
    // 015 is octal for 13, the code of ^M. kakutei uses it as well but shares no mode with
    // next_select.
    EXPECT_EQ(key_conflicts(fn("next_select"), "015"),
              (std::vector<int>{fn("select_select")}));
}

TEST_F(FepkeyTest, StylesAnnouncedByOrbim) {
    struct Case {
        int code, base, valid;
        int id, back, select;
        const char *current, *base_label;
    } cases[] = {
        {61, 0, 0, 3, 61, 3, "ＭＳ−ＩＭＥ風", "なし"},
        {50, 0, 0, 3, 61, 3, "ＭＳ−ＩＭＥ風", "なし"}, // the page stays
        {57, 49, 1, 5, 57, 2, "ＡＴＯＫ風", "ＡＴＯＫ風"},
        {50, 0, 0, 5, 51, 2, "ＡＴＯＫ風", "ＡＴＯＫ風"},
        {57, 50, 1, 5, 57, 0, "Ｋｕｖ", "Ｋｕｖ"},
        {57, 99, 1, 5, 57, 0, "Ｋｕｖ", "Ｋｕｖ"}, // unknown base: kept
        {55, 0, 0, 1, 55, 1, "Ｋｕｖ", "Ｋｕｖ"},
        {57, 64, 0, 1, 57, 1, "Ｋｕｖ", "Ｋｕｖ"}, // not valid: nothing shown
    };
    // The cases form a sequence: each starts from the model and the select_style left by the one
    // before, so their order matters.
    select_style = 0;
    for (const Case &c : cases) {
        // When 50 arrives the model stays and the code of its own style goes back, 61 for id 3 and
        // 51 for id 5. For a customisation, 57, the base chooses select_style: 49 gives 2 and 50
        // gives 0.
        EXPECT_EQ(key_style_from_orbim(&r, c.code, c.base, c.valid), c.back)
            << c.code << " " << c.base;
        EXPECT_EQ(m.style_id, c.id) << c.code << " " << c.base;
        EXPECT_EQ(select_style, c.select) << c.code << " " << c.base;
        EXPECT_EQ(m.current_style, c.current) << c.code << " " << c.base;
        EXPECT_EQ(m.base_label, c.base_label) << c.code << " " << c.base;
    }
    EXPECT_TRUE(m.custom_sensitive);
}

// Every shipped key file names its own style and binds only keys that the
// shipped table can write back.
TEST_F(FepkeyTest, ShippedKeyFiles) {
    keymap_load_for_testing(
        kuvtest::read_file(kuvtest::source_dir() + "/data/keysym_map"));
    struct Case {
        const char *file;
        int id;
    } cases[] = {{"fepkey", 1},
                 {"fepkey.kuv7", 1},
                 {"fepkey.atok8", 2},
                 {"fepkey.msime", 3},
                 {"fepkey.egg", 4}};
    for (const Case &c : cases) {
        std::string text = shipped(c.file);
        EXPECT_TRUE(euc_to_utf8(text).has_value()) << c.file;
        KeyModel k;
        // A new model already has id 1, so without another start value the two files of style 1
        // would pass even if nothing were detected.
        k.style_id = 3;
        fepkey_detect_style(k, text);
        EXPECT_EQ(k.style_id, c.id) << c.file;
        CaptureStderr();
        fepkey_parse_bindings(nullptr, text);
        EXPECT_EQ(GetCapturedStderr(), "") << c.file;
        int bound = 0;
        for (int f = 0; f < kFuncCount; ++f) {
            // Converted one by one, since a failing key stops a conversion and the message could
            // not name it. The view is copied to a string because the conversion changes its
            // input.
            for (std::string_view key : split_keys(keylist[f])) {
                std::string in(key), out;
                EXPECT_GT(cvt_key_binding(out, in, 1024, 0), 0)
                    << c.file << " " << funclist[f].keyword << " " << key;
            }
            bound += !keylist[f].empty();
        }
        // A low floor, not a count of the functions: it catches a file of which hardly anything
        // was read.
        EXPECT_GT(bound, 50) << c.file;
        for (const char *f : {"henkan", "kakutei", "henkan_on", "hiragana",
                              "katakana", "forward_bunsetsu", "quit"}) {
            EXPECT_FALSE(keylist[fn(f)].empty()) << c.file << " " << f;
        }
    }
}

} // namespace
