/*
 * Feeds keystrokes one character at a time to a Romaji and compares the kana and pending letters
 * it shows. The second test also undoes input with back() and hands it over with take().
 */
#include <gtest/gtest.h>

#include "standin/orbim/romaji.h"

using kuv::standin::orbim::Romaji;

namespace {

std::string typed(const std::string &keys) {
    Romaji r;
    for (char c : keys) {
        r.feed(c);
    }
    return r.text();
}

// A last n stays a letter, since a vowel may still follow: "shinbun" turns its first n into ん at
// the b but shows the second as n.
TEST(Romaji, SpellingsBecomeKana) {
    struct Case {
        const char *keys, *shown;
    } cases[] = {
        {"ka", "か"},           {"nihongo", "にほんご"},
        {"kanji", "かんじ"},    {"nn", "ん"},
        {"kitte", "きって"},    {"sha", "しゃ"},
        {"tsu", "つ"},          {"ra-men", "らーめn"},
        {"kyouto", "きょうと"}, {"k", "k"},
        {"ky", "ky"},           {"qa", "qあ"},
        {"KA", "か"},           {"shinbun", "しんぶn"},
        {"xtu", "っ"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(typed(c.keys), c.shown) << c.keys;
    }
}

TEST(Romaji, TakeBackAndCommit) {
    Romaji r;
    EXPECT_FALSE(r.feed('1'));
    EXPECT_FALSE(r.back());
    for (char c : std::string("kan")) {
        r.feed(c);
    }
    EXPECT_EQ(r.text(), "かn");
    EXPECT_EQ(r.take(), "かん"); // a last "n" is ん
    EXPECT_TRUE(r.empty());
    for (char c : std::string("kak")) {
        r.feed(c);
    }
    EXPECT_TRUE(r.back()); // the pending letter
    EXPECT_EQ(r.text(), "か");
    EXPECT_TRUE(r.back()); // then a whole kana
    EXPECT_TRUE(r.empty());
}

} // namespace
