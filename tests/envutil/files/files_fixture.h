#pragma once

#include <string>
#include <string_view>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "tests/support/kuvtest.h"

// A record with fresh models and, under a relocated root, the directory
// buffers of a user "taro".
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kuv::env::set_default_dirs();
        kuv::env::set_user_dirs("taro", root / "home/taro");
    }

    std::string_view h(int s) { return kuv::env::slot_text(r.henkan->slot[s]); }
    std::string_view n(int s) {
        return kuv::env::slot_text(r.nyuryoku->slot[s]);
    }
    std::string_view g(int s) {
        return kuv::env::slot_text(r.gakusyu->slot[s]);
    }

    kuvtest::TempRoot root;
    kuv::env::EnvUtilRecord r;
};

// UTF-8 source text as the EUC-JP bytes of a file.
inline std::string euc(std::string_view utf8) {
    return kuv::utf8_to_euc(utf8).value();
}
