// Decoding of what orbim writes on the root window: the record with its n
// pairs, and the key property.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "envutil/link/wire/wire.h"

using namespace kuv;
using namespace kuv::env;

using namespace orbimlink;

namespace {

// A record as orbim sends it: words 0-34 = i, then n, fuzoku and the pairs.
std::vector<long> record(long n, long fuzoku, size_t pairs_present) {
    // n and pairs_present are independent, so a caller can build a record whose count disagrees
    // with the pairs that follow. The header takes 37 words: n sits at index 35, fuzoku at 36, and
    // the pairs start at 37.
    std::vector<long> w;
    for (long i = 0; i < 35; ++i) {
        w.push_back(i);
    }
    w.push_back(n);
    w.push_back(fuzoku);
    // Pair i is (i + 1, i + 100), so the second pair reads back as (2, 101).
    for (size_t i = 0; i < pairs_present; ++i) {
        w.push_back(static_cast<long>(i + 1));
        w.push_back(static_cast<long>(i + 100));
    }
    return w;
}

} // namespace

// Each of the words 0-34 holds its own index, so an expected value below is also the position the
// field is decoded from: henv takes 0-28, the named fields 29-34.
TEST(LinkWire, RecordWithItsPairsDecodes) {
    auto r = decode_fikuv(record(2, 7, 2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->henv[0], 0);
    EXPECT_EQ(r->henv[28], 28);
    EXPECT_EQ(r->tankan, 29);
    EXPECT_EQ(r->jinmei, 30);
    EXPECT_EQ(r->kousei, 31);
    EXPECT_EQ(r->kuten_chg, 32);
    EXPECT_EQ(r->ichiran_pos, 33);
    EXPECT_EQ(r->ichiran_layout, 34);
    EXPECT_EQ(r->fuzoku, 7);
    ASSERT_EQ(r->lengths.size(), 2u);
    EXPECT_EQ(r->lengths[1], std::make_pair(2u, 101u));

    // For Cancel: words 0-34 as they came, the attached-word value at 35.
    auto out = r->outgoing();
    // The outgoing form has no n, which moves fuzoku from index 36 down to 35.
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(out[35], 7);
}

TEST(LinkWire, RecordKeepsNegativeCodesWhateverTheSignExtension) {
    auto w = record(0, 0, 0);
    w[11] = -40;        // as a sign-extending Xlib hands it over
    // Where long has 64 bits this is 4294967294, not -2; decoding has to take the low 32 bits as a
    // signed value.
    w[9] = 0xfffffffeL; // as a zero-extending one would
    w[36] = static_cast<long>(0xffffffffUL);
    auto r = decode_fikuv(w);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->henv[11], -40);
    EXPECT_EQ(r->henv[9], -2);
    EXPECT_EQ(r->fuzoku, -1);
}

TEST(LinkWire, RecordsWhoseCountDoesNotFitAreRefused) {
    struct Case {
        const char *what;
        std::vector<long> words;
    };
    // Length and count must agree exactly: n = 2 needs 37 + 4 words, and one pair gives only 39.
    // In the last case the pairs do match n, so only the cap can refuse it.
    std::vector<Case> cases = {
        {"empty", {}},
        {"36 words, no n", std::vector<long>(36, 0)},
        {"n = 1, no pair", record(1, 0, 0)},
        {"n = 2, one pair", record(2, 0, 1)},
        {"n = 0, a pair too many", record(0, 0, 1)},
        {"n = 1000000 in 40 words",
         [] {
             auto w = record(1000000, 0, 1);
             w.push_back(0);
             return w;
         }()},
        {"negative n", record(-1, 0, 0)},
        {"n = 2^32 - 1", record(static_cast<long>(0xffffffffUL), 0, 0)},
        {"n over the cap, pairs present",
         record(kMaxListEntries + 1, 0, kMaxListEntries + 1)},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(decode_fikuv(c.words)) << c.what;
    }
    // The cap itself is still accepted.
    EXPECT_TRUE(decode_fikuv(record(kMaxListEntries, 0, kMaxListEntries)));
}

TEST(LinkWire, KeyPropertySplitsAtNul) {
    auto bytes = [](std::string s) {
        return std::vector<unsigned char>(s.begin(), s.end());
    };
    struct Case {
        std::string data;
        int base, valid;
        std::vector<std::string> texts;
    };
    // Lengths are explicit because the data contains NULs, and the literals are split so that
    // "\x01" does not swallow a following hex digit such as 'a'. The first byte is signed, so 0xff
    // gives -1. A NUL ends a text and opens no further one, yet a last text without a NUL still
    // counts.
    std::vector<Case> cases = {
        {std::string("\x37\x01", 2), 55, 1, {}},
        {std::string("\x31\x00", 2), 49, 0, {}},
        {std::string("\xff\x01"
                     "a b\0c\0",
                     8),
         -1,
         1,
         {"a b", "c"}},
        {std::string("\x39\x01"
                     "a\0\0b",
                     6),
         57,
         1,
         {"a", "", "b"}},
        {std::string("\x39\x01\0", 3), 57, 1, {""}},
    };
    for (const auto &c : cases) {
        auto k = decode_key_property(bytes(c.data));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->base, c.base);
        EXPECT_EQ(k->valid, c.valid);
        EXPECT_EQ(k->texts, c.texts);
    }
    // The base and valid bytes are both required; texts are optional.
    EXPECT_FALSE(decode_key_property(bytes("")));
    EXPECT_FALSE(decode_key_property(bytes("\x37")));
}

TEST(LinkWire, NamesCarryTheLocaleAndFitThirtyOneCharacters) {
    EXPECT_EQ(orbim_name("_ENV_PROP_START_"), "_ENV_PROP_START_ja_JP");
    EXPECT_EQ(orbim_name("_ENV_PROP_FIKUV_LIST_"),
              "_ENV_PROP_FIKUV_LIST_ja_JP");
    // The prefix has 28 characters, so only three of the locale's five fit within 31.
    EXPECT_EQ(orbim_name("_ENV_PROP_START_OK_START_OK_"),
              "_ENV_PROP_START_OK_START_OK_ja_");
}
