/*
 * Checks that the kuvenvrc settings text survives being parsed into a record, edited there and
 * merged back over its old text. A test usually calls kuvenvrc_parse, changes slots or the
 * dictionary list, calls kuvenvrc_merge with the same source text and compares the result, often
 * parsing that result once more. Many inputs turn on the reader's habit of cutting a long line
 * into pieces of 1023 bytes and reading a later piece as a line of its own, so that text deep
 * inside a line can act as a setting. The last tests go through the open and save calls on real
 * files, where the path of the file read last decides which text is merged.
 */
#include <string>
#include <vector>

#include "files_fixture.h"
#include <sys/stat.h>

#include "envutil/files/kuvenvrc.h"
#include "envutil/files/line_reader.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::env;

namespace {

// The merge puts this in front of its result and drops old copies from the source, so expected
// texts are built as kHead plus the body.
const std::string kHead = ";;\n;; kuvenvrc : created by envutil \n;;\n";

// The keywords of the lines of a file, in order.
std::vector<std::string> keywords(const std::string &file) {
    // Lines come from EnvLineReader, so a long line counts once per piece, just as the parser sees
    // it. The count is tested before tk[0][0] because a blank line has no first field to look
    // into.
    std::vector<std::string> out;
    EnvLineReader rd(file);
    EnvLine ln;
    while (rd.next(ln)) {
        auto tk = env_split<2>(ln.text);
        if (tk.count > 0 && tk[0][0] != ';') {
            out.emplace_back(tk[0]);
        }
    }
    return out;
}

class KuvenvrcTest : public FilesTest {
protected:
    // Parses into the fixture's record and merges over the same text, so what comes back differs
    // from the input only by what the writer normalises, drops or appends. The record is kept
    // between calls: a second round parses on top of what the first one left.
    std::string round(const std::string &in) {
        kuvenvrc_parse(&r, in);
        return kuvenvrc_merge(&r, in, "kuvenvrc");
    }
};

TEST_F(KuvenvrcTest, ReaderStoresEveryKeyword) {
    // The learning lines and set_fi_user_dic carry several fields, and their slot takes the second
    // one: "muhenkan_gakusyuu a 2 b c d" gives "2". The unuse_hinsi line fills two slots, each by
    // whether its name is listed. Slots that are FALSE by default would pass without being read,
    // so a changed default can weaken these checks.
    kuvenvrc_parse(&r, euc("giji_number KANSUUJI\n"
                           "giji_eisuu ZEN\n"
                           "giji_kigou JIS\n"
                           "okuri_kijun YES\n"
                           "settou_kouho KANJI\n"
                           "fukugou_yuusen FALSE\n"
                           "yuragi FALSE\n"
                           "rendaku TRUE\n"
                           "nihongo_kousei FALSE\n"
                           "boin_kabusoku FALSE\n"
                           "shiin_choka FALSE\n"
                           "n_choka FALSE\n"
                           "unuse_hinsi 名詞 人名\n"
                           "kutouten FALSE\nkakko FALSE\nkigou FALSE\n"
                           "yosoku_use FALSE\nyosoku_realtime FALSE\n"
                           "yosoku_last_is_first FALSE\nyosoku_learn FALSE\n"
                           "yosoku_max_disp 3\n"
                           "muhenkan_gakusyuu a 2 b c d\n"
                           "bunsetsugiri_gakusyuu a 1 b c d\n"
                           "set_fi_user_dic x 2 y\n"
                           "hindo_kakuritu LOW\nfi_hindo_kakuritu NOT\n"
                           "saisyu_siyou FALSE\nokuri_gakusyu FALSE\n"
                           "settou_gakusyu FALSE\nsetubi_gakusyu FALSE\n"
                           "hanyou_gakusyu FALSE\n"
                           "setfuzokugo /dic/fzk.dat\n"
                           "no_create\n"
                           "setdic a b c d e f g h\n"));
    EXPECT_EQ(h(kHkGijiNumber), "KANSUUJI");
    EXPECT_EQ(h(kHkGijiEisuu), "ZEN");
    EXPECT_EQ(h(kHkGijiKigou), "JIS");
    EXPECT_EQ(h(kHkOkuriKijun), "YES");
    EXPECT_EQ(h(kHkSettouKouho), "KANJI");
    // kHkTankan is here without a FALSE line of its own: the unuse_hinsi line names 人名 but not
    // 単漢字, which makes kHkJinmei TRUE and kHkTankan FALSE.
    for (int s : {kHkFukugouYuusen, kHkYuragi, kHkNihongoKousei,
                  kHkBoinKabusoku, kHkShiinChoka, kHkNChoka, kHkTankan}) {
        EXPECT_EQ(h(s), "FALSE") << s;
    }
    EXPECT_EQ(h(kHkRendaku), "TRUE");
    EXPECT_EQ(h(kHkJinmei), "TRUE");
    // Walks the slots by number, so it depends on the order of the enum. Position and layout lie
    // inside the range but have no line in this input; a new slot put in the range needs a line
    // above or an exception here.
    for (int s = kNyKutouten; s <= kNyYosokuLearn; ++s) {
        if (s != kNyPosition && s != kNyLayout) {
            EXPECT_EQ(n(s), "FALSE") << s;
        }
    }
    EXPECT_EQ(n(kNyMaxDisp), "3");
    EXPECT_EQ(g(kGkMuhenkan), "2");
    EXPECT_EQ(g(kGkBunsetsugiri), "1");
    EXPECT_EQ(g(kGkFiUserDic), "2");
    EXPECT_EQ(g(kGkHindo), "LOW");
    EXPECT_EQ(g(kGkFiHindo), "NOT");
    for (int s = kGkSaisyuSiyou; s <= kGkHanyou; ++s) {
        EXPECT_EQ(g(s), "FALSE") << s;
    }
    EXPECT_EQ(r.jisho->fuzokugo, "/dic/fzk.dat");
    EXPECT_EQ(r.jisho->create_mode, "no_create");
    ASSERT_EQ(r.jisho->list.size(), 1u);
    // The eighth field has index 7. Finding "h" there shows that the keyword is not stored and
    // that no field has shifted.
    EXPECT_EQ(r.jisho->list[0][7], "h");
}

TEST_F(KuvenvrcTest, ReaderRules) {
    // Settings of other files and earlier values are kept; the reader
    // defaults replace the rest.
    slot_set(r.henkan->slot[kHkKuten], "TRUE");
    slot_set(r.nyuryoku->slot[kNyPosition], "over");
    // Unlike the two slots set before it, this one belongs to a keyword of this file. The input
    // has no lower-case giji_number line, so parsing has to put the default HAN in place of ZEN.
    slot_set(r.henkan->slot[kHkGijiNumber], "ZEN");
    // An entry from before the parse. It must go, or the list would hold two entries at the end
    // instead of the one valid setdic line.
    r.jisho->list.push_back({"x", "", "", "", "", "", "", ""});
    kuvenvrc_parse(&r, "setdic a b c d e f g\n"       // 7 fields
                       "setdic a b c d e f g h i j\n" // 10 fields
                       "setdic 1 2 3 4 5 6 7 8\n"
                       "muhenkan_gakusyuu 1\n"
                       "Giji_eisuu ZEN\n"  // upper case: not a keyword
                       "zgiji_eisuu ZEN\n" // outside b..y
                       "giji_kigou JIS junk\n"
                       "giji_kigou HAN\n" // the later line wins
                       "unuse_hinsi\n");
    EXPECT_EQ(h(kHkKuten), "TRUE");
    EXPECT_EQ(n(kNyPosition), "over");
    EXPECT_EQ(h(kHkGijiNumber), "HAN");
    EXPECT_EQ(h(kHkGijiEisuu), "HAN");
    EXPECT_EQ(h(kHkGijiKigou), "HAN");
    // The line has one field after its keyword and the value is the second, so the slot ends up
    // empty.
    EXPECT_EQ(g(kGkMuhenkan), "");
    EXPECT_EQ(h(kHkTankan), "FALSE");
    ASSERT_EQ(r.jisho->list.size(), 1u);
    EXPECT_EQ(r.jisho->list[0][0], "1");
}

TEST_F(KuvenvrcTest, LongAndContinuedLines) {
    // A 1030-byte line is two lines: its second piece is read on its own.
    std::string pad(1023 - 3, 'x');
    // "x# " and 1020 bytes of padding make 1023, exactly one piece. The next piece therefore
    // starts at giji_number and is taken as a setting, although it stands in the middle of a line.
    kuvenvrc_parse(&r, "x# " + pad + "giji_number ZEN\n");
    EXPECT_EQ(h(kHkGijiNumber), "ZEN");
    // A backslash joins the next line in its place.
    kuvenvrc_parse(&r, "giji_number \\\nKAN\n");
    EXPECT_EQ(h(kHkGijiNumber), "KAN");
    // A backslash at the very end neither hangs nor loses the line.
    kuvenvrc_parse(&r, "giji_eisuu ZEN\ngiji_number KAN \\");
    // The blank before the last backslash makes it a field of its own, so the value is KAN. In the
    // next input there is no blank, and the backslash stays part of the value.
    EXPECT_EQ(h(kHkGijiEisuu), "ZEN");
    EXPECT_EQ(h(kHkGijiNumber), "KAN");
    // A continuation that ends in one just before the end stays as it is.
    kuvenvrc_parse(&r, "giji_number \\\nKAN\\");
    EXPECT_EQ(h(kHkGijiNumber), "KAN\\");
}

// The writers and the reader take most lines the short way (next_plain);
// wherever they do, it must give what the line-by-line reader gives, and
// leave every other line to it.
TEST_F(KuvenvrcTest, PlainLinesReadAsTheReaderReadsThem) {
    using namespace std::string_literals;
    // The inputs gather the places where a short cut could go wrong: joins, CRLF, a lone carriage
    // return, a NUL, a missing last newline, and lengths just below and at the 1023 bytes of a
    // piece. The NUL case needs the s suffix, since a plain literal would end at the NUL when
    // converted to a string.
    const std::string sources[] = {
        "a\nb\r\n\nc",
        "join \\\nnext\nend \\",
        "crlf join \\\r\nnext\r\n",
        "nul\0after\nok\n"s,
        "lone cr\r",
        "cr inside\rline\n",
        std::string(1021, 'x') + "\n" + std::string(1022, 'y') + "\n" +
            std::string(1023, 'z') + "\n" + std::string(1022, 'w') + "\r\n",
        std::string(1022, 'x') + "\\\nj\n" + std::string(1022, 'v'),
        std::string(1023, 'e'),
    };
    // Puts both views into one string of its own, so a difference in either the text or the raw
    // bytes fails the comparison, and nothing kept points into the reader.
    auto line = [](std::string_view text, std::string_view raw) {
        return std::string(text) + "|" + std::string(raw);
    };
    for (const std::string &src : sources) {
        std::vector<std::string> want, got;
        EnvLineReader all(src);
        EnvLine ln;
        while (all.next(ln)) {
            want.push_back(line(ln.text, ln.raw));
        }
        EnvLineReader mixed(src);
        // A false from next_plain may mean a line it does not handle or the end of the input, so
        // only a false from next ends the loop. Both calls share one reader: if next_plain moved
        // on before giving up, next would skip that line and got would come out shorter than want.
        for (;;) {
            std::string_view text, raw;
            if (mixed.next_plain(text, raw)) {
                got.push_back(line(text, raw));
            } else if (mixed.next(ln)) {
                got.push_back(line(ln.text, ln.raw));
            } else {
                break;
            }
        }
        EXPECT_EQ(got, want) << src.substr(0, 40);
    }
}

struct MergeCase {
    // Also turned into the name of the test case. GoogleTest wants those names unique, so two
    // cases must not have texts that give the same name.
    const char *what;
    std::string in;
    std::string out; // what follows the header, before the appended lines
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class KuvenvrcMerge : public KuvenvrcTest,
                      public ::testing::WithParamInterface<MergeCase> {};

// Settings without a line in the input are appended behind the body, so just the start of the
// result is compared. The second check covers the appended lines too: written from its own output,
// the text must not change by a byte.
TEST_P(KuvenvrcMerge, Unchanged) {
    const MergeCase &c = GetParam();
    std::string out = round(c.in);
    ASSERT_EQ(out.substr(0, kHead.size() + c.out.size()), kHead + c.out)
        << c.what;
    // Written again from what it reads, the file stays as it is.
    EXPECT_EQ(round(out), out) << c.what;
}

// The length n counts the head but not the line end: long_line(1022, "#") is "#" and 1021 times z,
// and the backslash a case adds makes it 1023. n must not be smaller than the head, or the
// subtraction wraps round to a huge count.
std::string long_line(std::size_t n, const std::string &head) {
    return head + std::string(n - head.size(), 'z');
}

// The long cases place a keyword exactly where a piece begins. In the backslash join, "#" and 1000
// x make 1001 bytes, the backslash goes, and 22 y fill the piece to 1023, so the reader takes the
// setdic behind them as a dictionary. Its text stays inside the kept line, and writing it again
// would double the dictionary on the next read. The NUL cases pass a length, because a string
// built from a bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, KuvenvrcMerge,
    ::testing::Values(
        MergeCase{"foreign lines stay in place",
                  euc("; 自分の設定\nfoo bar\n\n\tgiji_number   KANSUUJI\n"
                      "Zzz \xe3\x81\x82\n"),
                  euc("; 自分の設定\nfoo bar\n\ngiji_number KANSUUJI\n"
                      "Zzz \xe3\x81\x82\n")},
        MergeCase{"old header goes", kHead + kHead + "foo\n", "foo\n"},
        MergeCase{"unknown value takes the first row", "giji_number FOO\n",
                  "giji_number HAN\n"},
        MergeCase{"check by its first letter",
                  "yuragi true\nrendaku yes\nboin_kabusoku yes\n",
                  "yuragi TRUE\nrendaku FALSE\nboin_kabusoku yes\n"},
        MergeCase{"learning lines keep their fields",
                  "bunsetsugiri_gakusyuu 1 0 2 3 4\nmuhenkan_gakusyuu 9 1\n"
                  "set_fi_user_dic a 2 c d\n",
                  "bunsetsugiri_gakusyuu\t1\t0\t2\t3\t4\n"
                  "muhenkan_gakusyuu\t9\t1\t-\t-\t-\n"
                  "set_fi_user_dic\ta\t2\tc\n"},
        MergeCase{"first setdic takes the list, later ones go",
                  "setdic a b\nx\nsetdic 1 2 3 4 5 6 7 8\nsetdic q\n",
                  "setdic\t1\t2 3 4 5 6 7 8\nx\n"},
        MergeCase{"every creation line", "confirm\nfoo\nno_create\n",
                  "no_create\nfoo\nno_create\n"},
        MergeCase{"unuse_hinsi keeps other names",
                  euc("unuse_hinsi 名詞 単漢字 動詞 人名\n"),
                  euc("unuse_hinsi 名詞 単漢字 動詞 人名\n")},
        MergeCase{"long foreign lines are byte-identical",
                  long_line(3000, "#") + "\n" + long_line(1023, "#") + "\n" +
                      long_line(1022, "#") + "\\\n" + "x\r\n",
                  long_line(3000, "#") + "\n" + long_line(1023, "#") + "\n" +
                      long_line(1022, "#") + "\\\n" + "x\r\n"},
        MergeCase{"a continuation belongs to a foreign line",
                  "foo \\\ngiji_number KAN\n", "foo \\\ngiji_number KAN\n"},
        MergeCase{"the continuation of an owned line stays as a line",
                  "kakko TRUE\\\nmy_foreign_key 1\ngiji_number \\\nKAN\n"
                  "kigou \\\nkutouten \\\nfoo\n",
                  "kakko TRUE\nmy_foreign_key 1\ngiji_number KAN\nKAN\n"
                  "kigou TRUE\nkutouten TRUE\nfoo\n"},
        MergeCase{"CRLF line ends stay, values read without them",
                  "okuri_kijun YES\r\nkutouten FALSE\r\nfoo\r\n"
                  "giji_number \\\r\nKAN\r\n",
                  "okuri_kijun YES\r\nkutouten FALSE\r\nfoo\r\n"
                  "giji_number KAN\r\nKAN\r\n"},
        MergeCase{"a carriage return that ends the file is no line end",
                  "giji_number\r", "giji_number\r \n"},
        MergeCase{"a long foreign line is kept whatever its pieces begin with",
                  std::string(1023, 'x') + "giji_number ZEN " +
                      std::string(5000, 'y') + "\nkakko FALSE\n",
                  std::string(1023, 'x') + "giji_number ZEN " +
                      std::string(5000, 'y') + "\nkakko FALSE\n"},
        MergeCase{"a dictionary in a piece of a kept line is not written "
                  "again, the others keep their order around it",
                  "setdic a b c d e f g h\n" + std::string(1023, 'x') +
                      "setdic 1 2 3 4 5 6 7 8\nsetdic p q r s t u v w\n",
                  "setdic\ta\tb c d e f g h\n" + std::string(1023, 'x') +
                      "setdic 1 2 3 4 5 6 7 8\nsetdic\tp\tq r s t u v w\n"},
        MergeCase{"nor is one in what a backslash join leaves of a line",
                  "#" + std::string(1000, 'x') + "\\\n" + std::string(22, 'y') +
                      "setdic a b c d e f g h\n",
                  "#" + std::string(1000, 'x') + "\\\n" + std::string(22, 'y') +
                      "setdic a b c d e f g h\n"},
        MergeCase{"an empty setfuzokugo goes", "setfuzokugo\nx\n", "x\n"},
        MergeCase{"a long line of ours goes as a whole",
                  "giji_number KAN " + std::string(1100, 'z') + "\nx\n",
                  "giji_number KAN\nx\n"},
        MergeCase{"each excluded name once",
                  euc("unuse_hinsi 人名 a 人名 b\nunuse_hinsi 人名\n"),
                  euc("unuse_hinsi 人名 a b\nunuse_hinsi\n")},
        MergeCase{"a last backslash joins nothing, also after the write",
                  "bunsetsugiri_gakusyuu\\", "bunsetsugiri_gakusyuu\\ \n"},
        MergeCase{"the same behind a NUL",
                  std::string("giji_number\\\0 x\\", 16),
                  std::string("giji_number\\\0 x\\\n\\ \n", 19)}),
    [](const auto &c) { return kuvtest::case_name(c.param.what); });

TEST_F(KuvenvrcTest, EditedValuesReplaceTheirLines) {
    std::string in = euc("bunsetsugiri_gakusyuu 1 0 2 3 4\n"
                         "unuse_hinsi 名詞 単漢字 動詞\n"
                         "giji_number HAN\n");
    kuvenvrc_parse(&r, in);
    // This slot is the second field of its line, so "1 0 2 3 4" becomes "1 1 2 3 4" and the other
    // four fields come from the old line.
    slot_set(r.gakusyu->slot[kGkBunsetsugiri], "1");
    // The two exclusion slots edit names within one line: 単漢字 is taken out, 人名 is added at the
    // end, and 名詞 and 動詞, which have no slot here, keep their order.
    slot_set(r.henkan->slot[kHkTankan], "FALSE");
    slot_set(r.henkan->slot[kHkJinmei], "TRUE");
    slot_set(r.henkan->slot[kHkGijiNumber], "KANSUUJI");
    std::string out = kuvenvrc_merge(&r, in, "kuvenvrc");
    // In the order of appended settings create_without_confirm comes right after
    // bunsetsugiri_gakusyuu, which has a line here, so it is the first appended line and marks
    // where the edited body ends. Without it, find gives npos and the whole text is compared.
    EXPECT_EQ(out.substr(0, out.find("create_without_confirm")),
              kHead + euc("bunsetsugiri_gakusyuu\t1\t1\t2\t3\t4\n"
                          "unuse_hinsi 名詞 動詞 人名\n"
                          "giji_number KANSUUJI\n"));
}

TEST_F(KuvenvrcTest, APieceOfAKeptLineDoesNotHideAnEdit) {
    // The reader takes giji_number from the later piece; the edit must come
    // after it.
    std::string in =
        "giji_number KAN\n" + std::string(1023, 'x') + "giji_number ZEN\n";
    kuvenvrc_parse(&r, in);
    ASSERT_EQ(h(kHkGijiNumber), "ZEN");
    // The later setting wins, and it sits inside a foreign line that must be kept byte for byte.
    // Changing the first line alone would leave ZEN in force on the next read.
    slot_set(r.henkan->slot[kHkGijiNumber], "KANSUUJI");
    std::string out = kuvenvrc_merge(&r, in, "kuvenvrc");
    EXPECT_NE(out.find(std::string(1023, 'x') + "giji_number ZEN\n"),
              std::string::npos);
    // The place of the new line is not checked directly; reading the result back shows whether the
    // edit takes effect.
    kuvenvrc_parse(&r, out);
    EXPECT_EQ(h(kHkGijiNumber), "KANSUUJI");
}

TEST_F(KuvenvrcTest, NewFileAppendsEverySettingInOrder) {
    std::vector<std::string> order = {"bunsetsugiri_gakusyuu",
                                      "create_without_confirm",
                                      "fi_hindo_kakuritu",
                                      "fukugou_yuusen",
                                      "giji_number",
                                      "giji_eisuu",
                                      "giji_kigou",
                                      "hindo_kakuritu",
                                      "hanyou_gakusyu",
                                      "kutouten",
                                      "kakko",
                                      "kigou",
                                      "muhenkan_gakusyuu",
                                      "boin_kabusoku",
                                      "shiin_choka",
                                      "n_choka",
                                      "nihongo_kousei",
                                      "okuri_gakusyu",
                                      "okuri_kijun",
                                      "rendaku",
                                      "unuse_hinsi",
                                      "setfuzokugo",
                                      "saisyu_siyou",
                                      "settou_kouho",
                                      "settou_gakusyu",
                                      "setubi_gakusyu",
                                      "set_fi_user_dic",
                                      "yuragi",
                                      "yosoku_use",
                                      "yosoku_learn",
                                      "yosoku_max_disp",
                                      "yosoku_last_is_first",
                                      "yosoku_realtime"};
    // An unuse_hinsi line and a setfuzokugo line are appended only when there is something to put
    // in them. These three values bring both out, so that the full order of 33 keywords can be
    // compared.
    slot_set(r.henkan->slot[kHkTankan], "TRUE");
    slot_set(r.henkan->slot[kHkJinmei], "TRUE");
    r.jisho->fuzokugo = "fzk";
    std::string out = kuvenvrc_merge(&r, "", "kuvenvrc");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the header.
    EXPECT_EQ(out.rfind(kHead, 0), 0u);
    EXPECT_EQ(keywords(out), order);
    // Appended learning lines have no old fields to take over: the missing ones are written as
    // "-", and the second holds 0 for a value that is not set.
    EXPECT_NE(out.find("bunsetsugiri_gakusyuu\t-\t0\t-\t-\t-\n"),
              std::string::npos);
    EXPECT_NE(out.find("set_fi_user_dic\t-\t0\t-\n"), std::string::npos);
    EXPECT_NE(out.find(euc("unuse_hinsi 単漢字 人名\n")), std::string::npos);
    EXPECT_NE(out.find("setfuzokugo\t\tfzk\n"), std::string::npos);

    // Without exclusions and attached-word file, 31 lines; the dictionaries
    // have a place even when no setdic line had one.
    slot_set(r.henkan->slot[kHkTankan], "FALSE");
    slot_set(r.henkan->slot[kHkJinmei], "FALSE");
    r.jisho->fuzokugo.clear();
    r.jisho->list.push_back({"sys.dic", "-", "1", "1", "0", "-", "-", "0"});
    auto kw = keywords(kuvenvrc_merge(&r, "x\n", "kuvenvrc"));
    // One foreign line x, the 33 settings less the two optional ones, and one dictionary: 1 + 31 +
    // 1 = 33 keywords.
    EXPECT_EQ(kw.size(), 1 + 31 + 1u);
    EXPECT_EQ(kw.back(), "setdic");
}

TEST_F(KuvenvrcTest, UnuseHinsiNamesStayWhereTheReaderSeesThem) {
    std::string names;
    // The names n0 to n24 make a long list in front of the one that matters, which stands on a
    // second unuse_hinsi line. The writer may rearrange names, but 単漢字 must still be found when
    // the result is read.
    for (int i = 0; i < 25; ++i) {
        names += " n" + std::to_string(i);
    }
    std::string in = "unuse_hinsi" + names + "\n" + euc("unuse_hinsi 単漢字\n");
    kuvenvrc_parse(&r, in);
    ASSERT_EQ(h(kHkTankan), "TRUE");
    std::string out = kuvenvrc_merge(&r, in, "kuvenvrc");
    EXPECT_NE(out.find(" n24"), std::string::npos); // nothing lost
    kuvenvrc_parse(&r, out);
    EXPECT_EQ(h(kHkTankan), "TRUE");

    // In a line longer than the reader's piece, a checked name goes where
    // the reader still finds it.
    std::string words(1200, 'w');
    in = "unuse_hinsi a " + words + "\n";
    kuvenvrc_parse(&r, in);
    // The keyword with its blank, "a" with its blank and 1200 w come to 12 + 2 + 1200 = 1214
    // bytes, so a name added at the end would fall outside the first piece of 1023 and be lost. It
    // is expected in front of the old names, with the long word moved to a second line.
    slot_set(r.henkan->slot[kHkJinmei], "TRUE");
    out = kuvenvrc_merge(&r, in, "kuvenvrc");
    EXPECT_NE(out.find("unuse_hinsi " + euc("人名") + " a\nunuse_hinsi " +
                       words + "\n"),
              std::string::npos);
    kuvenvrc_parse(&r, out);
    EXPECT_EQ(h(kHkJinmei), "TRUE");
}

// The names of an unuse_hinsi line move when the writer takes one out; those
// that no longer fit in the reader's piece go on a line of their own, where
// no piece begins with one of them.
TEST_F(KuvenvrcTest, UnuseHinsiNamesPastAPieceGoOnALineOfTheirOwn) {
    // The length is chosen so that the danger appears only after the edit. Before it, 12 bytes of
    // keyword, 6 of 単漢字 in EUC, a blank and 1010 n make 1029, so the second piece starts with the
    // last six n and yuragi stays TRUE. With 単漢字 gone, 12 + 1010 and a blank are exactly 1023, and
    // the next piece would start with "yuragi FALSE" and switch the setting off. Repeating the
    // keyword before those names prevents that.
    std::string names(1010, 'n');
    std::string in = "yuragi TRUE\nunuse_hinsi " + euc("単漢字") + " " + names +
                     " yuragi FALSE\n";
    kuvenvrc_parse(&r, in);
    ASSERT_EQ(h(kHkYuragi), "TRUE");
    slot_set(r.henkan->slot[kHkTankan], "FALSE");
    std::string out = kuvenvrc_merge(&r, in, "kuvenvrc");
    EXPECT_NE(out.find("unuse_hinsi " + names + "\nunuse_hinsi yuragi FALSE\n"),
              std::string::npos);
    // A fresh record, so that TRUE has to come from the written text and not from what r still
    // holds.
    EnvUtilRecord again;
    kuvenvrc_parse(&again, out);
    EXPECT_EQ(slot_text(again.henkan->slot[kHkYuragi]), "TRUE");
    EXPECT_EQ(kuvenvrc_merge(&again, out, "kuvenvrc"), out);
}

// A name longer than a piece has pieces of its own all the same: an edit of
// the setting one of them gives comes after it.
TEST_F(KuvenvrcTest, APieceOfALongLineOfOursDoesNotHideAnEdit) {
    // "unuse_hinsi " takes 12 bytes, so the n fill the first piece to its last byte and the second
    // piece is the bare word yosoku_max_disp. Read as a setting without a value, it empties the 7
    // given by the first line.
    std::string name = std::string(kPieceMax - 12, 'n') + "yosoku_max_disp";
    std::string in = "yosoku_max_disp 7\nunuse_hinsi " + name + "\n";
    kuvenvrc_parse(&r, in);
    ASSERT_EQ(n(kNyMaxDisp), "");
    slot_set(r.nyuryoku->slot[kNyMaxDisp], "5");
    std::string out = kuvenvrc_merge(&r, in, "kuvenvrc");
    // The name cannot be split without changing it, so its line stays whole and its second piece
    // still clears the setting. The 5 survives only if it is written behind this line.
    EXPECT_NE(out.find("unuse_hinsi " + name + "\n"), std::string::npos);
    kuvenvrc_parse(&r, out);
    EXPECT_EQ(n(kNyMaxDisp), "5");
}

TEST_F(KuvenvrcTest, LongAttachedWordPath) {
    // The longest path a line holds reads back whole (with one blank: two
    // tabs would push its last byte into a piece of its own).
    std::string path(kPieceMax - 12, 'p');
    // Keyword, one blank and path fill exactly one piece. A single separator is what lets the path
    // fit, where the short path of a new file gets two tabs.
    std::string in = "setfuzokugo " + path + "\n";
    std::string out = round(in);
    EXPECT_NE(out.find(in), std::string::npos);
    kuvenvrc_parse(&r, out);
    EXPECT_EQ(r.jisho->fuzokugo, path);
    EXPECT_EQ(round(out), out);

    // A longer one from the entry is written as far as it reads back; its
    // rest would have been read as a line of its own.
    r.jisho->fuzokugo = path + "no_create";
    // The inner merge runs first and still sees the overlong path; the parse then replaces it in
    // the same record. The empty source means the line is appended, not edited in place.
    kuvenvrc_parse(&r, kuvenvrc_merge(&r, "", "kuvenvrc"));
    EXPECT_EQ(r.jisho->fuzokugo, path);
    EXPECT_EQ(r.jisho->create_mode, "create_without_confirm");
}

TEST_F(KuvenvrcTest, RoundTripIsStable) {
    // Mixes what the writer treats differently: an old header line and a comment to keep, two
    // setdic lines with foreign lines between, a continued line, a foreign line longer than a
    // piece, and a last line without a newline.
    std::string in = euc(";; old header\n; mine\n"
                         "setdic\tiwanami.dic\tiwanami.frq 1 1 0 - - 0\n"
                         "foo \\\n  continued\n"
                         "setdic user.dic user.frq 5 0 0 - - 0\n"
                         "giji_number KANSUUJI\n\n"
                         "unuse_hinsi 名詞 単漢字\n"
                         "muhenkan_gakusyuu 1 2\n") +
                     std::string(2000, 'q') + "\nlast line";
    kuvenvrc_parse(&r, in);
    std::string first = kuvenvrc_merge(&r, in, "kuvenvrc");
    // The second pass uses its own record, so the lists compared below agree only if the
    // dictionaries were really written and read back in order.
    EnvUtilRecord again;
    kuvenvrc_parse(&again, first);
    std::string second = kuvenvrc_merge(&again, first, "kuvenvrc");
    EXPECT_EQ(first, second);
    EXPECT_EQ(again.jisho->list, r.jisho->list);
    EXPECT_EQ(slot_text(again.gakusyu->slot[kGkMuhenkan]), "2");
}

TEST_F(KuvenvrcTest, OpenAndSave) {
    std::string home = homedir_path;
    EXPECT_EQ(x_fi_wr_openfile(&r, home.c_str(), "kuvenvrc"), -1);
    // Creating a file below sub makes sub a directory, which the next open must refuse with the
    // same -1 as a missing file.
    kuvtest::write_file(home + "sub/kuvenvrc", "x");
    EXPECT_EQ(x_fi_wr_openfile(&r, home.c_str(), "sub"), -1); // a directory
    // Neither failed open has put anything else in the slot: it holds the default.
    EXPECT_EQ(h(kHkGijiNumber), "HAN");

    // With no file anywhere the new file is the header and the settings,
    // in a directory made for it.
    std::string fresh = root / "home/jiro/.Kuv7/";
    ASSERT_EQ(x_fi_wr_savefile(&r, fresh.c_str(), "kuvenvrc"), 0);
    std::string made = kuvtest::read_file(fresh + "kuvenvrc");
    EXPECT_EQ(made.rfind(kHead, 0), 0u);
    // The 33 settings without unuse_hinsi and setfuzokugo, because no exclusion and no
    // attached-word file is set, and no setdic line since the list is empty.
    EXPECT_EQ(keywords(made).size(), 31u);

    // The system default is the merge source until a file is read.
    kuvtest::write_file(deflib_path + "kuvenvrc",
                        "setdic sys.dic - 1 1 0 - - 0\n"
                        "giji_number ZEN\n");
    // A successful open also records the path in current_kuvenvrc_path. The save below takes its
    // source text from there, not from the directory it writes to, which is how lines of the
    // default file reach the one in home.
    ASSERT_EQ(x_fi_wr_openfile(&r, deflib_path.c_str(), "kuvenvrc"), 0);
    EXPECT_EQ(current_kuvenvrc_path, deflib_path + "kuvenvrc");
    EXPECT_EQ(h(kHkGijiNumber), "ZEN");
    slot_set(r.henkan->slot[kHkGijiNumber], "KAN");
    ASSERT_EQ(x_fi_wr_savefile(&r, home.c_str(), "kuvenvrc"), 0);
    std::string saved = kuvtest::read_file(home + "kuvenvrc");
    // Both lines keep the place they had in the default file, and KAN from the record replaces its
    // ZEN. The settings missing there follow, so only the start is compared.
    EXPECT_EQ(saved.rfind(kHead + "setdic\tsys.dic\t- 1 1 0 - - 0\n"
                                  "giji_number KAN\n",
                          0),
              0u);
    struct stat st;
    ASSERT_EQ(stat((home + "kuvenvrc").c_str(), &st), 0);

    // The file read last has gone: the settings search finds the default.
    current_kuvenvrc_path = root / "gone/kuvenvrc";
    ASSERT_EQ(x_fi_wr_savefile(&r, home.c_str(), "kuvenvrc"), 0);
    EXPECT_EQ(kuvtest::read_file(home + "kuvenvrc"), saved);
}

} // namespace

namespace {

// The installed defaults name every setting the pages show, so a reset
// changes every one of them and a first Apply appends nothing.
TEST_F(KuvenvrcTest, InstalledDefaultsAreComplete) {
    std::string in =
        kuvtest::read_file(kuvtest::source_dir() + "/data/ja_JP/kuvenvrc");
    // Equality here asks three things of the installed file: it holds no header line of its own,
    // its setting lines are already in the form the writer gives them, and no setting is missing,
    // since that would be appended. A new setting in the writer therefore needs a line in that
    // file as well.
    EXPECT_EQ(round(in), kHead + in);
    // Has to be changed together with the number of valid setdic lines in the installed file.
    EXPECT_EQ(r.jisho->list.size(), 6u);
    EXPECT_FALSE(r.jisho->fuzokugo.empty());
}

} // namespace
