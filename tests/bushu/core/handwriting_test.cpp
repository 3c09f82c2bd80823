// The recogniser on the hand-drawn stroke fixtures, with the Japanese
// model that the tool uses, and what it may offer.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "bushu/core/recogniser.h"
#include "common/base/euc_utf8.h"
#include "tests/bushu/core/stroke_fixture.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::bushu;

namespace {

// Runs the handwriting recogniser on stored strokes and checks both the ranking and the filter on
// what may be offered. Tests of the fixture class share one recogniser, opened once for the suite,
// and read their strokes from files under the source directory. Results come back in EUC and are
// turned into UTF-8 where they are compared with literals or printed. The two tests outside that
// class open no working model: one feeds bad paths to the opener, the other calls the filter
// directly.
std::string fixture(const char *name) {
    return kuvtest::source_dir() + "/tests/bushu/core/strokes/" + name +
           ".strokes";
}

class Handwriting : public ::testing::Test {
protected:
    // The model is opened once and kept in a static, since gtest makes a new fixture object for
    // each test. The presence check comes first so that a missing model fails with the package to
    // install.
    static void SetUpTestSuite() {
        ASSERT_TRUE(handwriting_model_present())
            << handwriting_model << " is missing: install "
            << kHandwritingPackage;
        std::string error;
        recogniser = open_zinnia_recogniser(handwriting_model, &error);
        ASSERT_NE(recogniser, nullptr) << error;
    }
    // Frees the model when the suite's last test is done instead of leaving it to static
    // destruction at exit.
    static void TearDownTestSuite() { recogniser.reset(); }

    // The candidates in UTF-8, for messages and comparisons.
    static std::vector<std::string>
    candidates(const std::vector<Stroke> &strokes, int size = kPad,
               size_t max = 10) {
        std::vector<std::string> out;
        for (const std::string &euc :
             recogniser->recognise(strokes, size, max)) {
            out.push_back(euc_to_utf8_lossy(euc));
        }
        return out;
    }

    static constexpr int kPad = bushutest::kFixturePad;
    static std::unique_ptr<Recogniser> recogniser;
};

// A static member that is not inline needs this one definition outside the class.
std::unique_ptr<Recogniser> Handwriting::recogniser;

std::string listed(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &c : v) {
        s += c + " ";
    }
    return s;
}

TEST_F(Handwriting, EachFixtureIsAmongTheFirstThree) {
    const struct {
        const char *file, *kanji;
    } cases[] = {
        {"ichi", "一"}, {"juu", "十"}, {"kuchi", "口"},
        {"kawa", "川"}, {"ki", "木"},  {"ta", "田"},
    };
    for (const auto &c : cases) {
        std::vector<Stroke> strokes = bushutest::read_strokes(fixture(c.file));
        ASSERT_FALSE(strokes.empty()) << c.file;
        std::vector<std::string> got = candidates(strokes);
        // Ten is the default max of candidates(), so the list must come back full, not merely hold
        // the right kanji.
        ASSERT_EQ(got.size(), 10u) << c.file;
        auto at = std::find(got.begin(), got.end(), c.kanji);
        ASSERT_NE(at, got.end()) << c.kanji << ": " << listed(got);
        // Ranks count from 1: a match at index 0 is rank 1, and index 2 is the last that passes.
        // The assertion above keeps end() out of this subtraction.
        size_t rank = static_cast<size_t>(at - got.begin()) + 1;
        printf("%s: rank %zu of %s\n", c.kanji, rank, listed(got).c_str());
        EXPECT_LE(rank, 3u) << c.kanji << ": " << listed(got);
    }
}

