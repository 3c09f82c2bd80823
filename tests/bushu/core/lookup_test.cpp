// The lookups against the stand-in conversion server, set up as the tool
// sets itself up at start.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "bushu/core/args.h"
#include "bushu/core/lookup.h"
#include "client/wire.h"
#include "common/base/euc_utf8.h"
#include "tests/bushu/kotod_process.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::bushu;

namespace {

using bushutest::KotodProcess;

// Checks both what the searches ask of the server and what they leave in a kouho_table. A typical
// test starts a KotodProcess, waits for ready(), opens the connection with init_kuv_connection(),
// runs a fill_ or search_ function and compares readings(), the requests received so far, with the
// expected list. Connection settings, handles and kuv_errorno are globals shared by all the tests,
// so SetUp() resets the names and the test that installs its own handles clears them again.
// Requests start with a letter or a radical: "n" resolves a name, "s08" asks by strokes alone,
// "水08" by radical and strokes, "b03" for radicals.
std::string euc(const std::string &utf8) {
    // The result is dereferenced without a check, so pass only text that has an EUC-JP form.
    return *utf8_to_euc(utf8);
}

// Joins a row into one UTF-8 string without separators, so 河 followed by 油 reads "河油". The loop is
// bounded by counts[row], so the null pointer of an empty row is never touched.
std::string row_text(const kouho_table &t, int row) {
    std::string out;
    for (int i = 0; i < t.counts[row]; ++i) {
        // The converter takes a zero-terminated string, so each unit is wrapped in one of its own.
        kuv_wchar one[2] = {t.rows[row].get()[i], 0};
        char buf[8] = {};
        // Only 7 of the 8 zeroed bytes are offered, which leaves the last one as terminator.
        ieuc_to_eeuc(buf, 7, one, -1);
        out += euc_to_utf8_lossy(buf);
    }
    return out;
}

// Builds the requests that a stroke count of 0 expands to. Counts are padded to two digits, so "水"
// gives "水01" first and "水34" last.
std::vector<std::string> with_counts(const std::string &prefix) {
    std::vector<std::string> out;
    for (int i = 1; i <= 34; ++i) {
        char n[8];
        snprintf(n, sizeof n, "%02d", i);
        out.push_back(prefix + n);
    }
    return out;
}

class LookupTest : public ::testing::Test {
protected:
    // The names are globals and SetUpFailurePrintsTheServerError changes two of them, so they are
    // set again before each test.
    void SetUp() override {
        bushu_dic_name = "bushu/bushu.dic";
        bushu_fzk_name = "bushu/bushu.fzk";
        kotod_name = nullptr; // the Unix socket in the root
    }
    // As a fixture member it outlives the locals of a test body, including the server objects
    // declared there.
    kuvtest::TempRoot root;
};

TEST_F(LookupTest, StrokeCountZeroAsksForTheNameThenEveryCount) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();

    kouho_table t;
    ASSERT_TRUE(fill_main_table(t, 0, euc("さんずい").c_str()));
    // The name is resolved first; the requests after it use the radical 水 from that answer, not
    // the name the user typed.
    std::vector<std::string> want = {"nさんずい"};
    for (const std::string &r : with_counts("水")) {
        want.push_back(r);
    }
    // Compares the whole list, so order, repeats and extra requests matter: one name request and
    // 34 counts, 35 in all.
    EXPECT_EQ(kotod.readings(), want);
    // 河 泳 油 ... have eight strokes; rows without matches stay empty.
    std::string eight = row_text(t, 8);
    for (const char *k : {"河", "泳", "油"}) {
        EXPECT_NE(eight.find(k), std::string::npos) << k;
    }
    // Recomputes the totals from the rows, to show that total and nonempty agree with counts.
    int sum = 0, rows = 0;
    for (int i = 1; i <= 34; ++i) {
        sum += t.counts[i];
        rows += t.counts[i] > 0;
        // A row owns storage exactly when it has candidates; an empty row must be null.
        EXPECT_EQ(t.rows[i] != nullptr, t.counts[i] > 0) << i;
    }
    EXPECT_EQ(t.total, sum);
    EXPECT_EQ(t.nonempty, rows);
    // Proves that at least one row was empty, so the null half of the check above was really
    // exercised.
    EXPECT_LT(rows, 34);
}

