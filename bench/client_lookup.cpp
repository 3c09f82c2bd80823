// One lookup as the radical tool makes it for a radical name and stroke count
// 0 (the name reading, then the radical code with 01 to 34), against the
// stand-in server on a Unix socket, beside the floor: a bare ping-pong of the
// same request and reply sizes over the same kind of socket. Long candidate
// lists: the two largest answers a lookup gets, from the stand-in and from a
// peer replaying its bytes, against a plain exchange of the same bytes and
// beside the stand-in's own work for them. Also many clients converting at
// once.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>

#include "bench/kotod_bench.h"

#include "client/kuvclient.h"
#include "client/wire.h"

namespace {

using namespace kotod_bench;

StandinThread *standin;

struct Lookup {
    kt_server *server = nullptr;
    kt_env *env = nullptr;
    int hinsi = -1;
    std::vector<WStr> readings;        // the 35 readings, in order
    std::vector<std::string> requests; // their request bytes
    std::vector<size_t> reply_sizes;   // and the reply sizes
    std::string s08;                   // request for all 8-stroke kanji
};

Lookup &lookup() {
    static Lookup l = [] {
        Lookup made;
        made.server =
            kt_open_lang_with_display(nullptr, "ja_JP", "255.255.255.255", 0);
        made.env = kt_connect_lang(made.server, "Bushu", "ja_JP");
        int fzk = kt_file_read(made.env, "bushu/bushu.fzk");
        int dic = kt_file_read(made.env, "bushu/bushu.dic");
        kt_fuzokugo_set(made.env, fzk);
        kt_dic_add(made.env, dic, -1, 0, 1, 1, 1, nullptr, nullptr);
        made.hinsi = kt_hinsi_number(made.server, wide("単漢字").c_str());
        if (made.hinsi < 0) {
            fprintf(stderr, "client_lookup: set-up failed: %s\n", kuv_perror());
            exit(1);
        }
        made.readings.push_back(wide("nさんずい"));
        for (int i = 1; i <= 34; ++i) {
            char count[8];
            snprintf(count, sizeof count, "%02d", i);
            made.readings.push_back(wide(std::string("水") + count));
        }
        made.s08 = conversion_request(made.env->env_id, wide("s08"));
        for (const WStr &r : made.readings) {
            made.requests.push_back(conversion_request(1, r));
        }
        made.reply_sizes = reply_sizes(made.requests);
        return made;
    }();
    return l;
}

void BM_FullLookup(benchmark::State &state) {
    Lookup &l = lookup();
    kt_result_buf buf;
    size_t kanji = 0;
    for (auto _ : state) {
        kanji = 0;
        for (const WStr &r : l.readings) {
            int n = kt_kanzen_sho(l.env, r.c_str(), -1, nullptr, 1, -1, &buf);
            for (int i = 0; i < n; ++i) {
                kanji += buf.clauses()[i].r8 == l.hinsi;
            }
        }
        benchmark::DoNotOptimize(kanji);
    }
    state.counters["kanji"] = static_cast<double>(kanji);
}

// The same 35 exchanges with a peer that does nothing but answer with the
// right number of bytes.
void BM_PingPongFloor(benchmark::State &state) {
    Lookup &l = lookup();
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    std::thread echo([&] {
        std::vector<char> buf(1 << 20);
        std::vector<std::string> replies;
        for (size_t s : l.reply_sizes) {
            replies.emplace_back(s, 'r');
        }
        for (;;) {
            for (size_t i = 0; i < l.requests.size(); ++i) {
                size_t got = 0;
                while (got < l.requests[i].size()) {
                    ssize_t r = read(sv[1], buf.data(), 1024);
                    if (r <= 0) {
                        return;
                    }
                    got += static_cast<size_t>(r);
                }
                write_all(sv[1], replies[i]);
            }
        }
    });
    std::vector<char> in(1 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < l.requests.size(); ++i) {
            write_all(sv[0], l.requests[i]);
            read_exact(sv[0], in.data(), l.reply_sizes[i]);
        }
    }
    close(sv[0]);
    echo.join();
    close(sv[1]);
}

