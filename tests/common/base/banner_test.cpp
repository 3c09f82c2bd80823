/*
 * Compares the exact bytes that kuv_version_print and kuv_printf send to standard output, captured
 * by gtest around each call. The banner tests work out the centring blanks and look for the
 * finished lines. The printf tests check that text given in EUC-JP comes out in the encoding the
 * code argument selects, and that the returned count is the bytes written after conversion.
 */
#include <algorithm>
#include <string>
#include <gtest/gtest.h>

#include "common/base/banner.h"
#include "common/base/kuv_code.h"

using namespace kuv;

namespace {

std::string pad(int n) {
    return std::string(n, ' ');
}

TEST(Banner, CentredLines) {
    testing::internal::CaptureStdout();
    kuv_version_print(1, "/usr/local/bin/x", 1, 1);
    std::string out = testing::internal::GetCapturedStdout();
    // Blanks are (60 - length) / 2, rounded down: "x(Kuv7)" has 7 bytes and gets 26, the version
    // line has 22 and gets 19, an empty line gets 30.
    std::string head = pad(30) + "\n" + pad(26) + "x(Kuv7)\n" + pad(19) +
                       "Version 1.01 2003/12/1\n" + pad(30) + "\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    // The maker's two lines, then the closing blank line.
    std::string rest = out.substr(head.size());
    ASSERT_EQ(std::count(rest.begin(), rest.end(), '\n'), 3);
    EXPECT_EQ(rest.substr(rest.size() - 31), pad(30) + "\n");
}

TEST(Banner, NameWithoutPathAndLongNames) {
    testing::internal::CaptureStdout();
    kuv_version_print(1, nullptr, 2, 5);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n" + pad(27) + "(Kuv7)\n"), std::string::npos);
    EXPECT_NE(out.find("Version 2.05 2003/12/1"), std::string::npos);

    for (int len : {51, 52, 53, 60}) { // "(Kuv7)" makes 57-66 bytes
        std::string name(len, 'n');
        testing::internal::CaptureStdout();
        kuv_version_print(1, name.c_str(), 1, 1);
        out = testing::internal::GetCapturedStdout();
        int line = len + 6;
        // From 58 bytes on one blank stays: a 60-byte name makes a 66-byte line, for which the
        // formula would go negative.
        int blanks = line >= 58 ? 1 : (60 - line) / 2;
        EXPECT_NE(out.find("\n" + pad(blanks) + name + "(Kuv7)\n"),
                  std::string::npos)
            << len;
    }
}

TEST(Printf, OutputCodes) {
    // Code 2 writes JIS, whose shift state outlives a call, so its expected escapes hold only from
    // a fresh state.
    kuv_code_reset_state();
    const std::string kan = "\xb4\xc1"; // 漢
    struct Case {
        int code;
        std::string want;
    } cases[] = {
        {1, kan + "a\n"},
        {0, kan + "a\n"},
        {2, "\x1b$B4A\x1b(Ja\n"},
        {3, "\x8a\xbf"
            "a\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        int n = kuv_printf(c.code, "%sa\n", kan.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.want) << c.code;
        EXPECT_EQ(n, static_cast<int>(c.want.size()));
    }
}

TEST(Printf, CutsAt1023Bytes) {
    std::string big(2000, 'z');
    testing::internal::CaptureStdout();
    int n = kuv_printf(1, "%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out, std::string(1023, 'z'));
}

} // namespace
