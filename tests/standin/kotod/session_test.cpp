// The stand-in server's request reader and protocol state, in process.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "common/base/euc_utf8.h"
#include "standin/kotod/request.h"
#include "standin/kotod/session.h"
#include "tests/support/kuvtest.h"

using namespace kuv;

namespace {

using namespace std::string_literals;
using kuv::standin::kotod::ReadStatus;

// Puts the highest byte first: 0x4F01 becomes 00 00 4F 01. An argument of -1 converts to
// 0xFFFFFFFF and gives four FF bytes.
std::string u32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
            static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string wstr_euc(const std::string &utf8) {
    std::string out;
    for (kuv_wchar u : kuv::standin::kotod::to_units(*utf8_to_euc(utf8))) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out + "\0\0"s;
}

const std::string kHello = u32(1) + u32(0x4F01) + "unix\0me\0"s;

// Eight requests back to back, with codes 1, 5, 0x61 twice, 0x29, 0x21, 0x74 and 0x13. Tests below
// count on this number and order, so adding a request here means changing their counts and
// offsets.
std::string setup_requests() {
    return kHello + u32(5) + "Bushu\0"s + u32(0x61) + u32(1) +
           "bushu/bushu.fzk\0"s + u32(0x61) + u32(1) + "bushu/bushu.dic\0"s +
           u32(0x29) + u32(1) + u32(0) + u32(0x21) + u32(1) + u32(1) + u32(-1) +
           u32(1) + u32(1) + u32(1) + "\0\0"s + u32(0) + u32(0x74) +
           wstr_euc("単漢字") + u32(0x13) + u32(1) + wstr_euc("水08") +
           u32(-1) + "\0\0"s + u32(1) + u32(-1);
}

std::string data_dir() {
    return kuvtest::binary_dir() + "/standin/kotod/dic";
}

TEST(KotodRequest, EveryCutOfAStreamWaitsForTheRest) {
    const std::string stream = setup_requests();
    size_t start = 0;
    int complete = 0;
    while (start < stream.size()) {
        std::string_view rest = std::string_view(stream).substr(start);
        kuv::standin::kotod::Request r;
        kuv::standin::kotod::ReadResult whole =
            kuv::standin::kotod::read_request(rest, &r);
        ASSERT_EQ(whole.status, ReadStatus::Complete) << "at " << start;
        for (size_t cut = 0; cut < whole.consumed; ++cut) {
            EXPECT_EQ(kuv::standin::kotod::read_request(rest.substr(0, cut), &r)
                          .status,
                      ReadStatus::NeedMore)
                << start << "+" << cut;
        }
        start += whole.consumed;
        ++complete;
    }
    EXPECT_EQ(complete, 8);
}

TEST(KotodRequest, UnknownAndOverlongRequests) {
    kuv::standin::kotod::Request r;
    auto res = kuv::standin::kotod::read_request(u32(0x55) + "junk"s, &r);
    EXPECT_EQ(res.status, ReadStatus::Unknown);
    EXPECT_EQ(r.code, 0x55u);
    // A byte string that never ends within the limit.
    std::string endless =
        u32(5) + std::string(kuv::standin::kotod::kMaxString + 10, 'a');
    EXPECT_EQ(kuv::standin::kotod::read_request(endless, &r).status,
              ReadStatus::TooLong);
    std::string wide =
        u32(0x74) + std::string(2 * kuv::standin::kotod::kMaxString + 10, 'a');
    EXPECT_EQ(kuv::standin::kotod::read_request(wide, &r).status,
              ReadStatus::TooLong);
    std::string exact =
        u32(5) + std::string(kuv::standin::kotod::kMaxString, 'a') + "\0"s;
    EXPECT_EQ(kuv::standin::kotod::read_request(exact, &r).status,
              ReadStatus::Complete);
}

TEST(KotodSession, ByteByByteAnswersLikeAllAtOnce) {
    const std::string stream = setup_requests();
    kuv::standin::kotod::ServerState s1(data_dir()), s2(data_dir());
    kuv::standin::kotod::Session whole(&s1, "a", false), bytes(&s2, "b", false);
    std::string all = whole.feed(stream);
    std::string pieces;
    for (char c : stream) {
        pieces += bytes.feed(std::string_view(&c, 1));
    }
    EXPECT_EQ(pieces, all);
    // hello, env, two files, fuzokugo, dic, part of speech: 7 words; then a
    // conversion with entries.
    ASSERT_GT(all.size(), 7 * 4 + 8u);
    EXPECT_EQ(all.substr(0, 4), u32(0));
    EXPECT_EQ(all.substr(24, 4), u32(108)); // 単漢字
    EXPECT_NE(all.substr(28, 4), u32(0));   // some kanji of 8 strokes
}

TEST(KotodSession, BrokenRequestEndsTheConnection) {
    kuv::standin::kotod::ServerState state(data_dir());
    kuv::standin::kotod::Session s(&state, "a", false);
    s.feed(kHello);
    EXPECT_FALSE(s.closing());
    EXPECT_EQ(
        s.feed(u32(7) + std::string(kuv::standin::kotod::kMaxString + 1, 'x')),
        "");
    EXPECT_TRUE(s.closing());
}

// Every start of the radical tool opens "Bushu" again and adds the same
// dictionary to it; the environment is shared by name.
TEST(KotodSession, ADictionaryAddedAgainKeepsItsNumberAndItsAnswers) {
    kuv::standin::kotod::ServerState state(data_dir());
    const std::string first =
        kuv::standin::kotod::Session(&state, "a", false).feed(setup_requests());
    for (int start = 2; start <= 4; ++start) {
        EXPECT_EQ(kuv::standin::kotod::Session(&state, "b", false)
                      .feed(setup_requests()),
                  first)
            << "start " << start;
    }
}

// The reply to a connect request for name: the id, or -1 and the error.
std::string connect_reply(kuv::standin::kotod::Session &s,
                          const std::string &name) {
    return s.feed(u32(5) + name + "\0"s);
}

// A client that keeps asking for new environment names is refused once it
// holds its share, and all clients together once the table is full; names
// that exist still open for everybody, and nothing refused is made.
TEST(KotodSession, EnvironmentsAreBoundedPerClientAndInAll) {
    using kuv::standin::kotod::ServerState;
    using kuv::standin::kotod::Session;
    const std::string refused =
        u32(-1) + u32(kuv::standin::kotod::kErrTooManyEnvs);
    ServerState state(data_dir());
    Session greedy(&state, "greedy", false);
    greedy.feed(kHello);
    const std::string bushu = connect_reply(greedy, "Bushu");
    ASSERT_EQ(bushu, u32(1));
    for (size_t i = 1; i < Session::kMaxEnvironmentsPerClient; ++i) {
        ASSERT_EQ(connect_reply(greedy, "g" + std::to_string(i)),
                  u32(static_cast<uint32_t>(i + 1)));
    }
    EXPECT_EQ(connect_reply(greedy, "one more"), refused);
    EXPECT_EQ(connect_reply(greedy, "Bushu"), bushu);
    EXPECT_EQ(greedy.feed(u32(7) + "one more\0"s), u32(0));

    // Other clients fill the rest of the table, each within its share.
    std::vector<std::unique_ptr<Session>> others;
    size_t made = Session::kMaxEnvironmentsPerClient;
    while (made < ServerState::kMaxEnvironments) {
        others.push_back(std::make_unique<Session>(&state, "other", false));
        others.back()->feed(kHello);
        for (size_t i = 0; i < Session::kMaxEnvironmentsPerClient &&
                           made < ServerState::kMaxEnvironments;
             ++i, ++made) {
            ASSERT_EQ(connect_reply(*others.back(), "o" + std::to_string(made)),
                      u32(static_cast<uint32_t>(made + 1)));
        }
    }
    Session late(&state, "late", false);
    late.feed(kHello);
    EXPECT_EQ(connect_reply(late, "new name"), refused);
    EXPECT_EQ(connect_reply(late, "Bushu"), bushu);
    EXPECT_EQ(connect_reply(late, "g1"), u32(2));
}

TEST(KotodSession, EverySpellingOfAFileIsOneFile) {
    kuvtest::TempRoot dir(false);
    const std::string real = data_dir() + "/bushu/bushu.dic";
    kuvtest::write_file(dir / "bushu/keep", "");
    ASSERT_EQ(symlink(real.c_str(), (dir / "bushu/bushu.dic").c_str()), 0);
    ASSERT_EQ(symlink("bushu/bushu.dic", (dir / "alias.dic").c_str()), 0);
    kuv::standin::kotod::ServerState state(dir.path());
    int32_t error = 0;
    const int32_t id = state.read_file("bushu/bushu.dic", &error);
    ASSERT_GE(id, 0) << error;
    for (const char *name :
         {"./bushu/bushu.dic", "bushu//bushu.dic", "bushu/./bushu.dic",
          "./././bushu/./bushu.dic", "alias.dic"}) {
        EXPECT_EQ(state.read_file(name, &error), id) << name;
    }
    EXPECT_EQ(state.read_file("bushu/none.dic", &error), -1);
    EXPECT_EQ(error, kuv::standin::kotod::kErrNoFile);
}

TEST(KotodSession, FeedStopsAtItsBudgetAndGoesOnLater) {
    std::string stream = setup_requests();
    for (int i = 0; i < 5; ++i) {
        stream += u32(0x13) + u32(1) + wstr_euc("s08") + u32(-1) + "\0\0"s +
                  u32(1) + u32(-1);
    }
    kuv::standin::kotod::ServerState s1(data_dir()), s2(data_dir());
    const std::string whole =
        kuv::standin::kotod::Session(&s1, "a", false).feed(stream);
    kuv::standin::kotod::Session held(&s2, "b", false);
    // One reply at least, then only as much as each budget allows.
    std::string got = held.feed(stream, 1);
    EXPECT_EQ(got, whole.substr(0, 4));
    EXPECT_TRUE(held.backlogged());
    for (int i = 0; i < 100 && held.backlogged(); ++i) {
        got += held.feed({}, 1000);
    }
    EXPECT_FALSE(held.backlogged());
    EXPECT_EQ(got, whole);
}

} // namespace
