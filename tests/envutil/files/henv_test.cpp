/*
 * Checks the conversion between the setting texts in the models and the numeric conversion record,
 * in both directions. x_fi_set_henkan_env fills the henv array and separate globals such as tankan
 * from the slots, and set_fikuv_to_widget turns received numbers back into slot texts. henv lies
 * outside the test's record, so its values last from one call to the next.
 */
#include <cstdint>

#include "files_fixture.h"

#include "envutil/files/henv.h"

using namespace kuv;
using namespace kuv::env;

namespace {

class HenvTest : public FilesTest {};

TEST_F(HenvTest, RecordFromTheModels) {
    // The construction values give these codes.
    const std::int32_t want[kHenvCount] = {1,  1,  1, -1, 1, 0, 1, 1, 2, -2,
                                           -4, -5, 1, 0,  0, 0, 0, 3, 1, 1,
                                           1,  1,  1, 10, 1, 1, 1, 1, 1};
    slot_set(r.henkan->slot[kHkTankan], "TRUE");
    x_fi_set_henkan_env(&r);
    for (int i = 0; i < kHenvCount; ++i) {
        EXPECT_EQ(henv[i], want[i]) << i;
    }
    EXPECT_EQ(tankan, 0); // excluded is 0
    EXPECT_EQ(jinmei, 1);
    EXPECT_EQ(kousei, 1);
    EXPECT_EQ(kuten_chg, 0);
    EXPECT_EQ(ichiran_pos, 33);
    EXPECT_EQ(ichiran_layout, 16);

    // A value in no row leaves its element; the number is always taken.
    slot_set(r.henkan->slot[kHkGijiNumber], "FOO");
    slot_set(r.nyuryoku->slot[kNyMaxDisp], "7x");
    // A marker that no row produces: if the call rewrote the element, even with its earlier -2,
    // the 99 would be gone.
    henv[9] = 99;
    x_fi_set_henkan_env(&r);
    EXPECT_EQ(henv[9], 99);
    // Only the leading digits of "7x" count.
    EXPECT_EQ(henv[23], 7);
}

TEST_F(HenvTest, RecordFromOrbimShowsInThePages) {
    std::int32_t v[kHenvCount] = {};
    v[9] = -15;  // KANSUUJI
    v[14] = 2;   // 一時
    v[23] = 11;  // out of range: kept
    v[3] = 1234; // no row: kept
    set_fikuv_to_widget(&r, v, 0, 1, 0, 1, 34, 18);
    EXPECT_EQ(h(kHkGijiNumber), "KANSUUJI");
    EXPECT_EQ(g(kGkBunsetsugiri), "2");
    EXPECT_EQ(g(kGkSaisyuSiyou), "FALSE");
    // The page shows 10 for the received 11, while henv[23] below still holds 11, so the limit
    // applies to the text and not to the record.
    EXPECT_EQ(n(kNyMaxDisp), "10");
    EXPECT_EQ(h(kHkOkuriKijun), "REGULATION");
    // These flags are inverted: 0 comes back as TRUE and 1 as FALSE, matching the excluded-is-0
    // rule of the other direction.
    EXPECT_EQ(h(kHkTankan), "TRUE");
    EXPECT_EQ(h(kHkJinmei), "FALSE");
    EXPECT_EQ(h(kHkKuten), "TRUE");
    EXPECT_EQ(n(kNyPosition), "center");
    EXPECT_EQ(n(kNyLayout), "horiz");
    EXPECT_EQ(henv[23], 11);
    v[23] = 0;
    set_fikuv_to_widget(&r, v, 0, 1, 0, 1, 34, 18);
    EXPECT_EQ(n(kNyMaxDisp), "10");
    v[23] = 4;
    // An in-range 4 passes through, whereas 0 and 11 both end with 10 on the page.
    set_fikuv_to_widget(&r, v, 0, 1, 0, 1, 34, 18);
    EXPECT_EQ(n(kNyMaxDisp), "4");

    EXPECT_STREQ(set_value_from_orbim(-40, item_ptn15), "JIS");
    // A code without a row gives a null pointer, so a caller has to test the result before using
    // it as text.
    EXPECT_EQ(set_value_from_orbim(7, item_ptn15), nullptr);
}

} // namespace
