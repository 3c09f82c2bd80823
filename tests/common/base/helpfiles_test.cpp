// The installed help files: each loads, and every topic key that the
// programs' sources name has a topic in the file that program loads.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "common/base/help_file.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

namespace {

// KUV_STAGE_DIR, when set, goes in front of KUV_LIBDIR, so a staged tree can be tested before it
// is installed in place. The checks are EXPECT because gtest's ASSERT needs a function returning
// void; after a failed load the caller gets whatever the reader left.
HelpFile load_installed(const char *name) {
    const char *stage = getenv("KUV_STAGE_DIR");
    std::string path = std::string(stage != nullptr ? stage : "") + KUV_LIBDIR +
                       "/man/" + name;
    HelpFile h;
    EXPECT_EQ(help_file_read(path, h), HelpParse::ok) << path;
    EXPECT_TRUE(euc_to_utf8(kuvtest::read_file(path)).has_value())
        << name << " is not EUC-JP";
    return h;
}

// The keys written as string literals in the sources under dir.
std::set<std::string> keys_in_sources(const char *dir, const char *prefix) {
    std::set<std::string> keys;
    std::filesystem::path root = kuvtest::source_dir() + "/" + dir;
    // The directory iterator would throw on an absent directory. An empty set is enough here,
    // since the callers add their fixed keys.
    if (!std::filesystem::exists(root)) {
        return keys;
    }
    // The quotes are part of the match but outside group 1, so "ENVUTIL_KEY" in quotes yields the
    // bare key. A literal with a digit or a small letter in it does not match.
    const std::regex literal(std::string("\"(") + prefix + "_[A-Z_]+)\"");
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        auto ext = e.path().extension();
        if (ext != ".cpp" && ext != ".h") {
            continue;
        }
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        // The regex iterators point into this string, so it needs a name and must outlive the
        // loop.
        const std::string s = text.str();
        for (std::sregex_iterator m(s.begin(), s.end(), literal), end; m != end;
             ++m) {
            keys.insert((*m)[1]);
        }
    }
    return keys;
}

void expect_topics(const char *file, const std::set<std::string> &keys) {
    HelpFile h = load_installed(file);
    std::set<std::string> seen;
    for (const HelpTopic &t : h.topics) {
        // help_find_topic returns the first topic of a key, so a second one could not be reached.
        EXPECT_TRUE(seen.insert(t.key).second)
            << file << ": " << t.key << " twice";
        EXPECT_FALSE(t.label.empty()) << file << ": " << t.key;
        // More than 100 bytes are asked for, so a placeholder text fails.
        EXPECT_GT(t.body.size(), 100u) << file << ": " << t.key;
    }
    for (const std::string &k : keys) {
        EXPECT_EQ(seen.count(k), 1u) << file << " has no topic " << k;
    }
}

// Every key the programs use today; the sources may add more.
const std::set<std::string> page_keys = {
    "ENVUTIL_HENKAN", "ENVUTIL_NYURYOKU", "ENVUTIL_GAKUSYU", "ENVUTIL_KEY",
    "ENVUTIL_ROMAJI", "ENVUTIL_JISHO",    "ENVUTIL_KANKYO",
};
const std::set<std::string> dialog_keys = {
    "ENVUTIL_HOSEI",      "ENVUTIL_RAKURAKU", "ENVUTIL_KEY_CHANGE",
    "ENVUTIL_KEY_CUSTOM", "ENVUTIL_ROM_ADD",  "ENVUTIL_ROM_CHANGE",
    "ENVUTIL_ROM_CUSTOM", "ENVUTIL_DIC_ADD",  "ENVUTIL_DIC_CHANGE",
};
const std::set<std::string> system_keys = {"ENVUTIL_IMPORT", "ENVUTIL_EXPORT"};

TEST(HelpFiles, EachProgramsFileHasATopicForEveryKeyItUses) {
    std::set<std::string> envutil = keys_in_sources("envutil", "ENVUTIL");
    envutil.insert(page_keys.begin(), page_keys.end());
    envutil.insert(dialog_keys.begin(), dialog_keys.end());
    envutil.insert(system_keys.begin(), system_keys.end());
    expect_topics("kuvsysenv_client.hlp", envutil);
    // The import and export pages exist in system mode only.
    for (const std::string &k : system_keys) {
        // The same set is reused: the system program's file is checked with these two keys, the
        // other one without them.
        envutil.erase(k);
    }
    expect_topics("kuvenvutil.hlp", envutil);

    std::set<std::string> bushu = keys_in_sources("bushu", "BUSHU");
    bushu.insert({"BUSHU_LIST", "BUSHU_INPUT"});
    expect_topics("kuvbushu.hlp", bushu);
}

} // namespace
