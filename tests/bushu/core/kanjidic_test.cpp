// The kanjidic reader on a few lines in kanjidic's format, its limits, and
// the information line of the real file.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bushu/core/kanjidic.h"
#include "common/base/euc_utf8.h"
#include "tests/support/kuvtest.h"

using namespace kuv;
using namespace kuv::bushu;

namespace {

std::string euc(const std::string &utf8) {
    return utf8_to_euc(utf8).value();
}

// A small file as kanjidic writes it (EUC-JP). 胃 has no kun reading, 丼
// no meaning; the rest are the ways a line goes wrong.
std::string sample() {
    std::string s =
        euc("# KANJIDIC JIS X 0208 Kanji Information File/2022-08-23/\n"
            "海 3324 U6d77 B85 G2 S9 F200 Yhai3 カイ うみ T1 あま うな {sea} "
            "{ocean}\n"
            "胃 3052 U80c3 B130 G6 S9 XJ05431 イ {stomach} {paunch} {crop} "
            "{craw}\n"
            "丼 4366 U4e3c B3 G8 S5 S6 トン タン どんぶり どん\r\n"
            "継 3651 U7d99 B120 G8 S13 ケイ つ.ぐ まま- {inherit} {succeed}\n"
            "凛 5169 U51db B15 G9 S15 リン {cold} {strict\n"
            "亀 3535 U4e80 B213 G8 S11 キ キュウ キン かめ {tortoise}\n"
            "亀 3535 U4e80 B213 S11 ケ {a second line for the same kanji}\n"
            "x 0000 S3 {no kanji first}\n"
            "鬱 5C35 U9b31 S29 ウツ {gloom}");
    // Bytes that begin no EUC-JP character inside a meaning, and a line
    // longer than the reader takes.
    s += "\n" + euc("弌 5050 S4 イチ {one") + "\x01\xff" + euc("}");
    s += "\n" + euc("閂 5f71 S9 サン {bolt} ") + std::string(5000, 'z') + "\n";
    return s;
}

std::string line_of(const KanjiDic &dic, const char *kanji) {
    KanjiInfo info;
    if (!dic.find(euc(kanji), &info)) {
        return "(none)";
    }
    return euc_to_utf8_lossy(kanji_info_text(info));
}

TEST(KanjidicTest, LinesOfTheSampleFile) {
    KanjiDic dic;
    EXPECT_EQ(dic.build(sample()), 8u);
    // The second 亀, x and the long 閂.
    EXPECT_EQ(dic.skipped(), 3u);
    const struct {
        const char *kanji, *line;
    } cases[] = {
        {"海", "カイ　うみ　sea, ocean　9画　小2"},
        {"胃", "イ　stomach, paunch, crop, craw　9画　小6"},
        {"丼", "トン、タン　どんぶり、どん　5画　常用"},
        {"継", "ケイ　つ.ぐ、まま-　inherit, succeed　13画　常用"},
        {"凛", "リン　cold　15画　人名用"}, // the cut-short meaning goes
        {"亀", "キ、キュウ、キン　かめ　tortoise　11画　常用"},
        {"鬱", "ウツ　gloom　29画"}, // no grade; the file's last byte
        {"弌", "イチ　one　4画"},
        {"閂", "(none)"},
        {"川", "(none)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(line_of(dic, c.kanji), c.line) << c.kanji;
    }
}

TEST(KanjidicTest, TheLineIsBoundedAndEndsOnAWholeCharacter) {
    std::string line = euc("鬱 S29");
    for (int i = 0; i < 60; ++i) {
        line += euc(" ウツ {melancholy, a word long enough to fill}");
    }
    KanjiDic dic;
    ASSERT_EQ(dic.build(line), 1u);
    KanjiInfo info;
    ASSERT_TRUE(dic.find(euc("鬱"), &info));
    EXPECT_EQ(info.on.size(), kKanjiInfoItems);
    EXPECT_EQ(info.meanings.size(), kKanjiInfoItems);
    std::string text = kanji_info_text(info);
    EXPECT_LE(text.size(), kKanjiInfoMax);
    EXPECT_GT(text.size(), kKanjiInfoMax - 3);
    EXPECT_TRUE(euc_to_utf8(text).has_value());
}

TEST(KanjidicTest, FilesThatCannotBeRead) {
    kuvtest::TempRoot dir(false);
    KanjiDic dic;
    std::string error;
    int err = 0;
    EXPECT_FALSE(dic.load((dir / "none").c_str(), &error, &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_NE(error.find(dir / "none"), std::string::npos);
    EXPECT_FALSE(dic.load(dir.path().c_str(), &error, &err));
    EXPECT_EQ(err, EISDIR);
    // A FIFO in its place holds nothing up.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(dic.load((dir / "fifo").c_str(), &error, &err));
    EXPECT_EQ(err, EINVAL);
    kuvtest::write_file(dir / "kanjidic", sample());
    EXPECT_TRUE(dic.load((dir / "kanjidic").c_str(), &error, &err));
    EXPECT_EQ(dic.size(), 8u);
}

// The process's line: read on first need from kanjidic_path, and quietly
// empty without the file.
TEST(KanjidicTest, InformationLineOfTheProcess) {
    kuvtest::TempRoot dir(false);
    kuvtest::write_file(dir / "kanjidic", sample());
    const char *saved = kanjidic_path;
    std::string none = dir / "none", file = dir / "kanjidic";

    kanjidic_path = none.c_str();
    forget_kanji_info();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kanji_info_line(euc("海").c_str()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    kanjidic_path = file.c_str();
    forget_kanji_info();
    EXPECT_EQ(kanji_info_line(euc("胃").c_str()),
              euc("イ　stomach, paunch, crop, craw　9画　小6"));
    EXPECT_EQ(kanji_info_line(nullptr), "");
    EXPECT_EQ(kanji_info_line(""), "");
    // Read once: the file going away later changes nothing.
    unlink(file.c_str());
    EXPECT_NE(kanji_info_line(euc("海").c_str()), "");

    kanjidic_path = dir.path().c_str(); // there, but no file to read
    forget_kanji_info();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kanji_info_line(euc("海").c_str()), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");

    kanjidic_path = saved;
    forget_kanji_info();
}

TEST(KanjidicTest, DebiansFile) {
    ASSERT_TRUE(kuvtest::file_exists(kanjidic_path))
        << kanjidic_path << " is missing: install kanjidic";
    KanjiDic dic;
    std::string error;
    int err = 0;
    ASSERT_TRUE(dic.load(kanjidic_path, &error, &err)) << error;
    EXPECT_GE(dic.size(), 6000u);
    EXPECT_EQ(dic.skipped(), 0u);
    EXPECT_EQ(line_of(dic, "海"), "カイ　うみ　sea, ocean　9画　小2");
}

} // namespace
