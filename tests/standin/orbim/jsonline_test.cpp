// The stand-in's log lines: text as the UTF-8 it is, everything else escaped
// so that the line stays JSON.
#include <string>
#include <gtest/gtest.h>

#include "standin/orbim/jsonline.h"

namespace {

std::string logged(std::string_view value) {
    std::string line =
        kuv::standin::orbim::JsonLine("x").str("v", value).finish();
    size_t at = line.find("\"v\":");
    return line.substr(at + 4, line.size() - at - 4 - 2);
}

TEST(JsonLine, TextIsUtf8AndTheRestEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"かな", "\"かな\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\x01\x7f", "\"\\u000a\\u0001\\u007f\""},
        // EUC-JP かな: bytes, no UTF-8.
        {"\xa4\xab\xa4\xca", "\"\\u00a4\\u00ab\\u00a4\\u00ca\""},
        // A sequence cut short, an overlong, a surrogate, beyond U+10FFFF.
        {"\xe3\x81", "\"\\u00e3\\u0081\""},
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
        {"\xf0\x9f\x98\x80z", "\"\xf0\x9f\x98\x80z\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(logged(c.in), c.out) << c.in;
    }
}

} // namespace
