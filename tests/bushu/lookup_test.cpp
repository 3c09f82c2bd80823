// The lookups against the stand-in conversion server, set up as the tool
// sets itself up at start.
#include <stdio.h>

#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "bushu/args.h"
#include "bushu/lookup.h"
#include "common/eucutf8.h"
#include "tests/bushu/kotod_process.h"
#include "tests/support/kuvtest.h"

namespace {

using bushutest::KotodProcess;

// The result is dereferenced unchecked, so the text must be convertible to EUC-JP.
std::string euc(const std::string &utf8) {
    return *utf8_to_euc(utf8);
}

// Joins the candidates of one row into a single UTF-8 string. Each unit is converted by itself, as
// a string of one unit and a terminating 0; the limit of 7 leaves the last byte of the zeroed
// buffer as terminator.
std::string row_text(const kouho_table &t, int row) {
    std::string out;
    for (int i = 0; i < t.counts[row]; ++i) {
        kuv_wchar one[2] = {t.rows[row].get()[i], 0};
        char buf[8] = {};
        ieuc_to_eeuc(buf, 7, one, -1);
        out += euc_to_utf8_lossy(buf);
    }
    return out;
}

// Builds the readings of a search over all stroke counts. The count always has two digits, so the
// prefix "b" gives "b01" to "b34", and 34 is the highest row the tests look at.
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
    // init_kuv_connection() works from these globals, and one test below points them at a missing
    // dictionary and a dead address, so they are set again before each test.
    void SetUp() override {
        bushu_dic_name = "bushu/bushu.dic";
        bushu_fzk_name = "bushu/bushu.fzk";
        kotod_name = nullptr; // the Unix socket in the root
    }
    // As a member of the fixture, the root exists before the test body starts its server and is
    // removed only after that server has stopped.
    kuvtest::TempRoot root;
};

TEST_F(LookupTest, StrokeCountZeroAsksForTheNameThenEveryCount) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();

    kouho_table t;
    ASSERT_TRUE(fill_main_table(t, 0, euc("さんずい").c_str()));
    // The name is asked for first because its answer, 水, is the prefix of the 34 readings that
    // follow.
    std::vector<std::string> want = {"nさんずい"};
    for (const std::string &r : with_counts("水")) {
        want.push_back(r);
    }
    EXPECT_EQ(kotod.readings(), want);
    // 河 泳 油 ... have eight strokes; rows without matches stay empty.
    std::string eight = row_text(t, 8);
    for (const char *k : {"河", "泳", "油"}) {
        EXPECT_NE(eight.find(k), std::string::npos) << k;
    }
    int sum = 0, rows = 0;
    for (int i = 1; i <= 34; ++i) {
        sum += t.counts[i];
        // The comparison adds 1 for a row with candidates and 0 for an empty one, which must also
        // have no storage.
        rows += t.counts[i] > 0;
        EXPECT_EQ(t.rows[i] != nullptr, t.counts[i] > 0) << i;
    }
    EXPECT_EQ(t.total, sum);
    EXPECT_EQ(t.nonempty, rows);
    // At least one row has to be empty, or the check for null rows above would never have met one.
    EXPECT_LT(rows, 34);
}

TEST_F(LookupTest, WhatEachSearchAsksFor) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    struct Case {
        bool radical_list;
        int count;
        const char *name;
        std::vector<std::string> readings;
        bool empty;
    } cases[] = {
        {false, 8, "", {"s08"}, false},
        {false, 0, "", {}, true},
        {false, 8, "さんずい", {"nさんずい", "水08"}, false},
        {false, 35, "さんずい", {}, true},
        {false, 8, "ないぶしゅ", {"nないぶしゅ"}, true},
        {true, 3, "", {"b03"}, false},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        kouho_table t;
        bool ok = c.radical_list
                      ? fill_bs_table(t, c.count)
                      : fill_main_table(t, c.count, euc(c.name).c_str());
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
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(seen),
                                       asked.end()),
              with_counts("b"));
    EXPECT_NE(row_text(t, 3).find("氵"), std::string::npos);
}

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
    KotodProcess kotod(root / "data");
    ASSERT_TRUE(kotod.ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    kouho_table t;
    ASSERT_TRUE(fill_main_table(t, 8, ""));
    // The two kanji keep the order of the dictionary, with the entries between them left out.
    EXPECT_EQ(row_text(t, 8), "河油");
    EXPECT_EQ(t.total, 2);
    ASSERT_TRUE(fill_main_table(t, 8, euc("みず").c_str()));
    EXPECT_EQ(row_text(t, 8), "泣");
}

TEST_F(LookupTest, AServerThatIsGoneFailsTheLookupAndTheProbe) {
    auto kotod = std::make_unique<KotodProcess>();
    ASSERT_TRUE(kotod->ready());
    ASSERT_EQ(init_kuv_connection(), 0) << kuv_perror();
    EXPECT_EQ(kotod_connect_check(), 0);
    kouho_table t;
    // Fills row 8 first, so that the checks after the failure show that old candidates are cleared
    // and not left behind.
    ASSERT_TRUE(fill_main_table(t, 8, ""));
    kotod->kill_now();

    EXPECT_FALSE(fill_main_table(t, 0, euc("さんずい").c_str()));
    EXPECT_EQ(kuv_errorno, KUV_ERR_DEAD);
    EXPECT_EQ(t.nonempty, 0);
    EXPECT_EQ(t.total, 0);
    EXPECT_EQ(t.rows[8], nullptr);
    EXPECT_EQ(kotod_connect_check(), -1);
}

TEST_F(LookupTest, SetUpFailurePrintsTheServerError) {
    KotodProcess kotod;
    ASSERT_TRUE(kotod.ready());
    bushu_dic_name = "bushu/none.dic";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_kuv_connection(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string line = euc_to_utf8_lossy(kuv_perror()) + "\n";
    // The sizes are unsigned, so without this check a shorter output would make the subtraction
    // below wrap around.
    ASSERT_GE(err.size(), line.size());
    // Only the end is compared, as other messages may come before the error. After the failed
    // connect below, the error must be the whole output.
    EXPECT_EQ(err.substr(err.size() - line.size()), line);

    kotod_name = "127.0.0.1/1"; // nothing listens there
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(init_kuv_connection(), -1);
    EXPECT_EQ(kuv_errorno, KUV_ERR_CONNECT);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              euc_to_utf8_lossy(kuv_perror()) + "\n");
}

TEST(EucHeadTest, CutsBeforeACharacterThatDoesNotFit) {
    std::string name = euc("さんずい"); // 8 bytes
    EXPECT_EQ(euc_head(name, 50), name);
    // Five bytes would split the third character, so the cut falls back to four, the length of さん.
    EXPECT_EQ(euc_head(name, 5), euc("さん"));
    // The third byte is the first half of さ, so only the two ASCII letters remain.
    EXPECT_EQ(euc_head("ab" + name, 3), "ab");
}

} // namespace
