/*
 * Checks conversion between EUC-JP and UTF-8 in both directions. The strict forms give nullopt for
 * the whole string on one bad character, while the lossy forms put a mark in its place and go on.
 * The last test runs euc_strerror under several locales and converts its text back to compare it
 * with strerror.
 */
#include <errno.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"

using namespace kuv;

namespace {

TEST(EucUtf8, ExactConversions) {
    struct Case {
        std::string euc, utf8;
    } cases[] = {
        {"\xb4\xc1\xbb\xfa", "漢字"},
        {"\x8e\xb1", "ｱ"},
        {"\x8f\xb0\xa1", "丂"}, // JIS X 0212
        {"a\\~", "a\\~"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(euc_to_utf8(c.euc), c.utf8);
        EXPECT_EQ(utf8_to_euc(c.utf8), c.euc);
    }
}

TEST(EucUtf8, BadBytesAreAnErrorNotATruncation) {
    for (std::string bad :
         {"a\xa4", "\x8e", "\xa4\x41", "\x8f\xb0", "\xff\xff"}) {
        EXPECT_EQ(euc_to_utf8(bad), std::nullopt) << bad;
    }
    for (std::string bad : {"\xe6\xbc", "\xff", "😀"}) {
        EXPECT_EQ(utf8_to_euc(bad), std::nullopt) << bad;
    }
}

TEST(EucUtf8, MicrosoftVariantsOfJisSymbols) {
    EXPECT_EQ(utf8_to_euc("～∥－￠￡￢"),
              "\xa1\xc1\xa1\xc2\xa1\xdd\xa1\xf1\xa1\xf2\xa2\xcc");
    EXPECT_EQ(utf8_to_euc("〜‖−"), "\xa1\xc1\xa1\xc2\xa1\xdd");
    EXPECT_EQ(utf8_to_euc_lossy("a－b"), "a\xa1\xdd"
                                         "b");
}

TEST(EucUtf8, LossyFormsReplaceAndGoOn) {
    // The byte after a broken lead is not swallowed: \xa4 becomes one U+FFFD and the A stays. The
    // literals are split because a hex escape would otherwise take in the next letter.
    EXPECT_EQ(euc_to_utf8_lossy("a\xa4"
                                "A\xb4\xc1"),
              "a\xEF\xBF\xBD"
              "A漢");
    EXPECT_EQ(euc_to_utf8_lossy("x\xa4"), "x\xEF\xBF\xBD");
    // Row 13 is not JIS X 0208: one mark for the whole character.
    EXPECT_EQ(euc_to_utf8_lossy("\xad\xa1z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(utf8_to_euc_lossy("a😀漢\xff"
                                "b"),
              "a\xa2\xae\xb4\xc1\xa2\xae"
              "b");
}

// The system's reason goes into EUC-JP messages: the locale's own words,
// converted from UTF-8 where the locale is a UTF-8 one.
TEST(EucUtf8, SystemReasonIsEucJp) {
    // A later setlocale call may overwrite the returned string, so the name is copied for
    // restoring.
    std::string old = setlocale(LC_ALL, nullptr);
    for (const char *loc : {"ja_JP.UTF-8", "ja_JP.eucJP", "C"}) {
        // A locale that is not installed is passed over.
        if (setlocale(LC_ALL, loc) == nullptr) {
            continue;
        }
        SCOPED_TRACE(loc);
        std::string own = strerror(ENOSPC);
        std::optional<std::string> shown = euc_to_utf8(euc_strerror(ENOSPC));
        ASSERT_TRUE(shown.has_value());
        // Outside the UTF-8 locale strerror's own bytes are read as EUC-JP, and a text that does
        // not convert is expected as "?".
        EXPECT_EQ(*shown, std::string(loc) == "ja_JP.UTF-8"
                              ? own
                              : euc_to_utf8(own).value_or("?"));
    }
    setlocale(LC_ALL, old.c_str());
}

} // namespace
