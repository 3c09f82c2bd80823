/*
 * Pins down the results of the routines on zero-terminated kuv_wchar arrays: conversion to and
 * from EUC bytes, length, copy, concatenation, comparison and reversal. Where an expected array
 * ends in 0, the terminator is being checked too.
 */
#include <vector>
#include <gtest/gtest.h>

#include "common/base/kuv_str.h"

using namespace kuv;

namespace {

using units = std::vector<kuv_wchar>;

TEST(KuvStr, EucCopiesTerminate) {
    char e[16];
    const kuv_wchar w[] = {'a', 0xA4A2, 0x8EB1, 0};
    EXPECT_EQ(kuv_sStrcpy(e, w), 5);
    EXPECT_STREQ(e, "a\xa4\xa2\x8e\xb1");
    // The limit of 2 leaves no room for the two bytes of 0xA4A2 behind 'a', so the character is
    // left out whole, not split.
    EXPECT_EQ(kuv_sStrncpy(e, 2, w, -1), 1);
    EXPECT_STREQ(e, "a");
    kuv_wchar u[8];
    EXPECT_EQ(kuv_Sstrcpy(u, "a\xa4\xa2"), 2);
    EXPECT_EQ((units(u, u + 3)), (units{'a', 0xA4A2, 0}));
    // This limit does not count the terminator: one unit is converted and the 0 goes into u[1],
    // which held 0xA4A2 until now.
    EXPECT_EQ(kuv_Sstrncpy(u, 1, "\xa4\xa2\xa4\xa4", -1), 1);
    EXPECT_EQ(u[1], 0);
}

TEST(KuvStr, LengthCopyConcat) {
    const kuv_wchar a[] = {1, 2, 3, 0};
    const kuv_wchar b[] = {4, 5, 0};
    EXPECT_EQ(kuv_Strlen(a), 3);
    EXPECT_EQ(kuv_Strlen(nullptr), 0);
    // The 9s expose a missing terminator: without it d[3] would still be 9.
    kuv_wchar d[16] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(kuv_Strcpy(d, a), d);
    EXPECT_EQ((units(d, d + 4)), (units{1, 2, 3, 0}));
    kuv_Strcat(d, b);
    EXPECT_EQ((units(d, d + 6)), (units{1, 2, 3, 4, 5, 0}));
    kuv_Strncat(d, a, 2);
    EXPECT_EQ((units(d, d + 8)), (units{1, 2, 3, 4, 5, 1, 2, 0}));
    kuv_Strncat(d, b, 0);
    EXPECT_EQ(kuv_Strlen(d), 7);
}

TEST(KuvStr, Comparisons) {
    const kuv_wchar abc[] = {'a', 'b', 'c', 0};
    const kuv_wchar ab[] = {'a', 'b', 0};
    const kuv_wchar hi[] = {'a', 0xA4A2, 0};
    const kuv_wchar empty[] = {0};
    struct Case {
        const kuv_wchar *a, *b;
        int cmp;
    } cases[] = {{abc, abc, 0}, {ab, abc, -1}, {abc, ab, 1},
                 {hi, abc, 1},  {abc, hi, -1}, {empty, ab, -1}};
    for (const Case &c : cases) {
        EXPECT_EQ(kuv_Strcmp(c.a, c.b), c.cmp);
    }
    // Unlike Strcmp with its -1, 0 and 1, Strncmp gives the difference of the first unequal units,
    // here 98 - 42146 = -42048.
    EXPECT_EQ(kuv_Strncmp(abc, hi, 2), 'b' - 0xA4A2);
    EXPECT_EQ(kuv_Strncmp(abc, hi, 1), 0);
    EXPECT_EQ(kuv_Strncmp(ab, abc, 3), -'c');
    EXPECT_EQ(kuv_Strncmp(ab, ab, 10), 0);
    EXPECT_EQ(kuv_Substr(ab, abc), 1);
    EXPECT_EQ(kuv_Substr(empty, abc), 1);
    EXPECT_EQ(kuv_Substr(abc, ab), 0);
    EXPECT_EQ(kuv_Substr(hi, abc), 0);
}

TEST(KuvStr, OverlappingMovesAndReverse) {
    kuv_wchar s[] = {1, 2, 3, 4, 5, 0, 0};
    // Source and destination share three units. A plain forward copy would smear the first one and
    // give 1, 1, 1, 1, 1.
    kuv_Strncpy(s + 1, s, 4);
    EXPECT_EQ((units(s, s + 6)), (units{1, 1, 2, 3, 4, 0}));
    kuv_Strncpy(s, s + 1, 4);
    EXPECT_EQ((units(s, s + 6)), (units{1, 2, 3, 4, 4, 0}));
    kuv_wchar r[8];
    const kuv_wchar a[] = {1, 2, 3, 0};
    kuv_Sreverse(r, a);
    EXPECT_EQ((units(r, r + 4)), (units{3, 2, 1, 0}));
    kuv_wchar in_place[] = {1, 2, 3, 4, 0};
    kuv_Sreverse(in_place, in_place);
    EXPECT_EQ((units(in_place, in_place + 5)), (units{4, 3, 2, 1, 0}));
}

} // namespace