// Counts outside 1 to 34 are never asked for: 35 sends nothing, and a spread of 1 around 1 or 34
// is cut to 01, 02 or 33, 34. A count of 0 without a name sends nothing either, whatever the
// spread. A name that resolves to no radical ends the search after its "n" request.
TEST_F(LookupTest, WhatEachSearchAsksFor) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    struct Case {
        bool radical_list;
        int count;
        const char *name;
        int spread; // ±1画
        // Only the requests this case adds, in the order sent.
        std::vector<std::string> readings;
        bool empty;
    } cases[] = {
        {false, 8, "", 0, {"s08"}, false},
        {false, 0, "", 0, {}, true},
        {false, 8, "さんずい", 0, {"nさんずい", "水08"}, false},
        {false, 35, "さんずい", 0, {}, true},
        {false, 8, "ないぶしゅ", 0, {"nないぶしゅ"}, true},
        {true, 3, "", 0, {"b03"}, false},
        {false, 8, "さんずい", 1, {"nさんずい", "水07", "水08", "水09"}, false},
        {false, 1, "", 1, {"s01", "s02"}, false},
        {false, 34, "", 1, {"s33", "s34"}, false},
        {false, 0, "", 1, {}, true},
        {false, 8, "ないぶしゅ", 1, {"nないぶしゅ"}, true},
    };
    // readings() keeps growing while the process lives, so this remembers how many requests
    // earlier cases account for. The first case sends one and the second none, so the third drops
    // one entry and compares the two that follow.
    size_t seen = 0;
    for (const Case &c : cases) {
        kouho_table t;
        bool ok =
            c.radical_list
                ? fill_bs_table(t, c.count)
                : fill_main_table(t, c.count, euc(c.name).c_str(), c.spread);
        // Success means that the lookup ran, not that it found something: the cases marked empty
        // must return true as well.
        EXPECT_TRUE(ok) << c.count << c.name;
        std::vector<std::string> asked = kotod.readings();
        asked.erase(asked.begin(), asked.begin() + static_cast<long>(seen));
        seen += asked.size();
        EXPECT_EQ(asked, c.readings) << c.count << c.name;
        EXPECT_EQ(t.nonempty == 0, c.empty) << c.count << c.name;
    }
    kouho_table t;
    ASSERT_TRUE(fill_bs_table(t, 0));
    std::vector<std::string> asked = kotod.readings();
    // The cases above sent 14 requests in all; what follows them must be b01 to b34.
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(seen),
                                       asked.end()),
              with_counts("b"));
    // Forms are listed under their own stroke count: 氵 is in row 3 although 水 has four strokes.
    EXPECT_NE(row_text(t, 3).find("氵"), std::string::npos);
}

TEST_F(LookupTest, RadicalsAsUsersNameThem) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    struct Case {
        const char *name; // a name in either kana, or a form of the radical
        int count;
        int spread;
        std::vector<std::pair<int, const char *>> found; // row, kanji
    } cases[] = {
        {"サンズイ", 9, 0, {{9, "海"}}},
        {"サンズイ", 8, 1, {{8, "河"}, {9, "海"}}},
        {"みず", 9, 0, {{9, "海"}}},
        {"氵", 9, 0, {{9, "海"}}},
        {"氺", 9, 0, {{9, "海"}}},
        {"扌", 5, 0, {{5, "打"}}},
        {"テヘン", 5, 0, {{5, "打"}}},
        {"忄", 8, 0, {{8, "性"}}},
        {"艸", 7, 0, {{7, "花"}}},
        {"くさかんむり", 7, 0, {{7, "花"}}},
        {"にんべん", 6, 0, {{6, "休"}}},
        {"辶", 12, 0, {{12, "道"}}},
        {"シンニョウ", 12, 0, {{12, "道"}}},
        {"灬", 9, 0, {{9, "点"}}},
        {"衤", 12, 0, {{12, "補"}}},
        {"礻", 9, 0, {{9, "神"}}},
        {"犭", 11, 0, {{11, "猫"}}},
        {"こざとへん", 10, 0, {{10, "院"}}},
        {"おおざと", 10, 0, {{10, "郡"}}},
        {"阝", 10, 0, {{10, "院"}, {10, "郡"}}},
        {"まだれ", 10, 1, {{9, "度"}, {10, "庫"}, {11, "康"}}},
    };
    for (const Case &c : cases) {
        kouho_table t;
        ASSERT_TRUE(fill_main_table(t, c.count, euc(c.name).c_str(), c.spread))
            << c.name;
        for (const auto &[row, kanji] : c.found) {
            EXPECT_NE(row_text(t, row).find(kanji), std::string::npos)
                << c.name << " " << row << " " << kanji;
        }
        // Every row in range must have matches and no other row may be filled: one row without a
        // spread, three with it. まだれ with 10 ± 1 fills rows 9, 10 and 11.
        EXPECT_EQ(t.nonempty, static_cast<int>(c.spread == 0 ? 1 : 3))
            << c.name;
    }
}

