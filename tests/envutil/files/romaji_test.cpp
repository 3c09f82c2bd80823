/*
 * Checks how KANAMAP tables and the mode files naming them are parsed, written back, detected and
 * edited. Tests on plain strings call the parser, the merger, the converter or the table check
 * directly. The others open and save files through the record r, and the outcome is read from
 * shared state: the globals rkhyo, rk_tch_line and current_kanamap_path, and the model behind
 * r.romaji. A save depends on the open before it, because it merges the table with the text of the
 * file that current_kanamap_path names. Entries hold EUC bytes, while labels in the model are
 * UTF-8.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "files_fixture.h"

#include "envutil/files/atomic_save.h"
#include "envutil/files/kanamap.h"
#include "envutil/files/rk_check.h"
#include "envutil/files/rk_mode.h"
#include "envutil/files/romaji_styles.h"

using namespace kuv;
using namespace kuv::env;

namespace {

namespace fs = std::filesystem;

const char *const kShippedTables[] = {"KANAMAP",       "KANAMAP.kuv7",
                                      "KANAMAP.jis",   "KANAMAP.atok",
                                      "KANAMAP.msime", "KANAMAP.egg"};

// The header expected at the top of a written table. Tests also use its length to cut the header
// off, and that length varies with the name.
std::string head(std::string_view name) {
    return ";;\n;; " + std::string(name) + " : created by envutil \n;;\n";
}

// "ka:か ki:き" as a table, kana given in UTF-8.
RkTable rows(std::initializer_list<std::pair<const char *, const char *>> l) {
    RkTable t;
    for (const auto &[r, k] : l) {
        // Only the kana is converted, since the table stores EUC; the romaji goes in as it stands.
        t.push_back({r, euc(k)});
    }
    return t;
}

// Joins the romaji with single spaces, so that one string comparison covers number, order and
// duplicates. An empty table gives an empty string.
std::string romaji_of(const RkTable &t) {
    std::string s;
    for (const RkEntry &e : t) {
        s += (s.empty() ? "" : " ") + e.romaji;
    }
    return s;
}

class RomajiTest : public FilesTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the steps below build on deflib_path and
        // homedir_path.
        FilesTest::SetUp();
        // These globals outlive a test, so without the reset a table or path from an earlier test
        // could make a later one pass or fail.
        rkhyo.clear();
        rk_tch_line.clear();
        current_kanamap_path.clear();
        accepted_rkhyo.clear();
        romaji_custom_accepted = 0;
        romaji_dialog_style = 0;
        romaji_base_style = 0;
        // The library's romaji styles, as installed.
        fs::create_directories(deflib_path + "rk");
        for (const auto &e :
             fs::directory_iterator(kuvtest::source_dir() + "/data/ja_JP/rk")) {
            // The tests work on this copy, and one of them deletes a file from it. copy_file
            // throws if the target already exists, so the directory must not hold these names yet.
            fs::copy_file(e.path(),
                          deflib_path + "rk/" + e.path().filename().string());
        }
        // The trailing slash matters: file names are appended to this string directly.
        user_rk = homedir_path + "rk/";
    }
    // A reference into the record: an assignment such as model = RomajiModel{} resets the model
    // that the library functions see, not a copy of it.
    RomajiModel &model = *r.romaji;
    std::string user_rk;
};

// Runs one small text per rule through the parser and compares the romaji that come out. In the
// first case "ku" has no kana and gives no entry, while the indented, tab-separated "ki" does.
TEST_F(RomajiTest, LineKinds) {
    struct Case {
        const char *what;
        std::string in;
        const char *romaji; // of the entries, in order
    } cases[] = {
        {"entries, comments and empty lines",
         euc("; ka か\n\nka か x\n  ki\tき\nku\n;\n"), "ka ki"},
        {"single-letter template as a cross product",
         "(defvar a (list a i u e o))\n(defvar k (list k))\n(k)(a) " +
             euc("か") + "\n",
         "ka ki ku ke ko"},
        {"an alternative spelling", "(defvar s (list s sh))\n(s)i x\n",
         "si shi"},
        {"a romaji longer than three bytes from a template is skipped",
         "(defvar t (list t ts))\n(t)su x\n", "tsu"},
        {"upper-case group adds nothing, blanks inside groups are skipped",
         "(defvar a (list a i))\n(K)( a ) x\n", "a i"},
        {"a group of two characters, a digit or nothing ends the line",
         "(defvar a (list a))\n(a)(ab) x\n(a)(1) x\n(a)() x\n", ""},
        {"the small variable, shared by every name beginning with small",
         "(defvar smalla (list xa la))\n(defvar smallb (list xe))\n"
         "(smallb) y\n(smalla) x\n",
         "xe xe"},
        {"an undefined variable gives no candidate", "(q)a x\n", ""},
        {"at most ten words in a variable",
         "(defvar a (list a b c d e f g h i j k l))\n(a) x\n",
         "a b c d e f g h i j"},
        {"a definition whose value is not a list, or a wrong name",
         "(defvar a (lst a))\n(defvar ab (list a))\n(a) x\n", ""},
        {"a line with ( is never an entry, nor a tch line", "a( x\ntch( x ch\n",
         ""},
    };
    // In the case of the small variables the second defvar replaces the value of the first, so
    // both template lines yield xe and the expected text is "xe xe".
    for (const Case &c : cases) {
        KanamapRead got = kanamap_parse(c.in, false);
        EXPECT_EQ(romaji_of(got.table), c.romaji) << c.what;
    }
    // Every candidate of a template carries the kana of its line.
    KanamapRead got = kanamap_parse(cases[1].in, false);
    // Has to be an ASSERT: with fewer than five candidates the index 4 below would read past the
    // end.
    ASSERT_EQ(got.table.size(), 5u);
    EXPECT_EQ(got.table[4], (RkEntry{"ko", euc("か")}));
}

TEST_F(RomajiTest, CutsAndLimits) {
    // Texts keep at most seven bytes and never half a character.
    KanamapRead got =
        kanamap_parse(euc("abcdefghij きゃきゅ\nab あいうえお\n"), false);
    // In EUC each of these kana takes two bytes. The four of きゃきゅ make eight, and a cut at seven
    // would split the last, so three kana or six bytes remain. The ten romaji letters are cut to
    // seven.
    ASSERT_EQ(got.table.size(), 2u);
    EXPECT_EQ(got.table[0].romaji, "abcdefg");
    EXPECT_EQ(got.table[0].kana, euc("きゃき"));
    EXPECT_EQ(got.table[1].kana, euc("あいう"));

    // 8 x 8 candidates, of which 50 are formed.
    std::string cross = "(defvar a (list a b c d e f g h))\n(a)(a) x\n";
    // Eight values in each of two groups would give 64 candidates, more than the limit for one
    // template line.
    EXPECT_EQ(kanamap_parse(cross, false).table.size(), kTemplateCandidates);

    // Reading stops at the first entry after 512: a tch line behind it is
    // not seen, one right after the 512th (as the writer puts it) is.
    std::string full;
    // Makes r0 to r511, which is exactly 512 entries, so that one more line decides whether the
    // limit is passed.
    for (int i = 0; i < 512; ++i) {
        full += "r" + std::to_string(i) + " x\n";
    }
    got = kanamap_parse(full + "tch x ch\n", false);
    EXPECT_EQ(got.table.size(), kRkhyoMax);
    EXPECT_EQ(got.tch_line, "tch x ch\n");
    got = kanamap_parse(full + "r512 x\ntch x ch\n", false);
    EXPECT_EQ(got.table.size(), kRkhyoMax);
    // r511 is the 512th entry. The r512 line is dropped and ends the reading, which is why the tch
    // line after it is lost.
    EXPECT_EQ(got.table.back().romaji, "r511");
    EXPECT_EQ(got.tch_line, "");
}

// A tch line is recognised in either case and kept apart from the entries. When there are several
// the last one wins, with its own spelling.
TEST_F(RomajiTest, TchLineAndDetection) {
    std::string in = euc(";; KANAMAP.jis : created by envutil \n"
                         "TCH っ CH\nka か\ntch っ ch\n"
                         "; KANAMAP.atok\n; x KANAMAP.egg y\n");
    KanamapRead got = kanamap_parse(in, true);
    EXPECT_EQ(romaji_of(got.table), "ka");
    EXPECT_EQ(got.tch_line, euc("tch っ ch\n")); // the last one
    // The last line also names a table, but with another word before the name, and it does not
    // count. 3 is the id that ModeFileDetection expects for ＡＴＯＫ風 too.
    EXPECT_EQ(got.detected, 3); // the last marker: KANAMAP.atok
    // Without the second argument no marker is looked for, and -1 stands for none.
    EXPECT_EQ(kanamap_parse(in, false).detected, -1);

    // Written once, after the entries; the source's tch lines are not
    // copied again.
    std::string out = kanamap_merge(got.table, got.tch_line, "KANAMAP", in);
    // The entry comes out with a tab in place of the blank, then the tch line, then an empty line
    // that closes the generated part.
    EXPECT_EQ(out, head("KANAMAP") + euc("ka\tか\ntch っ ch\n\n"));
}

TEST_F(RomajiTest, WriterCopiesWhatTheTableDoesNotRegenerate) {
    std::string src = "; a comment\n"
                      "ka x\n"
                      "(defvar a (list a i))\n"
                      "(defvar smalla (list xa))\n"
                      "(k)(a) x\n"
                      "(smalla) y\n"
                      "(ky)(a) z\n"
                      "(a)(1) z\n"
                      ") not a template (\n"
                      "open ( only\n";
    // What is copied depends on the form of the line: "(k)(a) x" and "(smalla) y" are left out
    // although the table passed in holds just ka. The defvar lines and the lines that are not
    // readable templates are kept word for word, since dropping them would lose text the table
    // cannot express.
    std::string want = head("KANAMAP.egg") + "ka\tx\n\n"
                                             "(defvar a (list a i))\n"
                                             "(defvar smalla (list xa))\n"
                                             "(ky)(a) z\n"
                                             "(a)(1) z\n"
                                             ") not a template (\n"
                                             "open ( only\n";
    EXPECT_EQ(kanamap_merge(rows({{"ka", "x"}}), "", "KANAMAP.egg", src), want);

    // Without entries the source comes back whole, its old header once.
    std::string again = kanamap_merge({}, "tch x ch\n", "KANAMAP", want);
    // With an empty table the old "ka x" line is copied like other text, and the tch line passed
    // in is not written. The old header is cut by the length of the KANAMAP.egg one, because want
    // begins with that.
    EXPECT_EQ(again,
              head("KANAMAP") + "\n" + want.substr(head("KANAMAP.egg").size()));
}

TEST_F(RomajiTest, OneEntryFileWrittenBackWithoutItsComment) {
    kuvtest::write_file(user_rk + "KANAMAP", euc("; 私の表\nka か\n"));
    // The open has to come first: it sets current_kanamap_path, from which the save takes the
    // source text to merge.
    ASSERT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "KANAMAP", 0, 0), 0);
    ASSERT_EQ(x_fihs_savefile(&r, user_rk.c_str(), "KANAMAP", nullptr), 0);
    EXPECT_EQ(kuvtest::read_file(user_rk + "KANAMAP"),
              head("KANAMAP") + euc("ka\tか\n\n"));
}

TEST_F(RomajiTest, CustomisationNamesItsBaseAndIsDetected) {
    rkhyo = rows({{"KA", "か"}, {"LA", "ぁ"}});
    // The save is given no style id here; the base is known from this text and from the file name.
    model.base_text = "ＡＴＯＫ風";
    ASSERT_EQ(x_fihs_savefile(&r, user_rk.c_str(), "KANAMAP.atok", nullptr), 0);
    std::string written = kuvtest::read_file(user_rk + "KANAMAP.atok");
    EXPECT_EQ(written.substr(0, head("KANAMAP.atok").size()),
              head("KANAMAP.atok"));

    // Wipes the model and the table, so that what is checked below can only come from the file
    // just written.
    model = RomajiModel{};
    rkhyo.clear();
    // With 1 as the last argument the open also fills in the style fields of the model; tests that
    // just want the table pass 0.
    ASSERT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "KANAMAP.atok", 0, 1), 0);
    EXPECT_EQ(model.base_text, "ＡＴＯＫ風");
    EXPECT_EQ(model.base_label, "ＡＴＯＫ風");
    EXPECT_EQ(model.current_style, "ＡＴＯＫ風");
    EXPECT_TRUE(model.custom_enabled);
    EXPECT_EQ(model.style_id, kRkCustom);
    EXPECT_EQ(rkhyo, rows({{"KA", "か"}, {"LA", "ぁ"}}));
}

TEST_F(RomajiTest, ReadFailureChangesNothing) {
    rkhyo = rows({{"KA", "か"}});
    rk_tch_line = "TCH x CH\n";
    current_kanamap_path = "/kept";
    // A directory can be opened for reading but not read, so this reaches the failure after the
    // open, while "none" fails at the open itself.
    fs::create_directories(user_rk + "dir");
    EXPECT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "none", 0, 1), -1);
    EXPECT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "dir", 0, 1), -1);
    // The old table, tch line and path must survive together. A new path with the old table would
    // make the next save merge the wrong source.
    EXPECT_EQ(rkhyo, rows({{"KA", "か"}}));
    EXPECT_EQ(rk_tch_line, "TCH x CH\n");
    EXPECT_EQ(current_kanamap_path, "/kept");
}

TEST_F(RomajiTest, SaveForTryLeavesItsOwnFile) {
    rkhyo = rows({{"KA", "か"}});
    std::string dir = root / "try/";
    fs::create_directories(dir);
    std::string out;
    // A non-null last argument asks for a file with a name of its own and receives its path; with
    // nullptr the save writes to the given name.
    ASSERT_EQ(x_fihs_savefile(&r, dir.c_str(), "KANAMAP", &out), 0);
    // rfind with position 0 tests whether the path starts with this text.
    EXPECT_EQ(out.rfind(dir + "KANAMAP.", 0), 0u) << out;
    // 14 is the eight characters of "KANAMAP." plus a suffix of six.
    EXPECT_EQ(out.size(), dir.size() + 14);
    EXPECT_FALSE(kuvtest::file_exists(dir + "KANAMAP"));
    EXPECT_EQ(kanamap_parse(kuvtest::read_file(out), false).table, rkhyo);
}

TEST_F(RomajiTest, UnreadableSourceIsNotWrittenOver) {
    kuvtest::write_file(user_rk + "KANAMAP", "ka x\n(ab) keep me\n");
    ASSERT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "KANAMAP", 0, 0), 0);
    // A file that opens but cannot be read, even by root: address 0 of
    // our own memory.
    current_kanamap_path = "/proc/self/mem";
    // Writing without the source would lose the "(ab) keep me" line, so the save has to fail
    // before it touches the target.
    EXPECT_EQ(x_fihs_savefile(&r, user_rk.c_str(), "KANAMAP", nullptr), -1);
    EXPECT_EQ(kuvtest::read_file(user_rk + "KANAMAP"), "ka x\n(ab) keep me\n");
}

// The shipped tables read, write and read back to the same table; each is
// complete enough to type Japanese with, and the table check finds nothing
// in it.
TEST_F(RomajiTest, ShippedTablesReadBackIdentically) {
    for (const char *name : kShippedTables) {
        std::string lib = deflib_path + "rk/";
        ASSERT_EQ(x_fihs_openfile(&r, lib.c_str(), name, 0, 0), 0) << name;
        // Copies, because the save and the second open below replace both globals.
        RkTable read = rkhyo;
        std::string tch = rk_tch_line;
        EXPECT_GT(read.size(), 200u) << name;
        EXPECT_FALSE(tch.empty()) << name;
        std::vector<std::string> seen;
        bool egg = std::string_view(name) == "KANAMAP.egg";
        for (const RkEntry &e : read) {
            seen.push_back(e.romaji);
            for (char c : e.romaji) {
                // The ＥＧＧ風 table is written in lower case and the others in upper case. Testing
                // for the wrong case, not for the right one, lets digits and signs such as "-"
                // through.
                EXPECT_FALSE(egg ? (c >= 'A' && c <= 'Z')
                                 : (c >= 'a' && c <= 'z'))
                    << name << " " << e.romaji;
            }
            EXPECT_TRUE(euc_to_utf8(e.kana).has_value()) << name;
        }
        for (const char *must : {"A", "KA", "SHI", "TSU", "NN", "XA", "-"}) {
            std::string want = must;
            if (egg) {
                for (char &c : want) {
                    c = static_cast<char>(std::tolower(c));
                }
            }
            // Exactly one: 0 means the spelling is missing, 2 that it is defined twice.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), want), 1)
                << name << " " << want;
        }
        for (const RkFinding &f : rk_check_table(read, tch, egg)) {
            ADD_FAILURE() << name << " " << f.kind << " " << f.romaji;
        }
        // The source merged here is still the library's file, as opened at the top of the loop.
        // KANAMAP.out is written over in each round.
        ASSERT_EQ(x_fihs_savefile(&r, user_rk.c_str(), "KANAMAP.out", nullptr),
                  0);
        ASSERT_EQ(x_fihs_openfile(&r, user_rk.c_str(), "KANAMAP.out", 0, 0), 0);
        EXPECT_EQ(rkhyo, read) << name;
        EXPECT_EQ(rk_tch_line, tch) << name;
    }
}

TEST_F(RomajiTest, ModeFileNamesItsTable) {
    struct Case {
        // A std::string, since a case can hold a NUL. The one below has 25 bytes: "a", the NUL,
        // eleven for KANAMAP.jis, the newline and eleven for KANAMAP.egg.
        std::string in;
        const char *name;
    } cases[] = {
        {"# x\nromkana-table KANAMAP.atok extra\nKANAMAP.egg\n",
         "KANAMAP.atok"},
        {"table=KANAMAP\tx\n", "KANAMAP"},
        {"nothing here\n", ""},
        // What follows a NUL in a line is not seen.
        {std::string("a\0KANAMAP.jis\nKANAMAP.egg", 25), "KANAMAP.egg"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mode_table_name(c.in), c.name) << c.in;
    }
    // The first match in each line is replaced, so the second name on line one stays, while the
    // name on line three is replaced as well.
    EXPECT_EQ(mode_replace_table("a KANAMAP.jis KANAMAP.jis\nb\nKANAMAP.jis\n",
                                 "KANAMAP.jis", "/t/K.1"),
              "a /t/K.1 KANAMAP.jis\nb\n/t/K.1\n");
}

TEST_F(RomajiTest, ModeFileDetection) {
    std::string lib = deflib_path + "rk/";
    // A table of the same name in the user's directory does not make the
    // library's file a customisation.
    kuvtest::write_file(user_rk + "KANAMAP.atok", "KA x\n");
    ASSERT_EQ(x_md_openfile(&r, lib.c_str(), "mode.atok8"), 0);
    EXPECT_EQ(model.style_id, 3);
    EXPECT_EQ(model.current_style, "ＡＴＯＫ風");
    EXPECT_FALSE(model.custom_enabled);

    // The user's copy of it is.
    fs::copy_file(lib + "mode.atok8", user_rk + "mode");
    ASSERT_EQ(x_md_openfile(&r, user_rk.c_str(), "mode"), 0);
    EXPECT_EQ(model.style_id, kRkCustom);
    EXPECT_EQ(model.base_label, "ＡＴＯＫ風");
    EXPECT_TRUE(model.custom_enabled);

    // The product's default names entry 0, shown on the first button.
    model = RomajiModel{};
    ASSERT_EQ(x_md_openfile(&r, lib.c_str(), "mode"), 0);
    EXPECT_EQ(model.style_id, 1);
    EXPECT_EQ(model.current_style, "Ｋｕｖ");

    kuvtest::write_file(user_rk + "bad", "romkana-table KANAMAP.none\n");
    kuvtest::write_file(user_rk + "empty", "no table\n");
    EXPECT_EQ(x_md_openfile(&r, user_rk.c_str(), "bad"), -1);
    EXPECT_EQ(x_md_openfile(&r, user_rk.c_str(), "empty"), -1);
    EXPECT_EQ(x_md_openfile(&r, user_rk.c_str(), "missing"), -1);
    // The three failures, an unknown table, no table and no file, leave the style of the last
    // successful open in place.
    EXPECT_EQ(model.style_id, 1);
}

TEST_F(RomajiTest, ModeFileWriting) {
    std::string lib = deflib_path + "rk/";
    std::string libmode = kuvtest::read_file(lib + "mode.jis");

    // A ready-made style: the library's file, and no table of its name
    // left behind.
    kuvtest::write_file(user_rk + "KANAMAP.jis", "KA x\n");
    // Id 2 is the ＪＩＳ規格風 style, whose library file was read above for the comparison.
    romaji_radio_button_set_active(model, 2);
    ASSERT_EQ(x_md_savefile(&r, user_rk.c_str(), "mode", nullptr), 0);
    EXPECT_EQ(kuvtest::read_file(user_rk + "mode"), libmode);
    // A table left here would turn the ready-made style into a customisation at the next open, as
    // ModeFileDetection shows.
    EXPECT_FALSE(kuvtest::file_exists(user_rk + "KANAMAP.jis"));
    EXPECT_EQ(model.current_style, "ＪＩＳ規格風");

    // For a Try the table reference becomes the tried table's path.
    std::string tdir = root / "try/";
    ASSERT_EQ(x_md_savefile(&r, tdir.c_str(), "tmpAB", "KANAMAP.x1"), 0);
    std::string tried = kuvtest::read_file(tdir + "tmpAB");
    EXPECT_NE(tried.find("romkana-table\t" + tdir + "KANAMAP.x1\n"),
              std::string::npos)
        << tried;

    // A customisation writes its base's mode file and keeps its table.
    kuvtest::write_file(user_rk + "KANAMAP.egg", "ka x\n");
    // For a customisation the base label decides which library mode file is written: ＥＧＧ風 leads to
    // mode.egg.
    model.base_label = "ＥＧＧ風";
    romaji_radio_button_set_active(model, kRkCustom);
    ASSERT_EQ(x_md_savefile(&r, user_rk.c_str(), "mode", nullptr), 0);
    EXPECT_EQ(kuvtest::read_file(user_rk + "mode"),
              kuvtest::read_file(lib + "mode.egg"));
    EXPECT_TRUE(kuvtest::file_exists(user_rk + "KANAMAP.egg"));

    model.base_label = kRkNoBase;
    EXPECT_EQ(x_md_savefile(&r, user_rk.c_str(), "mode", nullptr), -1);
    // Comes last, because the file is gone from the test's library copy afterwards. A ready-made
    // style without its library file must be reported as an error.
    fs::remove(lib + "mode.jis");
    romaji_radio_button_set_active(model, 2);
    EXPECT_EQ(x_md_savefile(&r, user_rk.c_str(), "mode", nullptr), -1);
}

TEST_F(RomajiTest, StyleTableAndChoices) {
    // The codes of ids 3 and 4 are swapped on purpose.
    int codes[] = {71, 72, 73, 75, 74, 76, 77};
    // codes has seven elements, so this loop needs kRkCustom to be 6 at most. Ids outside the
    // range get 77, the same as the last element.
    for (int id = 0; id <= kRkCustom; ++id) {
        EXPECT_EQ(rk_code_of_id(id), codes[id]);
    }
    EXPECT_EQ(rk_code_of_id(7), 77);
    EXPECT_EQ(rk_code_of_id(-1), 77);
    EXPECT_EQ(rk_entry_of_label("Ｋｕｖ"), 1);
    EXPECT_EQ(rk_entry_of_label("なし"), -1);

    // 0, 7 and -3 name no button and fall back to 1, so style_id keeps a usable value.
    for (int id : {0, 1, 7, -3}) {
        romaji_radio_button_set_active(model, id);
        EXPECT_EQ(model.style_id, 1);
    }
    romaji_radio_button_set_active(model, 4);
    // The choice is counted differently from the id: id 4 gives 2.
    EXPECT_EQ(romaji_style_choice(&r), 2);
    model.base_label = "ＥＧＧ風";
    EXPECT_STREQ(rk_table_of_base_label(&r), "KANAMAP.egg");
    model.base_label = kRkNoBase;
    EXPECT_EQ(rk_table_of_base_label(&r), nullptr);
}

TEST_F(RomajiTest, CancelGivesBackTheConfirmedTable) {
    std::string lib = deflib_path + "rk/";
    ASSERT_EQ(x_fihs_openfile(&r, lib.c_str(), "KANAMAP.atok", 3, 0), 0);
    model.base_text = "ＡＴＯＫ風";
    romaji_dialog_style = 3;
    RkTable edited = rkhyo;
    // Swaps the last entry for a new one. The size stays the same, so a restored table has to
    // match in content to pass.
    edited.pop_back();
    edited.push_back({"QQ", euc("く")});
    rk_accept_table(&r, edited);
    EXPECT_EQ(rkhyo, edited);
    EXPECT_EQ(romaji_custom_accepted, 1);
    // Taken over from romaji_dialog_style when the table is accepted; SetUp had left it at 0.
    EXPECT_EQ(romaji_base_style, 3);
    EXPECT_EQ(model.style_id, kRkCustom);
    EXPECT_EQ(model.base_label, "ＡＴＯＫ風");

    // Another style's table is looked at and the dialog cancelled.
    ASSERT_EQ(x_fihs_openfile(&r, lib.c_str(), "KANAMAP.egg", 5, 0), 0);
    model.base_text = "ＥＧＧ風";
    rk_cancel_table(&r);
    EXPECT_EQ(rkhyo, edited);
    EXPECT_EQ(model.base_text, "ＡＴＯＫ風");
    // The path has to return with the table, otherwise the next save would merge the accepted
    // entries with the text of KANAMAP.egg.
    EXPECT_EQ(current_kanamap_path, lib + "KANAMAP.atok");
}

// A customisation that was not opened in this run: a Try or Apply writes
// the user's own table, not whatever another dialog left in rkhyo.
TEST_F(RomajiTest, CustomTableReadyReadsTheUsersTable) {
    kuvtest::write_file(user_rk + "KANAMAP.msime",
                        head("KANAMAP.msime") + "KA x\nMINE y\n");
    model.base_label = "ＭＳ−ＩＭＥ風";
    romaji_radio_button_set_active(model, kRkCustom);
    rkhyo = rows({{"OTHER", "か"}});
    // Must run before the save: it replaces the foreign OTHER entry in rkhyo with the user's
    // table, found through the base label.
    ASSERT_EQ(rk_custom_table_ready(&r), 0);
    EXPECT_EQ(romaji_of(rkhyo), "KA MINE");
    EXPECT_EQ(model.base_text, "ＭＳ−ＩＭＥ風");
    ASSERT_EQ(x_fihs_savefile(&r, user_rk.c_str(), rk_table_of_base_label(&r),
                              nullptr),
              0);
    EXPECT_EQ(kuvtest::read_file(user_rk + "KANAMAP.msime"),
              head("KANAMAP.msime") + "KA\tx\nMINE\ty\n\n");
    model.base_label = kRkNoBase;
    EXPECT_EQ(rk_custom_table_ready(&r), -1);
}

} // namespace

namespace {

// "katchi" goes か, then っ by the tch line, then ち. "kka" gets its っ from the doubled consonant. In
// "nna" the NN entry takes both letters, so the "a" is left over and stays as typed, like "kq".
TEST(RomajiConvert, TypedTextThroughATable) {
    RkTable t = rows({{"KA", "か"},
                      {"KI", "き"},
                      {"CHI", "ち"},
                      {"N", "ん"},
                      {"NA", "な"},
                      {"NN", "ん"},
                      {"-", "ー"}});
    std::string tch = euc("TCH っ CH\n");
    struct Case {
        const char *typed, *kana;
    } cases[] = {
        {"ka", "か"},         {"KA", "か"},    {"kka", "っか"},
        {"katchi", "かっち"}, {"nka", "んか"}, {"nna", "んa"},
        {"na-", "なー"},      {"kq", "kq"},    {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rk_convert(t, tch, c.typed, false), euc(c.kana)) << c.typed;
    }
    // A table of the ＥＧＧ風 style takes the case as it is typed.
    RkTable egg = rows({{"ka", "か"}});
    EXPECT_EQ(rk_convert(egg, "", "kaKA", true), euc("かKA"));
}

TEST(RomajiCheck, FindingsOfAWholeTable) {
    RkTable t = rows({{"KA", "か"},
                      {"ka", "が"},
                      {"(A", "x"},
                      {"N", "ん"},
                      {"NA", "な"},
                      {"Q", "く"},
                      {"TC", "x"}});
    // Adds QA to QZ, so that whichever letter follows Q continues to a longer entry.
    for (char c = 'A'; c <= 'Z'; ++c) {
        t.push_back({std::string("Q") + c, euc("く")});
    }
    std::vector<std::string> got;
    for (const RkFinding &f : rk_check_table(t, "TCH x CH\n", false)) {
        got.push_back(std::to_string(f.kind) + ":" + f.romaji);
    }
    // Findings come in table order. "ka" repeats KA when case is ignored, "(A" holds a bracket
    // that the parser would not read as an entry, and Q can never be completed by a following
    // letter. N is not reported, since NA is the one longer entry that begins with it.
    EXPECT_EQ(got, (std::vector<std::string>{"0:ka", "2:(A", "1:Q"}));
    // Case counts for the ＥＧＧ風 style.
    EXPECT_TRUE(
        rk_check_table(rows({{"KA", "か"}, {"ka", "が"}}), "", true).empty());
}

} // namespace
