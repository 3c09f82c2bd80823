// The cost of the kuvenvrc reader and copy-through writer must grow with the
// number of lines and no faster: the counter per10k is the time per 10 000
// lines, which should be the same at every size.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <benchmark/benchmark.h>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/files/kuvenvrc.h"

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
        benchmark::DoNotOptimize(r.jisho->list.data());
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

} // namespace

BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSave10k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
