// One lookup as the radical tool makes it for a radical name and stroke count
// 0 (the name reading, then the radical code with 01 to 34), against the
// stand-in server on a Unix socket, beside the floor: a bare ping-pong of the
// same request and reply sizes over the same kind of socket. Also many
// clients converting at once.

#include <map>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>

#include "bench/kotod_bench.h"

#include "client/kuvclient.h"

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

BENCHMARK(BM_FullLookup)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PingPongFloor)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ManyClients)
    ->ThreadRange(1, 32)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    StandinThread server;
    standin = &server;
    RatioReporter reporter("BM_FullLookup", "BM_PingPongFloor", "full lookup");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