// data/radicals as lines of fields: number, char, strokes, names, forms.
struct RadicalLine {
    std::string code;
    std::vector<std::string> names; // EUC-JP
    std::vector<std::string> forms;
};

// Empty pieces are dropped, so a run of separators counts as one. An empty field in the middle of
// a line would therefore shift the later ones to the left, and the indexes in radical_table() need
// the fields up to the names to be filled.
std::vector<std::string> words(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; std::getline(in, w, sep);) {
        if (!w.empty()) {
            out.push_back(w);
        }
    }
    return out;
}

std::vector<RadicalLine> radical_table() {
    // The file is EUC-JP, in which every byte of a multibyte character has its high bit set.
    // Splitting at a tab, space or colon therefore cannot cut a character in two.
    std::ifstream in(kuvtest::source_dir() + "/data/radicals",
                     std::ios::binary);
    std::vector<RadicalLine> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f = words(line, '\t');
        // at() throws when a line has too few fields, so a damaged table fails the test instead of
        // losing a radical. The forms are the optional field.
        RadicalLine r{f.at(1), words(f.at(3), ' '), {}};
        if (f.size() > 4) {
            for (const std::string &v : words(f[4], ' ')) {
                // Keeps what precedes the colon; without one, find() gives npos and substr() takes
                // the whole word.
                r.forms.push_back(v.substr(0, v.find(':')));
            }
        }
        out.push_back(r);
    }
    return out;
}

// A kanji of the unified blocks, never the radicals' own symbol blocks
// (U+2E80-U+2FDF), which a user cannot pick as text.
bool ordinary_kanji(const std::string &utf8) {
    // Plain char may be signed; the cast keeps bytes from 0x80 up positive before they are masked
    // and shifted.
    auto b = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() != 3) {
        return utf8.size() == 4; // the supplementary planes are all ideographs
    }
    // Three UTF-8 bytes carry 4, 6 and 6 bits: 水 is E6 B0 B4, which gives 0x6000 | 0xC00 | 0x34 =
    // 0x6C34, within the second range below.
    unsigned cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF);
}

// Like row_text(), but keeps the characters apart so that each can be judged alone.
std::vector<std::string> row_chars(const kouho_table &t, int row) {
    std::vector<std::string> out;
    for (int i = 0; i < t.counts[row]; ++i) {
        kuv_wchar one[2] = {t.rows[row].get()[i], 0};
        char buf[8] = {};
        ieuc_to_eeuc(buf, 7, one, -1);
        out.push_back(euc_to_utf8_lossy(buf));
    }
    return out;
}