TEST_F(Handwriting, CandidatesAreSingleDistinctEucCharacters) {
    std::vector<Stroke> strokes = bushutest::read_strokes(fixture("ki"));
    // Calls the recogniser directly, not through candidates(), because the EUC bytes themselves
    // are under test.
    std::vector<std::string> got = recogniser->recognise(strokes, kPad, 25);
    ASSERT_EQ(got.size(), 25u);
    for (const std::string &euc : got) {
        std::optional<std::string> utf8 = euc_to_utf8(euc);
        ASSERT_TRUE(utf8.has_value());
        // Passing a candidate through the filter again must give back the same bytes, which shows
        // that it is one the pad may offer.
        EXPECT_EQ(offerable_candidate(*utf8), euc) << *utf8;
    }
    // std::unique drops only neighbouring repeats, so the copy is sorted first; it returns end()
    // just when nothing was dropped.
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(Handwriting, ThePadsSizeIsTheStrokesScale) {
    // The same 木 on a pad twice as large, and squeezed into the top-left
    // quarter of one that is not told so.
    std::vector<Stroke> strokes = bushutest::read_strokes(fixture("ki"));
    // Both start as full copies so that the loop can assign by index. A point at (150, 150)
    // becomes (300, 300) in doubled and (75, 75) in halved.
    std::vector<Stroke> doubled = strokes, halved = strokes;
    for (size_t i = 0; i < strokes.size(); ++i) {
        for (size_t j = 0; j < strokes[i].size(); ++j) {
            doubled[i][j] = {strokes[i][j].x * 2, strokes[i][j].y * 2};
            halved[i][j] = {strokes[i][j].x / 2, strokes[i][j].y / 2};
        }
    }
    // Each copy goes with the pad size scaled by the same factor, so the drawing fills the same
    // share of its pad and 木 must stay first.
    EXPECT_EQ(candidates(doubled, 2 * kPad).at(0), "木");
    EXPECT_EQ(candidates(halved, kPad / 2).at(0), "木");
}

TEST_F(Handwriting, NothingDrawnNothingOffered) {
    EXPECT_TRUE(candidates({}).empty());
    // Strokes without points count as nothing drawn, even though the list itself is not empty.
    EXPECT_TRUE(candidates({Stroke{}, Stroke{}}).empty());
    std::vector<Stroke> one = bushutest::read_strokes(fixture("ichi"));
    // With real strokes, a max of 0 or a pad size of 0 must still give an empty list.
    EXPECT_TRUE(candidates(one, kPad, 0).empty());
    EXPECT_TRUE(candidates(one, 0).empty());
    // A single dot is still a stroke.
    EXPECT_FALSE(candidates({Stroke{{150, 150}}}).empty());
}

TEST(HandwritingModel, AMissingOrBrokenModelDoesNotOpen) {
    kuvtest::TempRoot dir(false);
    kuvtest::write_file(dir / "broken.model", "not a model at all\n");
    // The first path was never written and the second holds plain text; both must give null and an
    // error that names the path.
    for (std::string path : {dir / "none.model", dir / "broken.model"}) {
        std::string error;
        EXPECT_EQ(open_zinnia_recogniser(path.c_str(), &error), nullptr);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // handwriting_model is a global that other tests read, and it points into none for a while. It
    // is put back before none is destroyed, and the check between is an EXPECT, which does not
    // leave the test early.
    const char *saved = handwriting_model;
    std::string none = dir / "none.model";
    handwriting_model = none.c_str();
    EXPECT_FALSE(handwriting_model_present());
    handwriting_model = saved;
}

TEST(HandwritingModel, WhatThePadMayOffer) {
    const struct {
        const char *utf8;
        bool offered;
    } cases[] = {
        {"木", true},        {"あ", true},  {"ｱ", true}, // half-width katakana
        {"丂", true},                                    // JIS X 0212
        {"7", true},         {"⼝", false}, // U+2F1D, Kangxi radical
        {"⺡", false},                      // U+2EA1, radicals supplement
        {"𠀋", false},                      // outside EUC-JP
        {"木口", false},     {"", false},   {"\x01", false}, {"\x7f", false},
        {"\xe6\x9c", false}, // cut short
    };
    for (const auto &c : cases) {
        // An empty string is the filter's way of refusing, so offered is compared with not being
        // empty.
        std::string euc = offerable_candidate(c.utf8);
        EXPECT_EQ(!euc.empty(), c.offered) << c.utf8;
        // Only offered rows are converted for comparison: value() would throw for text with no
        // EUC-JP form, such as 𠀋.
        if (c.offered) {
            EXPECT_EQ(euc, utf8_to_euc(c.utf8).value());
        }
    }
}

} // namespace
