// msg_open and msg_get on a catalogue of 10 000 messages.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include "common/base/msgcat.h"

using namespace kuv;

namespace {

// Times loading a message file and looking up numbers in it. Both benchmarks use one generated
// file, written at the first call of catalogue_file, with the even numbers from 0 to 19998.
// Lookups draw from 0 to 19999, so 8 is in the file and 7 is not.
constexpr int messages = 10000;

// A message file in a temporary directory, removed at exit.
const std::string &catalogue_file() {
    static const std::string path = [] {
        char dir[] = "/tmp/kuvbench.XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            return std::string();
        }
        std::string p = std::string(dir) + "/bench.msg";
        FILE *f = fopen(p.c_str(), "w");
        for (int i = 0; i < messages; ++i) {
            // Every other number, so that half of the lookups below miss.
            fprintf(f, "%d\t\xa5\xe1\xa5\xc3\xa5\xbb\xa1\xbc\xa5\xb8 %d\\n\n",
                    2 * i, i);
        }
        fclose(f);
        // Static because an atexit handler cannot capture. It is constructed before the handler is
        // registered, so it is destroyed only after the handler has run.
        static std::string cleanup_dir = dir;
        atexit([] {
            unlink((cleanup_dir + "/bench.msg").c_str());
            rmdir(cleanup_dir.c_str());
        });
        return p;
    }();
    return path;
}

void BM_msg_open(benchmark::State &state) {
    for (auto _ : state) {
        MsgCataloguePtr cat(msg_open(catalogue_file().c_str()));
        benchmark::DoNotOptimize(cat.get());
    }
    state.SetItemsProcessed(state.iterations() * messages);
}
BENCHMARK(BM_msg_open);

void BM_msg_get(benchmark::State &state) {
    MsgCataloguePtr cat(msg_open(catalogue_file().c_str()));
    if (cat == nullptr || cat->count != messages) {
        state.SkipWithError("catalogue not loaded");
        return;
    }
    std::vector<int> numbers(4096);
    unsigned seed = 12345;
    for (int &n : numbers) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bit of this generator simply alternates, and the remainder by an even number
        // keeps it, so without the shift hits and misses would strictly take turns.
        n = static_cast<int>((seed >> 8) % (2 * messages));
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            msg_get(cat.get(), numbers[i++ & 4095], "default"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_msg_get);

} // namespace

BENCHMARK_MAIN();
