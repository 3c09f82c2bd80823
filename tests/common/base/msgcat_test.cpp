/*
 * Runs the message catalogue over small files written under a temporary root. msg_open parses a
 * file into numbered entries, and msg_get looks a number up and gives its text. A lookup that
 * misses gives the caller's default or, when that is null or empty, a text naming the number. The
 * entries stay in file order, so lookups depend on the file being ascending.
 */
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/kuv_root.h"
#include "common/base/msgcat.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

namespace {

MsgCataloguePtr open_text(const kuvtest::TempRoot &root,
                          const std::string &text) {
    std::string path = root / "test.msg";
    kuvtest::write_file(path, text);
    return MsgCataloguePtr(msg_open(path.c_str()));
}

std::string fallback(int n) {
    return "mes_id = " + std::to_string(n) + ": Message not found.\n";
}

TEST(MsgCatalogue, LineRules) {
    kuvtest::TempRoot root;
    // Message 5 ends in a backslash right before the line end, which puts a newline into the text.
    // Message 7 shows that the rest of the first field is skipped along with the blanks and tabs
    // after it. In message 8 the \0 ends the text at once, and in message 9 the unknown \q leaves
    // just the q.
    auto cat = open_text(root, "1 abc\n"
                               "# 2 comment\n"
                               "3\tx\\ty\n"
                               "4\n"
                               "5 a\\\\b\\\n"
                               "6 \n"
                               "7abc  \t seven\n"
                               "8 \\0cut\n"
                               "9 \\b\\f\\n\\r\\v\\q\n"
                               "10 last without newline");
    ASSERT_NE(cat, nullptr);
    ASSERT_NE(cat->entries, nullptr);
    // Ten lines give eight messages: the comment is skipped, and "4" has no blank after its
    // number. "6 " does have one and counts as a message with an empty text.
    EXPECT_EQ(cat->count, 8);
    struct Case {
        int number;
        std::string text;
    } cases[] = {
        {1, "abc"},         {3, "x\ty"},
        {5, "a\\b\n"},      {6, ""},
        {7, "seven"},       {8, ""},
        {9, "\b\f\n\r\vq"}, {10, "last without newline"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(msg_get(cat.get(), c.number, nullptr), c.text) << c.number;
    }
    for (int missing : {2, 4}) {
        EXPECT_EQ(msg_get(cat.get(), missing, nullptr), fallback(missing));
    }
}

TEST(MsgCatalogue, FirstFieldNumbers) {
    kuvtest::TempRoot root;
    // Field "x" and a leading blank both give message 0; the file is in
    // ascending order as -3 < 0 = 0 < 12.
    auto cat =
        open_text(root, "-3 minus\n x leading blank\n0 zero\n12x twelve\n");
    EXPECT_EQ(cat->count, 4);
    EXPECT_STREQ(msg_get(cat.get(), -3, nullptr), "minus");
    // Two entries carry the number 0 and a search may land on either, so both texts are accepted.
    std::string zero = msg_get(cat.get(), 0, nullptr);
    EXPECT_TRUE(zero == "x leading blank" || zero == "zero") << zero;
    EXPECT_STREQ(msg_get(cat.get(), 12, nullptr), "twelve");
}

TEST(MsgCatalogue, TrailingBlanksWithoutNewlineGiveNoMessage) {
    kuvtest::TempRoot root;
    // Here the blank after 6 is followed by the end of the file, so no message arises, unlike "6 "
    // with a newline in LineRules.
    auto cat = open_text(root, "5 five\n6 ");
    EXPECT_EQ(cat->count, 1);
    EXPECT_EQ(msg_get(cat.get(), 6, nullptr), fallback(6));
}

TEST(MsgCatalogue, LongLinesAreReadInPiecesOf1023Bytes) {
    kuvtest::TempRoot root;
    // The first piece holds "9 " and 1021 bytes of text; the second piece
    // is a line of its own.
    std::string text(1021, 'a');
    // The 2 + 1021 = 1023 bytes of message 9 fill one piece, so "10 tail" begins the next without
    // a newline between them. Message 11 keeps 1023 - 3 = 1020 of its 1100 letters. The other 80
    // form a piece with no blank in it, which gives no message.
    auto cat = open_text(root, "9 " + text + "10 tail\n11 " +
                                   std::string(1100, 'b') + "\n");
    EXPECT_EQ(msg_get(cat.get(), 9, nullptr), text);
    EXPECT_STREQ(msg_get(cat.get(), 10, nullptr), "tail");
    EXPECT_EQ(msg_get(cat.get(), 11, nullptr), std::string(1020, 'b'));
    EXPECT_EQ(cat->count, 3);
}

TEST(MsgCatalogue, OutOfOrderNumbersMakeLookupsMiss) {
    kuvtest::TempRoot root;
    // A search that halves the range meets 3 first, turns left for 2 and finds only 1, although 2
    // is in the file.
    auto cat = open_text(root, "1 a\n3 c\n2 b\n");
    EXPECT_STREQ(msg_get(cat.get(), 1, nullptr), "a");
    EXPECT_EQ(msg_get(cat.get(), 2, nullptr), fallback(2));
}

TEST(MsgCatalogue, DefaultsAndFallback) {
    EXPECT_EQ(msg_get(nullptr, 12, nullptr), fallback(12));
    EXPECT_EQ(msg_get(nullptr, 12, ""), fallback(12));
    EXPECT_STREQ(msg_get(nullptr, 12, "abc"), "abc");
    EXPECT_EQ(msg_get(nullptr, -7, nullptr), fallback(-7));
}

// Only a regular file of at most 16 MiB is read. Each open runs in a child:
// one that waits on a FIFO or reads /dev/zero for ever is ended by the
// alarm, and fails.
TEST(MsgCatalogue, UnreadableFilesGiveACatalogueWithoutEntries) {
    kuvtest::TempRoot root;
    std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", root / "missing.msg"}};
    for (kuvtest::OddFile kind : kuvtest::kOddFiles) {
        std::string path =
            root / kuvtest::case_name(kuvtest::odd_file_name(kind));
        kuvtest::make_odd_file(path, kind, "1 one\n");
        cases.emplace_back(kuvtest::odd_file_name(kind), path);
    }
    for (const auto &[what, path] : cases) {
        // The child reports through its exit status. 0 takes a catalogue that is not null, has
        // null entries and a count of 0, and hands back the default on lookup.
        EXPECT_EXIT(
            {
                alarm(10);
                MsgCataloguePtr cat(msg_open(path.c_str()));
                _exit(cat && cat->entries == nullptr && cat->count == 0 &&
                              strcmp(msg_get(cat.get(), 1, "d"), "d") == 0
                          ? 0
                          : 1);
            },
            testing::ExitedWithCode(0), "")
            << what;
    }
    msg_close(nullptr);
}

TEST(MsgCatalogue, EmptyFileHasEntriesButNoMessages) {
    kuvtest::TempRoot root;
    auto cat = open_text(root, "# only a comment\n");
    // Entries that are not null with a count of 0 mark a file that was read but held no message;
    // after a failed read entries is null.
    EXPECT_NE(cat->entries, nullptr);
    EXPECT_EQ(cat->count, 0);
    EXPECT_EQ(msg_get(cat.get(), 0, nullptr), fallback(0));
}

TEST(MsgCatalogue, RelativeNamesAreLookedUpInTheLibraryTree) {
    kuvtest::TempRoot root;
    // The temporary root relocates the library tree, so the bare name is found in the msg
    // directory there.
    kuvtest::write_file(kuv_lib_tree() + "/msg/x.msg", "1 relocated\n");
    MsgCataloguePtr cat(msg_open("x.msg"));
    EXPECT_STREQ(msg_get(cat.get(), 1, nullptr), "relocated");
}

TEST(MsgCatalogue, ManyMessagesAllFound) {
    kuvtest::TempRoot root;
    std::string text;
    // Only even numbers exist, so an odd one falls between two entries, or, for 1999, behind the
    // last.
    for (int i = 0; i < 2000; i += 2) {
        text += std::to_string(i) + " m" + std::to_string(i) + "\n";
    }
    auto cat = open_text(root, text);
    for (int i = 0; i < 2000; ++i) {
        std::string want = i % 2 == 0 ? "m" + std::to_string(i) : fallback(i);
        ASSERT_EQ(msg_get(cat.get(), i, nullptr), want);
    }
}

} // namespace
