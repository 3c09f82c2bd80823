// Handwriting on the pad: the recognition that runs after a stroke, for a
// 5-stroke kanji (田, the hand-drawn fixture) after its last stroke, against
// one frame. Also the pad's first stroke, which opens the model first.

#include <memory>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include "bench/frame_median.h"

#include "bushu/core/recogniser.h"
#include "tests/bushu/core/stroke_fixture.h"

using namespace kuv::bushu;

namespace {

frame_bench::CallTimes last_stroke, first_stroke;

std::vector<Stroke> strokes_of_ta() {
    static const std::vector<Stroke> s = bushutest::read_strokes(
        std::string(KUV_SOURCE_DIR) + "/tests/bushu/core/strokes/ta.strokes");
    return s;
}

void BM_recognise_after_fifth_stroke(benchmark::State &state) {
    std::string error;
    auto r = open_zinnia_recogniser(handwriting_model, &error);
    std::vector<Stroke> strokes = strokes_of_ta();
    if (!r || strokes.size() != 5) {
        state.SkipWithError(r ? "no fixture" : error.c_str());
        return;
    }
    for (auto _ : state) {
        last_stroke.time([&] {
            benchmark::DoNotOptimize(
                r->recognise(strokes, bushutest::kFixturePad, 10));
        });
    }
}
BENCHMARK(BM_recognise_after_fifth_stroke)->Unit(benchmark::kMillisecond);

// The model opened and the first stroke recognised, as the pad's first
// stroke does. The model's pages are in the page cache after the first
// iteration, as they are for a user who has used the pad before.
void BM_open_and_first_stroke(benchmark::State &state) {
    std::vector<Stroke> strokes = strokes_of_ta();
    strokes.resize(1);
    for (auto _ : state) {
        first_stroke.time([&] {
            std::string error;
            auto r = open_zinnia_recogniser(handwriting_model, &error);
            if (r) {
                benchmark::DoNotOptimize(
                    r->recognise(strokes, bushutest::kFixturePad, 10));
            }
        });
    }
}
BENCHMARK(BM_open_and_first_stroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("\n");
    last_stroke.report("田 recognised after its 5th stroke");
    first_stroke.report("model opened, first stroke recognised");
    benchmark::Shutdown();
    return 0;
}
