/*
 * Checks the message files of the installed tree rather than files written by a test. Each must
 * convert from EUC-JP, be in ascending order and hold a text that is not empty for every number
 * asked of it.
 */
#include <stdlib.h>

#include <iterator>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/base/msgcat.h"
#include "envutil/core/messages.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

namespace {

std::string installed(const char *name) {
    // A staged install lies under this prefix; without the variable the path is the built-in one.
    const char *stage = getenv("KUV_STAGE_DIR");
    return std::string(stage != nullptr ? stage : "") + KUV_LIBDIR + "/msg/" +
           name;
}

void check_file(const char *name, const std::vector<int> &numbers) {
    std::string path = installed(name);
    ASSERT_TRUE(kuvtest::file_exists(path)) << path;
    EXPECT_TRUE(euc_to_utf8(kuvtest::read_file(path)).has_value())
        << name << " is not EUC-JP";
    MsgCataloguePtr cat(msg_open(path.c_str()));
    ASSERT_NE(cat->entries, nullptr);
    // Lookups need this order. The comparison is strict, so a number given twice fails as well.
    for (int i = 1; i < cat->count; ++i) {
        EXPECT_LT(cat->entries[i - 1].number, cat->entries[i].number)
            << name << ": not ascending at " << cat->entries[i].number;
    }
    // A missing number is recognised by this pointer coming back, not by its content. It must not
    // be empty, or msg_get would give its fallback text, which would pass for a message.
    const char *absent = "\x01";
    for (int n : numbers) {
        const char *text = msg_get(cat.get(), n, absent);
        EXPECT_NE(text, absent) << name << " lacks message " << n;
        EXPECT_NE(*text, '\0') << name << ": message " << n << " is empty";
    }
}

TEST(MessageFiles, EnvUtilHasEveryNumberItUses) {
    check_file("kuvenvutil.msg", {std::begin(kuv::env::kEnvUtilMessages),
                                  std::end(kuv::env::kEnvUtilMessages)});
}

TEST(MessageFiles, ClientHasItsOwnCodesAndTheServerErrors) {
    std::vector<int> numbers;
    for (int i = 1; i <= 80; ++i) {
        numbers.push_back(i);
    }
    check_file("libkuv.msg", numbers);
}

} // namespace