TEST_F(LookupTest, EveryRadicalIsFoundByEachOfItsNamesAndForms) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    std::vector<RadicalLine> table = radical_table();
    ASSERT_EQ(table.size(), 214u);
    // Counts how many radicals list each form. It has to be complete before the main loop, because
    // a form's expected code depends on whether a later radical lists it too.
    std::map<std::string, int> form_owners;
    for (const RadicalLine &r : table) {
        for (const std::string &f : r.forms) {
            ++form_owners[f];
        }
    }
    int number = 0;
    for (const RadicalLine &r : table) {
        ++number;
        std::vector<std::pair<std::string, std::string>> asks; // name, code
        for (const std::string &name : r.names) {
            std::string kata = name;
            // Hiragana and katakana share their second byte, so replacing the lead byte is enough:
            // さ is A4 B5 and サ is A5 B5. This holds only for names made of two-byte hiragana.
            for (size_t i = 0; i < kata.size(); i += 2) {
                kata[i] = static_cast<char>(0xA5); // the same cell in row 5
            }
            asks.emplace_back(name, r.code);
            asks.emplace_back(kata, r.code);
        }
        asks.emplace_back(r.code, r.code);
        for (const std::string &f : r.forms) {
            // A form of two radicals (阝) is a code of its own.
            asks.emplace_back(f, form_owners[f] > 1 ? f : r.code);
        }
        // One name gives two spellings, and the radical's own character makes three, the least a
        // radical with a name can have.
        ASSERT_GE(asks.size(), 3u) << number;
        for (const auto &[name, want] : asks) {
            const char *code = nullptr;
            ASSERT_EQ(lookup_bushu_code(name.c_str(), &code), CodeLookup::Found)
                << number << " " << euc_to_utf8_lossy(name);
            EXPECT_STREQ(code, want.c_str())
                << number << " " << euc_to_utf8_lossy(name);
        }
        // The code finds kanji, and only ordinary ones.
        kouho_table t;
        // The radical's character is passed where a name goes, with count 0 so that all its kanji
        // are fetched.
        ASSERT_TRUE(fill_main_table(t, 0, r.code.c_str()));
        EXPECT_GT(t.total, 0) << number;
        for (int row = 1; row <= 34; ++row) {
            for (const std::string &k : row_chars(t, row)) {
                EXPECT_TRUE(ordinary_kanji(k)) << number << " " << k;
            }
        }
    }
    kouho_table t;
    ASSERT_TRUE(fill_bs_table(t, 0));
    // A lower bound, since forms such as 氵 are entries besides the 214 radicals.
    EXPECT_GE(t.total, 214);
    for (int row = 1; row <= 34; ++row) {
        for (const std::string &k : row_chars(t, row)) {
            EXPECT_TRUE(ordinary_kanji(k)) << k;
        }
    }
}

// The noun 氷 precedes 水 under "nみず". If it were taken as the radical, the second search would ask
// for 氷08, which this dictionary does not have, and 泣 would not be found.
TEST_F(LookupTest, OnlySingleKanjiEntriesCount) {
    // Words of other parts of speech come first, some of them one kanji.
    bushutest::write_dictionary(root / "data", {
                                                   "nみず\t名詞\t氷",
                                                   "nみず\t単漢字\t水",
                                                   "s08\t数詞\t八画",
                                                   "s08\t名詞\t波",
                                                   "s08\t単漢字\t河",
                                                   "s08\t固有名詞\t沼",
                                                   "s08\t単漢字\t油",
                                                   "水08\t名詞\t泳",
                                                   "水08\t単漢字\t泣",
                                               });
    // The dictionary has to be written before the server that reads it starts.
    KotodProcess kotod(root / "data");
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    kouho_table t;
    ASSERT_TRUE(fill_main_table(t, 8, ""));
    // An exact match: the numeral, the noun and the proper noun under s08 are dropped, and the two
    // that remain keep their dictionary order.
    EXPECT_EQ(row_text(t, 8), "河油");
    EXPECT_EQ(t.total, 2);
    ASSERT_TRUE(fill_main_table(t, 8, euc("みず").c_str()));
    EXPECT_EQ(row_text(t, 8), "泣");
}

// Network byte order, highest byte first. The braces build the string from four chars, so zero
// bytes are kept and do not end it.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
            static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A server that answers a conversion with one single-kanji entry for each
