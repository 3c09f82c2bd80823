// The information line's first need: Debian's kanjidic read and indexed,
// and the line of the first candidate made, against one frame (the line
// follows the first search's result without a frame's delay).

#include <string>
#include <benchmark/benchmark.h>

#include "bench/frame_median.h"

#include "bushu/core/kanjidic.h"
#include "common/base/euc_utf8.h"

using namespace kuv::bushu;

namespace {

frame_bench::CallTimes index_build, first_line, later_line;

void BM_kanjidic_index(benchmark::State &state) {
    for (auto _ : state) {
        KanjiDic dic;
        std::string error;
        int err = 0;
        bool ok = false;
        index_build.time([&] { ok = dic.load(kanjidic_path, &error, &err); });
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["kanji"] = static_cast<double>(dic.size());
    }
}
BENCHMARK(BM_kanjidic_index)->Unit(benchmark::kMillisecond);

void BM_first_candidate_line(benchmark::State &state) {
    std::string umi = kuv::utf8_to_euc("海").value();
    for (auto _ : state) {
        forget_kanji_info();
        first_line.time(
            [&] { benchmark::DoNotOptimize(kanji_info_line(umi.c_str())); });
        later_line.time(
            [&] { benchmark::DoNotOptimize(kanji_info_line(umi.c_str())); });
    }
}
BENCHMARK(BM_first_candidate_line)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("\n");
    index_build.report("kanjidic read and indexed");
    first_line.report("first candidate's line (read, index, line)");
    later_line.report("a later candidate's line");
    benchmark::Shutdown();
    return 0;
}
