// The command line, the bytes of the answer to orbim, and the worker that
// serves the requests.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "bushu/core/answer.h"
#include "bushu/core/args.h"
#include "bushu/core/worker.h"
#include "common/base/euc_utf8.h"

using namespace kuv;
using namespace kuv::bushu;

namespace {

// Table-driven and threaded checks of three separate parts. The argument rows run bushu_scan_args
// on a built argv and compare its result, and after Run the four global names it sets. The answer
// test compares EUC text with the 16-bit units made from it, down to their bytes in memory. The
// worker test posts overlapping work from one thread and uses counters shared with the jobs to see
// order, overlap and thread.
struct ArgsCase {
    std::vector<std::string> args;
    ArgsResult result;
    const char *kotod = nullptr, *dic = nullptr, *fzk = nullptr,
               *display = nullptr;
};

TEST(ArgsTest, CommandLines) {
    const char *dic = "bushu/bushu.dic", *fzk = "bushu/bushu.fzk";
    // The rows pin down precedence: -v before a dangling -D or an unknown -x still gives Version,
    // while -vx is not split into letters and is an error.
    const ArgsCase cases[] = {
        {{}, ArgsResult::Run, nullptr, dic, fzk, nullptr},
        {{"-D", "host", "-b", "b.dic", "-f", "f.fzk", "--display", ":3"},
         ArgsResult::Run,
         "host",
         "b.dic",
         "f.fzk",
         ":3"},
        {{"stray", "-D", "unix", "more"},
         ArgsResult::Run,
         "unix",
         dic,
         fzk,
         nullptr},
        {{"-D"}, ArgsResult::OptionError},
        {{"-D", "-b", "x"}, ArgsResult::OptionError},
        {{"-D", "h", "--display"}, ArgsResult::OptionError},
        {{"-v", "-D"}, ArgsResult::Version},
        {{"-D", "h", "-v", "-x"}, ArgsResult::Version},
        {{"-vx"}, ArgsResult::OptionError},
        {{"--version"}, ArgsResult::OptionError},
        {{"-"}, ArgsResult::OptionError},
    };
    for (const ArgsCase &c : cases) {
        std::vector<std::string> words = {"kuvbushu"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // The pointers go into the strings of words, so words must be full before this loop; a
        // later insert could reallocate and leave argv dangling.
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        // The names are globals that outlive a row, so each row starts from the same defaults and
        // cannot pass on the values of the one before.
        kotod_name = display_name = nullptr;
        bushu_dic_name = dic;
        bushu_fzk_name = fzk;
        std::string line;
        for (const std::string &a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(bushu_scan_args(static_cast<int>(argv.size()), argv.data()),
                  c.result)
            << line;
        if (c.result != ArgsResult::Run) {
            continue;
        }
        // Null equals only null here; strcmp runs only when both pointers are set.
        auto same = [](const char *a, const char *b) {
            return a == b || (a && b && strcmp(a, b) == 0);
        };
        EXPECT_TRUE(same(kotod_name, c.kotod)) << line;
        EXPECT_TRUE(same(bushu_dic_name, c.dic)) << line;
        EXPECT_TRUE(same(bushu_fzk_name, c.fzk)) << line;
        EXPECT_TRUE(same(display_name, c.display)) << line;
    }
}

TEST(AnswerTest, EveryCharacterIsOneUnitInOurByteOrder) {
    // Two kanji of two bytes and two ASCII characters make four units: 河 is B2 CF and becomes
    // 0xB2CF, while A keeps its own value in a full unit.
    std::string euc = *utf8_to_euc("河A油1");
    std::vector<kuv_wchar> units = answer_units(euc.c_str());
    EXPECT_EQ(units, (std::vector<kuv_wchar>{0xB2CF, 'A', 0xCCFD, '1'}));
    // Two bytes each, as the machine stores them, and nothing after.
    const auto *bytes = reinterpret_cast<const unsigned char *>(units.data());
    kuv_wchar first;
    memcpy(&first, bytes, 2);
    EXPECT_EQ(first, 0xB2CF);
    EXPECT_TRUE(answer_units(nullptr).empty());
    EXPECT_TRUE(answer_units("").empty());
}

// Jobs posted at once run one after another, in order, off the posting
// thread, and their replies come back in the same order.
TEST(WorkerTest, OneJobAtATimeInOrder) {
    std::mutex m;
    std::vector<int> replies;
    std::atomic<int> running{0}, most{0};
    const auto poster = std::this_thread::get_id();
    std::atomic<bool> off_thread{true};
    // This callback runs each reply at once, on whichever thread the worker calls it from, hence
    // the lock around replies.
    RequestWorker worker([&](RequestWorker::Reply r) { r(); });
    for (int i = 0; i < 5; ++i) {
        worker.post([&, i]() -> RequestWorker::Reply {
            // A job alone raises running to 1; one that overlapped another's sleep would raise it
            // to 2 and show up in most.
            most = std::max(most.load(), ++running);
            off_thread = off_thread && std::this_thread::get_id() != poster;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
            return [&, i] {
                std::lock_guard<std::mutex> lock(m);
                replies.push_back(i);
            };
        });
    }
    // The checks below read replies without the lock, so all five jobs and their replies must be
    // finished first.
    worker.wait_idle();
    EXPECT_EQ(replies, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(off_thread);
}

} // namespace