// of the first characters below.
TEST_F(LookupTest, OnlyCharactersThatCanBeKanjiBecomeCandidates) {
    struct Case {
        const char *what;
        kuv_wchar unit;
        bool kept;
    } cases[] = {
        {"line feed", 0x000A, false},
        {"SOH", 0x0001, false},
        {"DEL", 0x007F, false},
        {"0x80", 0x0080, false},
        {"ASCII letter", 0x0041, false},
        {"half-width katakana", 0x00B6, false},
        {"hiragana", 0xA4A2, false},
        {"full-width space", 0xA1A1, false},
        {"JIS X 0208 kanji", 0xB4C1, true},           // 漢
        {"last JIS X 0208 kanji", 0xF4A6, true},      // 熙
        {"JIS X 0212 kanji", 0xB029, true},           // 丨
        {"ideographic iteration mark", 0xA1B9, true}, // 々
        {"JIS X 0212 form with a second byte 0x20", 0xB020, false},
        {"JIS X 0208 form with a second byte 0xFF", 0xB4FF, false},
        {"0xFFFF", 0xFFFF, false},
    };
    // The same number goes into each entry of the reply and into tankanji_hinsi, so every entry
    // passes as a single kanji and only the character itself decides whether it is kept.
    constexpr int kTankanji = 108;
    // The header gives the number of entries and then the 16-bit units of text, four for each
    // entry: 15 and 60 here. Both must match what is appended below, or the reader loses its place
    // in the stream.
    std::string reply = be32(std::size(cases)) + be32(4 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each entry has twelve 32-bit fields, and the eighth holds the part of speech that is
        // compared with tankanji_hinsi.
        for (int f = 1; f <= 12; ++f) {
            reply += be32(f == 8 ? kTankanji : 0);
        }
    }
    for (const Case &k : cases) {
        reply += std::string{static_cast<char>(k.unit >> 8),
                             static_cast<char>(k.unit & 0xFF)};
        reply += std::string(6, '\0'); // its end, then two empty strings
    }
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::unique_ptr<kt_server> server(kuv::client::adopt_socket(sv[0]));
    kt_env env;
    env.server = server.get();
    bushu_server = server.get();
    bushu_env = &env;
    tankanji_hinsi = kTankanji;
    // The reply is written before the request is made and waits in the socket buffer, so no second
    // thread is needed. It is 8 + 15 × 48 + 15 × 8 = 848 bytes.
    ASSERT_EQ(write(sv[1], reply.data(), reply.size()),
              static_cast<ssize_t>(reply.size()));

    int n = lookup_kanji("s08");
    // A failed lookup gives a negative count; clamping it to 0 makes an empty list that fails the
    // comparison below instead of an invalid range.
    std::vector<kuv_wchar> got(kouho_work(), kouho_work() + std::max(n, 0));
    std::vector<kuv_wchar> want;
    for (const Case &k : cases) {
        if (k.kept) {
            want.push_back(k.unit);
        }
        // Asks the filter directly too, which tells a wrong verdict from a reply that was read
        // wrongly.
        EXPECT_EQ(can_be_kanji(k.unit), k.kept) << k.what;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(server->dead, 0);
    // Both globals point at objects of this test body and must not outlive them.
    bushu_server = nullptr;
    bushu_env = nullptr;
    close(sv[1]);
}

// The conversion server ends and comes back between two searches: the
// second search opens the connection again, as at start-up, and finds its
// kanji. While nothing listens, each search tries once and says why it
// failed; a search that asks nothing opens nothing.
TEST_F(LookupTest, ASearchOpensALostConnectionAgainOnce) {
    const std::string name = euc("さんずい");
    // Held by pointer so that the process can be replaced within the test.
    auto kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    kouho_table t;
    ASSERT_TRUE(search_main_table(t, 8, name.c_str(), 0, nullptr));
    const int eight = t.counts[8];
    ASSERT_GT(eight, 0);

    kotod->kill_now();
    // The new process is constructed before the assignment destroys the old one, so the old one
    // has to be killed first to free the socket.
    kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    EXPECT_TRUE(search_main_table(t, 8, name.c_str(), 0, nullptr))
        << kuv_perror();
    EXPECT_EQ(t.counts[8], eight);
    // The new process starts with an empty list. Seeing the two requests once shows that the
    // search was repeated from its start, name included, and only once.
    EXPECT_EQ(kotod->readings(),
              (std::vector<std::string>{"nさんずい", "水08"}));

    kotod->kill_now();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(search_main_table(t, 8, name.c_str(), 0, nullptr));
        // Each attempt ends with the error of the failed reopen, not with that of the lost
        // connection.
        EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT) << attempt;
        // The table still held the previous search's kanji; a failure must clear it.
        EXPECT_EQ(t.nonempty, 0);
    }
    // Cleared so that the check below can show that a search without a request leaves the error
    // alone.
    kuv_errorno = 0;
    EXPECT_TRUE(search_main_table(t, 0, "", 0, nullptr));
    EXPECT_EQ(kuv_errorno, 0);
    // The broken handles stay until a reopen succeeds: the probe says so.
    EXPECT_EQ(kotod_connect_check(), -1);

    kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    EXPECT_TRUE(search_bs_table(t, 3, nullptr)) << kuv_perror();
    EXPECT_GT(t.counts[3], 0);
    EXPECT_EQ(kotod_connect_check(), 0);
}

