// A radical-name lookup with stroke count 0 as the user makes it in
// kuvbushu: from "検索" (the name reading, then the radical code with 01 to
// 34, over the tool's open connection) to the viewer's display lines built.
// In the same run, its floor: a bare peer on a Unix socket, connected to
// afresh, answering the same 35 requests with replies of the same sizes.

#include <map>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>

#include "bench/kotod_bench.h"

#include "bushu/args.h"
#include "bushu/lookup.h"
#include "bushu/viewer_model.h"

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
        Floor f;
        f.requests.push_back(
            conversion_request(1, wide(std::string("n") + kName)));
        for (int i = 1; i <= 34; ++i) {
            char count[8];
            snprintf(count, sizeof count, "%02d", i);
            f.requests.push_back(
                conversion_request(1, wide(std::string("水") + count)));
        }
        f.replies = reply_sizes(f.requests);
        return f;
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

void BM_ToolLookup(benchmark::State &state) {
    static bool connected = [] {
        kotod_name = nullptr;
        return init_kuv_connection() == 0;
    }();
    if (!connected) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    std::string name = utf8_to_euc_lossy(kName);
    ViewerModel m;
    // The main window's viewer at its first size: 16-pixel kanji in 300 by
    // 200 pixels.
    m.metrics = ViewerMetrics::for_cell(16, 23, 0, -18);
    m.follow_resize(300, 200);
    for (auto _ : state) {
        if (!fill_main_table(m.table, 0, name.c_str())) {
            state.SkipWithError(kuv_perror());
            return;
        }
        m.pos = 0;
        m.refresh_buf();
        benchmark::DoNotOptimize(m.lines.data());
    }
    state.counters["kanji"] = m.table.total;
    state.counters["lines"] = m.line_count();
}

void BM_ConnectAnd35RoundTrips(benchmark::State &state) {
    const Floor &f = floor_data();
    std::string path = standin->root() + "/floor.sock";
    BarePeer peer(path);
    std::vector<char> in(1 << 20);
    for (auto _ : state) {
        int fd = connect_unix(path);
        for (size_t i = 0; i < f.requests.size(); ++i) {
            write_all(fd, f.requests[i]);
            read_exact(fd, in.data(), f.replies[i]);
        }
        close(fd);
    }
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
