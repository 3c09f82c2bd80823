// A radical-name lookup with stroke count 0 as the user makes it in
// kuvbushu: from "検索" (the name reading, then the radical code with 01 to
// 34, over the tool's open connection) to the viewer's display lines built.
// In the same run, its floor: a bare peer on a Unix socket, connected to
// afresh, answering the same 35 requests with replies of the same sizes.
//
// Every request is a wake-up of the server thread and one of ours. Where idle
// CPUs are slow to wake (virtual machines) that dominates both sides and the
// figures vary from run to run; pinned to one CPU (taskset -c 2) they measure
// the work itself and stay put.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>

#include "bench/kotod_bench.h"

#include "bushu/core/args.h"
#include "bushu/core/lookup.h"
#include "bushu/core/viewer_model.h"

using namespace kuv::bushu;

namespace {

using namespace kotod_bench;

const char *kName = "さんずい";

struct Floor {
    std::vector<std::string> requests;
    std::vector<size_t> replies;
    std::string path;
};

Floor &floor_data() {
    static Floor f = [] {
        Floor made;
        made.requests.push_back(
            conversion_request(1, wide(std::string("n") + kName)));
        for (int i = 1; i <= 34; ++i) {
            char count[8];
            snprintf(count, sizeof count, "%02d", i);
            made.requests.push_back(
                conversion_request(1, wide(std::string("水") + count)));
        }
        made.replies = reply_sizes(made.requests);
        return made;
    }();
    return f;
}

// The peer of the floor: answers every connection's 35 requests with the
// right number of bytes, until the benchmark ends.
class BarePeer {
public:
    explicit BarePeer(const std::string &path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        if (bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
            listen(fd_, 16) != 0) {
            perror("floor peer");
            exit(1);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~BarePeer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        unlink(path_.c_str());
    }

private:
    void serve() {
        const Floor &f = floor_data();
        std::vector<std::string> replies;
        for (size_t s : f.replies) {
            replies.emplace_back(s, 'r');
        }
        std::vector<char> buf(1 << 16);
        int c;
        while ((c = accept(fd_, nullptr, nullptr)) >= 0) {
            for (size_t i = 0; i < f.requests.size(); ++i) {
                if (!read_or_end(c, buf.data(), f.requests[i].size())) {
                    break;
                }
                write_all(c, replies[i]);
            }
            close(c);
        }
    }

    std::string path_;
    int fd_ = -1;
    std::thread thread_;
};

StandinThread *standin;

// The tool's side: its connection, and the main window's viewer at its first
// size (16-pixel kanji in 300 by 200 pixels).
struct Tool {
    bool connected = false;
    std::string name = kuv::utf8_to_euc_lossy(kName);
    ViewerModel m;
};

Tool &tool() {
    static Tool t = [] {
        Tool made;
        kotod_name = nullptr;
        made.connected = init_kuv_connection() == 0;
        made.m.metrics = ViewerMetrics::for_cell(16, 23, 0, -18);
        made.m.follow_resize(300, 200);
        return made;
    }();
    return t;
}

// 検索 with the name and stroke count 0: the lookup, then the lines.
bool one_lookup(Tool &t) {
    if (!fill_main_table(t.m.table, 0, t.name.c_str())) {
        return false;
    }
    t.m.pos = 0;
    t.m.refresh_buf();
    benchmark::DoNotOptimize(t.m.lines.data());
    return true;
}

void one_floor(const std::string &path, std::vector<char> &in) {
    const Floor &f = floor_data();
    int fd = connect_unix(path);
    for (size_t i = 0; i < f.requests.size(); ++i) {
        write_all(fd, f.requests[i]);
        read_exact(fd, in.data(), f.replies[i]);
    }
    close(fd);
}

void BM_ToolLookup(benchmark::State &state) {
    Tool &t = tool();
    for (auto _ : state) {
        if (!t.connected || !one_lookup(t)) {
            state.SkipWithError(kuv_perror());
            return;
        }
    }
    state.counters["kanji"] = t.m.table.total;
    state.counters["lines"] = t.m.line_count();
}

void BM_ConnectAnd35RoundTrips(benchmark::State &state) {
    std::string path = standin->root() + "/floor.sock";
    BarePeer peer(path);
    std::vector<char> in(1 << 20);
    for (auto _ : state) {
        one_floor(path, in);
    }
}

// Both in turns, so that a load that comes and goes on the machine weighs on
// both alike: the median of the ratios of each pair.
void BM_LookupOverFloor(benchmark::State &state) {
    Tool &t = tool();
    std::string path = standin->root() + "/floor-pairs.sock";
    BarePeer peer(path);
    std::vector<char> in(1 << 20);
    std::vector<double> ratios;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        one_floor(path, in);
        auto t1 = clock::now();
        if (!t.connected || !one_lookup(t)) {
            state.SkipWithError(kuv_perror());
            return;
        }
        auto t2 = clock::now();
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count() /
                         std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

BENCHMARK(BM_ToolLookup)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ConnectAnd35RoundTrips)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_LookupOverFloor)
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    StandinThread server;
    standin = &server;
    RatioReporter reporter("BM_ToolLookup", "BM_ConnectAnd35RoundTrips",
                           "lookup");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
