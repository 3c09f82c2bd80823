/*
 * Checks how feprc and orbimrc text is read into the models of the record and written back. The
 * parse calls fill the models from keyword lines, and the merge calls then build new text from the
 * models and an input text: known keywords are rewritten in place, foreign lines are kept, and
 * missing settings are appended. A model therefore has to be parsed or set before its merge. The
 * last test runs the same path through real files, where an open comes before the save.
 */
#include <string>

#include "files_fixture.h"

#include "envutil/files/feprc.h"

using namespace kuv;
using namespace kuv::env;

namespace {

// Merged feprc output starts with these three lines. An input that already carries them does not
// get a second copy, as one writer case checks.
const std::string kHead = ";;\n;; feprc : created by envutil \n;;\n";

class FeprcTest : public FilesTest {
protected:
    // Returns a reference, so a test can change a field between parse and merge as a page edit
    // would.
    KankyoModel &k() { return *r.kankyo; }
};

// The number of words decides their meaning. One is the file; two are server and file, unless the
// second is "sticky", which makes them file and flag; with three, any last word turns the flag on,
// here "x".
TEST_F(FeprcTest, SetconvenvByWordCount) {
    struct Case {
        const char *line;
        const char *server, *file, *sticky;
    } cases[] = {
        {"setconvenv /e/kuvenvrc", "", "/e/kuvenvrc", "FALSE"},
        {"setconvenv /e/kuvenvrc sticky", "", "/e/kuvenvrc", "TRUE"},
        {"setconvenv host /e/kuvenvrc", "host", "/e/kuvenvrc", "FALSE"},
        {"setconvenv host /e/kuvenvrc x", "host", "/e/kuvenvrc", "TRUE"},
        {"setconvenv a b c d", "", "", "FALSE"}, // ignored
        {"setconvenv", "", "", "FALSE"},
    };
    for (const Case &c : cases) {
        // All cases share one record, so the parse must clear what the previous line left: "a b c
        // d" follows a case that set host and TRUE, yet expects empty texts and FALSE.
        feprc_parse(&r, std::string(c.line) + "\n", kFeprcKankyo);
        EXPECT_EQ(k().server, c.server) << c.line;
        EXPECT_EQ(k().envrc, c.file) << c.line;
        EXPECT_EQ(k().sticky, c.sticky) << c.line;
    }
}

TEST_F(FeprcTest, ReaderDefaultsAndKeywords) {
    // A value that is not the default, so the 100 below shows that the parse restores defaults
    // before reading. It also shows that the setmaxchg 7 behind the semicolon is not read.
    k().maxchg = "5";
    feprc_parse(
        &r,
        "setmaxbunsetsu 40\nsetmaxhistory\nsetfepkey @HOME/.Kuv7/fepkey\n"
        "setrkfile @HOME/.Kuv7/rk/\nsimple_delete\nsend_ascii_char\n"
        "henkan_on_kuten\n; setmaxchg 7\n",
        kFeprcKankyo | kFeprcKuten);
    EXPECT_EQ(k().maxchg, "100");
    EXPECT_EQ(k().maxbunsetsu, "40");
    EXPECT_EQ(k().maxhistory, "11"); // no value: ignored
    EXPECT_EQ(k().fepkey_path, "@HOME/.Kuv7/fepkey");
    EXPECT_EQ(k().rkfile_path, "@HOME/.Kuv7/rk/");
    EXPECT_EQ(k().delete_unit, "simple_delete");
    // The flag runs opposite to the keyword: send_ascii_char stores FALSE.
    EXPECT_EQ(k().ascii_flag, "FALSE");
    EXPECT_EQ(h(kHkKuten), "TRUE");
    // The environment page's reset leaves the full stop alone.
    feprc_parse(&r, "henkan_off_kuten\n", kFeprcKankyo);
    EXPECT_EQ(h(kHkKuten), "TRUE");
    // The second text has no deletion keyword, so simple_delete from the first parse gives way to
    // the default.
    EXPECT_EQ(k().delete_unit, "excellent_delete");
}

TEST_F(FeprcTest, WriterForms) {
    struct Case {
        const char *what;
        // Numbers are read from their leading digits and kept in range: 12x gives 12, 9999 gives
        // 511, and abc, with no digits, gives 1.
        std::string in, out;
    } cases[] = {
        {"only setmaxchg: the rest appended in order", "setmaxchg 50\n",
         "setmaxchg\t\t50\nexcellent_delete\nhenkan_off_kuten\n"
         "not_send_ascii_char\nsetmaxbunsetsu\t\t80\nsetmaxhistory\t\t11\n"
         "setfepkey \nsetrkfile \n"},
        {"comments, unknown lines and the old header",
         kHead + "; mine\nsetmaxchg 50\nfoo 1 2\n\nsimple_delete\n",
         "; mine\nsetmaxchg\t\t50\nfoo 1 2\n\nsimple_delete\n"},
        {"setconvenv with tabs", "setconvenv host /e/k x\n",
         "setconvenv\thost\t/e/k\tsticky\n"},
        {"spin texts as the spin buttons show them",
         "setmaxchg 9999\nsetmaxbunsetsu abc\nsetmaxhistory 12x\n",
         "setmaxchg\t\t511\nsetmaxbunsetsu\t\t1\nsetmaxhistory\t\t12\n"},
        {"an unknown deletion unit shows the first entry", "excellent_delete\n",
         "excellent_delete\n"},
        {"CRLF line ends", "setmaxchg 50\r\nsimple_delete\r\n",
         "setmaxchg\t\t50\r\nsimple_delete\r\n"},
        {"an owned line's continuation stays", "setmaxchg 50\\\nmy_key 1\n",
         "setmaxchg\t\t50\nmy_key 1\n"},
        {"a long foreign line stays whole",
         std::string(1023, 'x') + "setmaxchg 7 " + std::string(2000, 'y') +
             "\n",
         std::string(1023, 'x') + "setmaxchg 7 " + std::string(2000, 'y') +
             "\n"},
    };
    for (const Case &c : cases) {
        feprc_parse(&r, c.in, kFeprcKankyo | kFeprcKuten);
        std::string out = feprc_merge(&r, c.in, "feprc");
        // Only the start of the output is compared, because settings absent from the input are
        // appended after it. The first case spells out that whole tail.
        EXPECT_EQ(out.substr(0, kHead.size() + c.out.size()), kHead + c.out)
            << c.what;
    }
}

TEST_F(FeprcTest, EmptyEnvironmentFileDropsSetconvenv) {
    std::string in = "a\nsetconvenv host /e/k\nb\n";
    feprc_parse(&r, in, kFeprcKankyo | kFeprcKuten);
    // The file name alone decides whether the line is written: the server is still "host" here,
    // yet setconvenv disappears and leaves no blank line between a and b.
    k().envrc.clear();
    std::string out = feprc_merge(&r, in, "feprc");
    EXPECT_EQ(out.find("setconvenv"), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind(kHead + "a\nb\n", 0), 0u);
}

TEST_F(FeprcTest, OrbimrcReadAndWrite) {
    orbimrc_parse(&r, "setlayout diagonal\nsetposition\nx y\n");
    EXPECT_EQ(n(kNyPosition), "spot"); // no value: ignored
    EXPECT_EQ(n(kNyLayout), "diagonal");
    // The model holds "diagonal", but the writer has no such form and puts out multi. The layout
    // line keeps its place after the foreign line, and the missing setposition is added at the
    // end.
    std::string out = orbimrc_merge(&r, "x y\nsetlayout diagonal\n", "orbimrc");
    EXPECT_EQ(out, ";;\n;; orbimrc : created by envutil \n;;\n"
                   "x y\nsetlayout multi\nsetposition spot\n");
    orbimrc_parse(&r, "setposition center\r\n");
    EXPECT_EQ(n(kNyPosition), "center");
    // The rewritten line keeps its CRLF, while the appended one ends in a plain newline.
    EXPECT_EQ(orbimrc_merge(&r, "setposition center\r\n", "orbimrc"),
              ";;\n;; orbimrc : created by envutil \n;;\n"
              "setposition center\r\nsetlayout multi\n");
    // The reset stores what the default file says, an empty value too.
    orbimrc_defaults_nyuryoku(&r, "setposition center\nsetlayout\n");
    EXPECT_EQ(n(kNyPosition), "center");
    EXPECT_EQ(n(kNyLayout), "");
}

TEST_F(FeprcTest, OpenRemembersThePathAndSaveMerges) {
    std::string dir = defetc_path;
    // The open fails because the file does not exist yet, but the path is remembered all the same.
    EXPECT_EQ(x_fr_openfile(&r, dir.c_str(), "feprc"), -1);
    EXPECT_EQ(current_feprc_path, dir + "feprc");
    kuvtest::write_file(dir + "feprc", "setfepkey @ETCDIR/@LANG/fepkey\nzz\n");
    ASSERT_EQ(x_fr_openfile(&r, dir.c_str(), "feprc"), 0);
    kankyo_set_fepkey_expr(&r, "@HOME/.Kuv7/fepkey");
    ASSERT_EQ(x_fr_savefile(&r, homedir_path.c_str(), "feprc"), 0);
    // The line zz was only in the file opened from the other directory, so finding it here shows
    // that the save merges into the opened text. The @HOME expression is written unexpanded.
    std::string out = kuvtest::read_file(homedir_path + "feprc");
    EXPECT_EQ(out.rfind(kHead + "setfepkey @HOME/.Kuv7/fepkey\nzz\n", 0), 0u);

    EXPECT_EQ(x_xr_openfile(&r, etcdir_path.c_str(), "orbimrc"), -1);
    EXPECT_EQ(current_orbimrc_path, etcdir_path + "orbimrc");
    slot_set(r.nyuryoku->slot[kNyPosition], "center");
    // Saving works even though the open failed: with no lines to merge into, the output is the
    // header and both settings in their append order.
    ASSERT_EQ(x_xr_savefile(&r, homedir_path.c_str(), "orbimrc"), 0);
    EXPECT_EQ(kuvtest::read_file(homedir_path + "orbimrc"),
              ";;\n;; orbimrc : created by envutil \n;;\n"
              "setposition center\nsetlayout multi\n");
}

} // namespace