// All kanji of 11 and of 12 strokes (what an empty name with those counts
// asks for): 2 151 entries in 133 KB, the longest lists the dictionary has.
struct LongLists {
    std::vector<WStr> readings;
    std::vector<std::string> requests; // as the client sends them
    std::vector<std::string> replies;  // the stand-in's answers, as they are
};

LongLists &long_lists() {
    static LongLists lists = [] {
        LongLists l;
        for (const char *r : {"s11", "s12"}) {
            l.readings.push_back(wide(r));
            l.requests.push_back(conversion_request(1, l.readings.back()));
        }
        l.replies = replies(l.requests);
        return l;
    }();
    return lists;
}

// A peer on a socket pair that answers the requests with the recorded
// replies, in turn, until its end is closed.
class ReplayPeer {
public:
    explicit ReplayPeer(const LongLists &l) : lists_(l) {
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReplayPeer() {
        shutdown(sv_[0], SHUT_RDWR);
        thread_.join();
        close(sv_[0]);
        close(sv_[1]);
    }
    // Our end.
    int fd() const { return sv_[0]; }

private:
    void serve() {
        std::vector<char> buf(1 << 16);
        for (;;) {
            for (size_t i = 0; i < lists_.requests.size(); ++i) {
                if (!read_or_end(sv_[1], buf.data(),
                                 lists_.requests[i].size())) {
                    return;
                }
                write_all(sv_[1], lists_.replies[i]);
            }
        }
    }

    const LongLists &lists_;
    int sv_[2] = {-1, -1};
    std::thread thread_;
};

size_t convert_all(kt_env *env, const std::vector<WStr> &readings, int hinsi,
                   kt_result_buf *buf) {
    size_t kanji = 0;
    for (const WStr &r : readings) {
        int n = kt_kanzen_sho(env, r.c_str(), -1, nullptr, 1, -1, buf);
        for (int i = 0; i < n; ++i) {
            kanji += buf->clauses()[i].r8 == hinsi;
        }
    }
    return kanji;
}

// The client against the stand-in in this process.
void BM_LongListsStandin(benchmark::State &state) {
    Lookup &l = lookup();
    LongLists &ll = long_lists();
    kt_result_buf buf;
    size_t kanji = 0;
    for (auto _ : state) {
        kanji = convert_all(l.env, ll.readings, l.hinsi, &buf);
    }
    state.counters["kanji"] = static_cast<double>(kanji);
}

// What the stand-in does for the same requests besides the socket: read
// them and build its answers, as its session does on its thread.
void BM_LongListsStandinWork(benchmark::State &state) {
    LongLists &ll = long_lists();
    kuv::standin::kotod::ServerState server(KOTOD_STANDIN_DATA);
    kuv::standin::kotod::Session s(&server, "work", false);
    s.feed(kSetup);
    for (auto _ : state) {
        for (const std::string &r : ll.requests) {
            benchmark::DoNotOptimize(s.feed(r));
        }
    }
}

// The client against a peer that only replays the stand-in's bytes.
void BM_LongListsReplayed(benchmark::State &state) {
    Lookup &l = lookup();
    LongLists &ll = long_lists();
    ReplayPeer peer(ll);
    kt_server *server = kuv::client::adopt_socket(dup(peer.fd()));
    kt_env env;
    env.env_id = 1;
    env.server = server;
    kt_result_buf buf;
    size_t kanji = 0;
    for (auto _ : state) {
        kanji = convert_all(&env, ll.readings, l.hinsi, &buf);
    }
    state.counters["kanji"] = static_cast<double>(kanji);
    delete server; // closes its copy of our end
}

// The requests written and their replies read as plain bytes.
void exchange(int fd, const LongLists &ll, std::vector<char> &in) {
    for (size_t i = 0; i < ll.requests.size(); ++i) {
        write_all(fd, ll.requests[i]);
        size_t got = 0, want = ll.replies[i].size();
        while (got < want) {
            ssize_t r = read(fd, in.data() + got, want - got);
            if (r <= 0) {
                exit(1);
            }
            got += static_cast<size_t>(r);
        }
    }
}

// The floor: the same requests written and the same replies read, in as
// large pieces as the socket gives them, from the same replaying peer.
void BM_LongListsExchangeFloor(benchmark::State &state) {
    LongLists &ll = long_lists();
    ReplayPeer peer(ll);
    std::vector<char> in(1 << 20);
    for (auto _ : state) {
        exchange(peer.fd(), ll, in);
    }
}

// The two in turns on the same peer, so that a load or a wake-up latency
// that comes and goes on the machine weighs on both alike: the median of the
// ratios of each pair. Idle CPUs that are slow to wake (virtual machines)
// weigh on every exchange; pinned to one CPU (taskset -c 2) the figures
// measure the work itself.
void BM_LongListsOverFloor(benchmark::State &state) {
    Lookup &l = lookup();
    LongLists &ll = long_lists();
    ReplayPeer peer(ll);
    kt_server *server = kuv::client::adopt_socket(dup(peer.fd()));
    kt_env env;
    env.env_id = 1;
    env.server = server;
    kt_result_buf buf;
    std::vector<char> in(1 << 20);
    std::vector<double> ratios;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        exchange(peer.fd(), ll, in);
        auto t1 = clock::now();
        benchmark::DoNotOptimize(convert_all(&env, ll.readings, l.hinsi, &buf));
        auto t2 = clock::now();
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count() /
                         std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    delete server;
}

// Each thread is one client on its own connection, converting "s08" (the
// largest answer a lookup with an empty name gets) over and over.
void BM_ManyClients(benchmark::State &state) {
    Lookup &l = lookup();
    int fd = connect_unix();
    std::vector<char> buf(1 << 20);
    write_all(fd, kHello);
    read_exact(fd, buf.data(), 4);
    // Built once beforehand: the code conversions are not for threads.
    const std::string &req = l.s08;
    write_all(fd, req);
    // The first reply is read by its header: n, u, then 48 n + 2 u bytes.
    read_exact(fd, buf.data(), 8);
    auto be = [&](size_t at) {
        auto *p = reinterpret_cast<unsigned char *>(buf.data() + at);
        return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) |
               (size_t{p[2]} << 8) | p[3];
    };
    size_t rest = 48 * be(0) + 2 * be(4);
    read_exact(fd, buf.data(), rest);
    for (auto _ : state) {
        write_all(fd, req);
        read_exact(fd, buf.data(), 8 + rest);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    close(fd);
}

// Nine runs of each, summed up, in wall-clock microseconds.
void nine_timed_runs(benchmark::internal::Benchmark *b) {
    b->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

BENCHMARK(BM_FullLookup)->Apply(nine_timed_runs);
BENCHMARK(BM_PingPongFloor)->Apply(nine_timed_runs);
BENCHMARK(BM_LongListsStandin)->Apply(nine_timed_runs);
BENCHMARK(BM_LongListsStandinWork)->Apply(nine_timed_runs);
BENCHMARK(BM_LongListsReplayed)->Apply(nine_timed_runs);
BENCHMARK(BM_LongListsExchangeFloor)->Apply(nine_timed_runs);
BENCHMARK(BM_LongListsOverFloor)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_ManyClients)
    ->ThreadRange(1, 32)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    StandinThread server;
    standin = &server;
    RatioReporter reporter({
        {"full lookup", "BM_FullLookup", "BM_PingPongFloor"},
        {"long lists, replayed", "BM_LongListsReplayed",
         "BM_LongListsExchangeFloor"},
        {"long lists, replayed", "BM_LongListsOverFloor", ""},
        {"long lists, stand-in", "BM_LongListsStandin",
         "BM_LongListsExchangeFloor", 2, "BM_LongListsStandinWork"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