// An abandoned search asks nothing more once its request in flight is
// answered, and the connection is still in step for the next one.
TEST_F(LookupTest, AnAbandonedSearchStopsBetweenRequests) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    // Set from the start: the name request still goes out, and the flag is obeyed before the next
    // one.
    std::atomic<bool> abandon{true};
    kouho_table t;
    // An abandoned search returns true, so the result alone does not tell that the table is
    // complete.
    EXPECT_TRUE(fill_main_table(t, 0, euc("さんずい").c_str(), 0, &abandon));
    EXPECT_TRUE(fill_bs_table(t, 0, &abandon));
    EXPECT_EQ(t.nonempty, 0);
    EXPECT_EQ(kotod.readings(), std::vector<std::string>{"nさんずい"});
    // Were an answer left unread, this search would take it for its own.
    ASSERT_TRUE(fill_main_table(t, 8, ""));
    EXPECT_GT(t.counts[8], 0);
}

TEST_F(LookupTest, AServerThatIsGoneFailsTheLookupAndTheProbe) {
    auto kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    EXPECT_EQ(kotod_connect_check(), 0);
    kouho_table t;
    ASSERT_TRUE(fill_main_table(t, 8, ""));
    kotod->kill_now();

    // Unlike search_main_table(), the fill functions do not reopen the connection, so the loss
    // itself is reported.
    EXPECT_FALSE(fill_main_table(t, 0, euc("さんずい").c_str()));
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    EXPECT_EQ(t.nonempty, 0);
    EXPECT_EQ(t.total, 0);
    // Row 8 was filled by the search before the kill; its storage must be gone, not just its
    // count.
    EXPECT_EQ(t.rows[8], nullptr);
    EXPECT_EQ(kotod_connect_check(), -1);
}

TEST_F(LookupTest, SetUpFailurePrintsTheServerError) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    // The server runs, but set-up must still fail over a dictionary it cannot find.
    bushu_dic_name = "bushu/none.dic";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_kuv_connection(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string line = euc_to_utf8_lossy(kuv_perror()) + "\n";
    ASSERT_GE(err.size(), line.size());
    // Other messages may precede the error, so only the end of the output is compared.
    EXPECT_EQ(err.substr(err.size() - line.size()), line);

    kotod_name = "127.0.0.1/1"; // nothing listens there
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_kuv_connection(), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    // With no connection at all, the error line must be the entire output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              euc_to_utf8_lossy(kuv_perror()) + "\n");
}

// The limit is in bytes. Five bytes hold two kana of two bytes and half of the third, so "さん" is
// left; after "ab", a limit of 3 has room for only half a kana.
TEST(EucHeadTest, CutsBeforeACharacterThatDoesNotFit) {
    std::string name = euc("さんずい"); // 8 bytes
    EXPECT_EQ(euc_head(name, 50), name);
    EXPECT_EQ(euc_head(name, 5), euc("さん"));
    EXPECT_EQ(euc_head("ab" + name, 3), "ab");
}

} // namespace
