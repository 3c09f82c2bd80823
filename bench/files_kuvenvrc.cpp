// The cost of the kuvenvrc reader and copy-through writer must grow with the
// number of lines and no faster: the counter per10k is the time per 10 000
// lines, which should be the same at every size. Apply of a file of 1 000
// and of 100 000 lines (read it again, merge, save it) is held to the floor
// of any atomic save: the same bytes written to a temporary file, synced and
// renamed over it, in turns with Apply, the median of the pairs' ratios.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/atomic_save.h"
#include "envutil/files/kuvenvrc.h"
#include "envutil/files/line_reader.h"

using namespace kuv;
using namespace kuv::env;

namespace {

// n lines: nine in ten foreign (comments in EUC-JP, unknown keywords, blank
// lines, long lines), the rest dictionaries and settings.
std::string make_file(int n) {
    std::string f;
    const std::string comment = "; \xbc\xad\xbd\xf1\xa4\xce\xc0\xdf\xc4\xea"
                                " (dictionary settings)\n"; // 辞書の設定
    for (int i = 0; i < n; ++i) {
        switch (i % 10) {
        case 0:
            f += "setdic\tsys/d" + std::to_string(i) +
                 ".dic\tusr/d.frq 5 1 0 - - 0\n";
            break;
        case 1:
            f += i % 20 == 1 ? "giji_number KANSUUJI\n"
                             : "muhenkan_gakusyuu usr/m.gak 0 7 8 9\n";
            break;
        case 2:
            f += "\n";
            break;
        case 3:
            f += std::string(300, 'x') + "\n";
            break;
        case 4:
        case 5:
            f += comment;
            break;
        default:
            f += "zz_option_" + std::to_string(i) + " value " +
                 std::to_string(i * 7) + "\n";
            break;
        }
    }
    return f;
}

void per_10k(benchmark::State &state, int lines) {
    state.counters["per10k"] = benchmark::Counter(
        lines / 10000.0, benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

void BM_Read(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    std::string f = make_file(n);
    EnvUtilRecord r;
    for (auto _ : state) {
        kuvenvrc_parse(&r, f);
        benchmark::DoNotOptimize(r.jisho->list.size());
    }
    per_10k(state, n);
}

void BM_Write(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    std::string f = make_file(n);
    EnvUtilRecord r;
    kuvenvrc_parse(&r, f);
    for (auto _ : state) {
        std::string out = kuvenvrc_merge(&r, f, "kuvenvrc");
        benchmark::DoNotOptimize(out.data());
    }
    per_10k(state, n);
}

// What a user waits for: open a 10 000-line file, then Apply writes it back
// (temporary file, fsync, rename, fsync of the directory) on the disk that
// holds $TMPDIR.
void BM_OpenAndSave10k(benchmark::State &state) {
    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kuvbench." +
                      std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "kuvenvrc") << make_file(10000);
    EnvUtilRecord r;
    for (auto _ : state) {
        if (x_fi_wr_openfile(&r, dir.c_str(), "kuvenvrc") != 0 ||
            x_fi_wr_savefile(&r, dir.c_str(), "kuvenvrc") != 0) {
            state.SkipWithError("open or save failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}

// A directory of our own under $TMPDIR (on the disk a user's home would be
// on, as far as we can tell), removed at the end.
class BenchDir {
public:
    explicit BenchDir(const char *what) {
        const char *tmp = getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kuvbench." +
                std::to_string(getpid()) + "." + what + "/";
        std::filesystem::create_directories(path_);
    }
    ~BenchDir() { std::filesystem::remove_all(path_); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Apply with only kuvenvrc marked, and in turns with it the floor: the bytes
// Apply wrote, saved atomically again. Manual time is Apply's; the counter
// ratio is the median of the pairs' ratios.
void BM_ApplyOverSaveFloor(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    BenchDir dir(("apply" + std::to_string(n)).c_str());
    std::ofstream(dir.path() + "kuvenvrc") << make_file(n);
    EnvUtilRecord r;
    if (x_fi_wr_openfile(&r, dir.path().c_str(), "kuvenvrc") != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::string written;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int rc = x_fi_wr_savefile(&r, dir.path().c_str(), "kuvenvrc");
        auto t1 = Clock::now();
        if (rc != 0 || read_whole_file(dir.path() + "kuvenvrc", written) !=
                           ReadResult::ok) {
            state.SkipWithError("save failed");
            return;
        }
        auto t2 = Clock::now();
        rc = save_settings_file(dir.path(), "kuvenvrc", written);
        auto t3 = Clock::now();
        if (rc != 0) {
            state.SkipWithError("floor save failed");
            return;
        }
        state.SetIterationTime(seconds(t0, t1));
        ratios.push_back(seconds(t0, t1) / seconds(t2, t3));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["bytes"] = static_cast<double>(written.size());
}

// Prints each Apply's ratio against its target after the table.
class ApplyReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto c = run.counters.find("ratio");
            if (c != run.counters.end()) {
                ratios_[run.run_name.str()] = {c->second,
                                               run.GetAdjustedRealTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto [lines, target] : {std::pair{1000, 1.3}, {100000, 2.0}}) {
            for (const auto &[name, got] : ratios_) {
                if (name.find("/" + std::to_string(lines) + "/") ==
                    std::string::npos) {
                    continue;
                }
                printf("Apply of %d lines: %.2f ms, ratio to the atomic save "
                       "of its bytes %.2f (target <= %.1f)%s\n",
                       lines, got.second, got.first, target,
                       got.first <= target ? "" : " MISSED");
            }
        }
    }

private:
    std::map<std::string, std::pair<double, double>> ratios_;
};

} // namespace

BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSave10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOverSaveFloor)
    ->Arg(1000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOverSaveFloor)
    ->Arg(100000)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ApplyReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
