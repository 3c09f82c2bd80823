/*
 * Feeds help file texts to help_file_parse and files to help_file_read, and checks the title,
 * topics and result code that come back. A text needs an identification line, a "%%" title line,
 * and then topics made of a "#" key line, a "%" label line and a body. Text before the
 * identification line, or between the title and the first key, is skipped. The later tests cover
 * lookup by key, files that may not be read, and where help files are looked for.
 */
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <gtest/gtest.h>

#include "common/base/help_file.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

namespace {

const std::string head = "Kuv7 helpfile\n%%Kuv7 のヘルプ\n";

HelpParse parse(const std::string &text, HelpFile &out) {
    return help_file_parse(text, out);
}

TEST(HelpFileTest, ReadsTitleAndTopicsInFileOrder) {
    HelpFile h;
    // The two "ignored" lines and "anything between" stand in the places where free text is
    // allowed: before the identification line, after the title, and between a key and its label.
    ASSERT_EQ(parse("ignored before\n" + head +
                        "anything between\n#ONE\nignored\n%First\nline 1\n"
                        "#TWO\n%Second\nline 2\n",
                    h),
              HelpParse::ok);
    EXPECT_EQ(h.title, "Kuv7 のヘルプ");
    ASSERT_EQ(h.topics.size(), 2u);
    EXPECT_EQ(h.topics[0].key, "ONE");
    EXPECT_EQ(h.topics[0].label, "First");
    EXPECT_EQ(h.topics[0].body, "line 1\n");
    EXPECT_EQ(h.topics[1].key, "TWO");
    EXPECT_EQ(h.topics[1].body, "line 2\n");
}

TEST(HelpFileTest, BlankLinesAreDroppedBeforeTheBodyAndKeptInsideIt) {
    HelpFile h;
    ASSERT_EQ(parse(head + "#K\n%L\n\n\n  indented\n\nlast\n\n#K2\n%L2\n"
                           "no line feed",
                    h),
              HelpParse::ok);
    // The two blank lines after the label are gone, but the one before "#K2" belongs to the body,
    // which runs up to the next key line.
    EXPECT_EQ(h.topics[0].body, "  indented\n\nlast\n\n");
    EXPECT_EQ(h.topics[1].body, "no line feed");
}

TEST(HelpFileTest, TheLastTopicMayEndWithAnEmptyBody) {
    HelpFile h;
    ASSERT_EQ(parse(head + "#K\n%L\n\n\n", h), HelpParse::ok);
    ASSERT_EQ(h.topics.size(), 1u);
    EXPECT_EQ(h.topics[0].body, "");
}

TEST(HelpFileTest, ALongLineIsReadInPiecesAndKeptWhole) {
    const std::string line(3000, 'x');
    HelpFile h;
    ASSERT_EQ(parse(head + "#K\n%L\n" + line + "\n", h), HelpParse::ok);
    EXPECT_EQ(h.topics[0].body, line + "\n");

    ASSERT_EQ(parse("Kuv7 helpfile\n%%" + line + "\n#K\n%L\nb\n", h),
              HelpParse::ok);
    // A piece holds 1023 bytes, so after the two of "%%" there are 1021 left for the title; the
    // rest of the line falls into the free text before the first key.
    EXPECT_EQ(h.title, std::string(1021, 'x')); // one piece, "%%" cut off
}

TEST(HelpFileTest, TheFirstTopicOfADuplicateKeyIsFound) {
    HelpFile h;
    ASSERT_EQ(parse(head + "#A\n%a\n1\n#K\n%first\n2\n#K\n%second\n3\n", h),
              HelpParse::ok);
    int row = -1;
    const HelpTopic *t = help_find_topic(h, "K", &row);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->label, "first");
    EXPECT_EQ(row, 1);
    // Set back so that the check below shows a failed lookup leaves the row as it was.
    row = -1;
    EXPECT_EQ(help_find_topic(h, "k", &row), nullptr); // exact match only
    EXPECT_EQ(row, -1);
}

TEST(HelpFileTest, MalformedFilesFailWithOrWithoutAMessage) {
    // The result is quiet where a line of the other kind stands in place of the first key or its
    // label, and broken in the remaining cases.
    struct Case {
        const char *what;
        std::string text;
        HelpParse result;
    } cases[] = {
        {"empty file", "", HelpParse::broken},
        {"identification with a trailing blank",
         "Kuv7 helpfile \n%%T\n#K\n%L\nb\n", HelpParse::broken},
        {"no title line", "Kuv7 helpfile\n#K\n%L\nb\n", HelpParse::broken},
        {"empty title", "Kuv7 helpfile\n%%\n#K\n%L\nb\n", HelpParse::broken},
        {"no topic at all", head + "text only\n", HelpParse::broken},
        {"a label where a key is expected", head + "%L\n#K\n%L\nb\n",
         HelpParse::quiet},
        {"a key where a label is expected", head + "#K\n#K2\n%L\nb\n",
         HelpParse::quiet},
        {"end of file before the label", head + "#K\n", HelpParse::broken},
        {"end of file before a later label", head + "#K\n%L\nb\n#K2\n",
         HelpParse::broken},
        {"the next key before any body line", head + "#K\n%L\n\n#K2\n%L2\nb\n",
         HelpParse::broken},
        {"a label line inside a body", head + "#K\n%L\nb\n%x\nc\n",
         HelpParse::broken},
    };
    for (const Case &c : cases) {
        HelpFile h;
        EXPECT_EQ(parse(c.text, h), c.result) << c.what;
        // Holds even where a complete topic came before the error, as in "end of file before a
        // later label": a failed parse hands out no partial list.
        EXPECT_TRUE(h.topics.empty()) << c.what;
    }
}

// Only a regular file of at most 16 MiB is read; anything else is a missing
// help file. Each read runs in a child: one that waits on a FIFO or reads
// /dev/zero for ever is ended by the alarm, and fails.
TEST(HelpFileTest, WhatIsNoRegularFileOfBoundedSizeIsMissing) {
    kuvtest::TempRoot root;
    HelpFile h;
    ASSERT_EQ(help_file_read(root / "absent.hlp", h), HelpParse::missing);
    for (kuvtest::OddFile kind : kuvtest::kOddFiles) {
        std::string path =
            root / kuvtest::case_name(kuvtest::odd_file_name(kind));
        kuvtest::make_odd_file(path, kind, head + "#K\n%L\nbody\n");
        // The child can report back only through its exit status, so both conditions are folded
        // into 0 or 1. _exit ends it without running the exit handlers inherited from the parent.
        EXPECT_EXIT(
            {
                alarm(10);
                HelpFile got;
                _exit(help_file_read(path, got) == HelpParse::missing &&
                              got.topics.empty()
                          ? 0
                          : 1);
            },
            testing::ExitedWithCode(0), "")
            << kuvtest::odd_file_name(kind);
    }
    // The same text that was given to the odd files loads from a regular one, so the results above
    // come from the kind of file and not from its content.
    kuvtest::write_file(root / "good.hlp", head + "#K\n%L\nbody\n");
    ASSERT_EQ(help_file_read(root / "good.hlp", h), HelpParse::ok);
    EXPECT_EQ(h.topics.at(0).body, "body\n");
}

TEST(HelpFileTest, HelpFilesLiveInTheLibraryTreesManDirectory) {
    kuvtest::TempRoot root;
    EXPECT_EQ(help_file_path("kuvbushu.hlp"),
              root.path() + KUV_LIBDIR + "/man/kuvbushu.hlp");
}

} // namespace
