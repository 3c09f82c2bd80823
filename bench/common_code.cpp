// Throughput of the EUC / internal / JIS / Shift_JIS converters over real
// Japanese text (Debian's kanjidic, EUC-JP, repeated to over 10 MB), against
// glibc iconv on the same bytes in the same run.
#include <iconv.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include "common/base/kuv_code.h"

using namespace kuv;

namespace {

// Each converter runs over one shared text, built once on first use, and is set against an iconv
// benchmark for a comparable conversion. Throughput is given in bytes of the EUC text, whichever
// side of the conversion that is, so that two rates can be divided. RatioReporter collects the
// rates while the benchmarks run, and main looks them up by benchmark name to print the ratios. If
// the text cannot be read, the benchmarks are skipped, no rates are stored and no ratio lines
// appear.
const char *const kanjidic = "/usr/share/edict/kanjidic";
constexpr size_t min_text = 10u << 20;

const std::string &text() {
    static const std::string t = [] {
        std::ifstream in(kanjidic, std::ios::binary);
        std::string one((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
        std::string all;
        // Whole copies are appended, so a file of 4 MiB gives three copies and 12 MiB. The test
        // for an empty file ends the loop when nothing was read; the size would otherwise never
        // reach min_text.
        while (!one.empty() && all.size() < min_text) {
            all += one;
        }
        return all;
    }();
    return t;
}

const std::vector<kuv_wchar> &text_units() {
    static const std::vector<kuv_wchar> u = [] {
        std::vector<kuv_wchar> v(text().size() + 1);
        int n = eeuc_to_ieuc(v.data(), -1, text().c_str(), -1);
        // The returned length is in bytes and a unit takes two: an n of 10 means five units, and a
        // sixth is kept for the 0. BM_ieuc_to_eeuc passes -1 as the count and needs that 0 as the
        // end.
        v.resize(n / 2 + 1);
        v.back() = 0;
        return v;
    }();
    return u;
}

// Called before the timed loop, so that reading the file stays out of the figures. After false the
// caller must return at once, as the state is already marked as failed.
bool have_text(benchmark::State &state) {
    if (text().empty()) {
        state.SkipWithError("kanjidic not found");
        return false;
    }
    return true;
}

void BM_eeuc_to_ieuc(benchmark::State &state) {
    if (!have_text(state)) {
        return;
    }
    const std::string &t = text();
    std::vector<kuv_wchar> out(t.size() + 1);
    // An argument of 1 passes the length, 0 passes -1 and leaves the converter to stop at the NUL.
    // The argument is also part of the benchmark's name, which main has to spell the same way.
    const int count = state.range(0) != 0 ? static_cast<int>(t.size()) : -1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            eeuc_to_ieuc(out.data(), -1, t.c_str(), count));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}
BENCHMARK(BM_eeuc_to_ieuc)->ArgName("counted")->Arg(1)->Arg(0);

void BM_ieuc_to_eeuc(benchmark::State &state) {
    if (!have_text(state)) {
        return;
    }
    const auto &u = text_units();
    std::string out(text().size() + 16, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(ieuc_to_eeuc(out.data(), -1, u.data(), -1));
        benchmark::ClobberMemory();
    }
    // Counted as EUC output, not as units read: an ASCII letter adds 1, though its unit takes two
    // bytes.
    state.SetBytesProcessed(state.iterations() * text().size());
}
BENCHMARK(BM_ieuc_to_eeuc);

void run_iconv(benchmark::State &state, const char *to, const char *from,
               const char *in, size_t len) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::string out(text().size() * 2 + 16, '\0');
    for (auto _ : state) {
        // iconv moves the pointers and lowers the counts it is given, so each pass sets them up
        // afresh.
        char *src = const_cast<char *>(in);
        size_t src_left = len;
        char *dst = out.data();
        size_t dst_left = out.size();
        // Returns the descriptor to its initial shift state; ISO-2022-JP output would otherwise
        // start in the state the previous pass ended in.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &src_left, &dst, &dst_left) ==
            static_cast<size_t>(-1)) {
            // Leaves the loop rather than the function, so that the descriptor is still closed.
            state.SkipWithError("iconv refused the text");
            break;
        }
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * text().size());
}

void BM_iconv_euc_to_ucs2(benchmark::State &state) {
    if (have_text(state)) {
        run_iconv(state, "UCS-2BE", "EUC-JP", text().data(), text().size());
    }
}
BENCHMARK(BM_iconv_euc_to_ucs2);

void BM_iconv_ucs2_to_euc(benchmark::State &state) {
    if (!have_text(state)) {
        return;
    }
    static const std::string ucs2 = [] {
        std::string out(text().size() * 2 + 16, '\0');
        iconv_t cd = iconv_open("UCS-2BE", "EUC-JP");
        char *src = const_cast<char *>(text().data());
        size_t src_left = text().size();
        char *dst = out.data();
        size_t dst_left = out.size();
        iconv(cd, &src, &src_left, &dst, &dst_left);
        iconv_close(cd);
        // dst_left is the room iconv did not use. Cutting it off keeps the padding zeros out of
        // the timed conversion's input.
        out.resize(out.size() - dst_left);
        return out;
    }();
    run_iconv(state, "EUC-JP", "UCS-2BE", ucs2.data(), ucs2.size());
}
BENCHMARK(BM_iconv_ucs2_to_euc);

void BM_eujis_to_jis8(benchmark::State &state) {
    if (!have_text(state)) {
        return;
    }
    const std::string &t = text();
    // In ISO-2022-JP, the encoding this is compared with, a kanji between ASCII letters needs a
    // three-byte escape on either side: a letter and a kanji, 3 bytes in EUC, become 1 + 3 + 2 + 3
    // = 9.
    std::string out(t.size() * 3, '\0');
    for (auto _ : state) {
        kuv_code_reset_state();
        benchmark::DoNotOptimize(eujis_to_jis8(out.data(), -1, t.data(),
                                               static_cast<int>(t.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}
BENCHMARK(BM_eujis_to_jis8);

void BM_iconv_euc_to_iso2022jp(benchmark::State &state) {
    if (have_text(state)) {
        run_iconv(state, "ISO-2022-JP", "EUC-JP", text().data(), text().size());
    }
}
BENCHMARK(BM_iconv_euc_to_iso2022jp);

void BM_eujis_to_sjis(benchmark::State &state) {
    if (!have_text(state)) {
        return;
    }
    const std::string &t = text();
    // Shift_JIS needs no more room than EUC-JP: one byte for ASCII, two for a kanji, and one
    // instead of two for half-width kana.
    std::string out(t.size(), '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(eujis_to_sjis(out.data(), -1, t.data(),
                                               static_cast<int>(t.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}
BENCHMARK(BM_eujis_to_sjis);

void BM_iconv_euc_to_sjis(benchmark::State &state) {
    if (have_text(state)) {
        run_iconv(state, "SHIFT_JIS", "EUC-JP", text().data(), text().size());
    }
}
BENCHMARK(BM_iconv_euc_to_sjis);

// Remembers the throughput of every benchmark so that main can print the
// ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Runs that failed or carry no byte rate leave no entry, and aggregates other than the median
    // are passed over. The key is the run's name without the aggregate's suffix.
    void ReportRuns(const std::vector<Run> &runs) override {
        // With repetitions the median stands for the benchmark.
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (r.error_occurred || it == r.counters.end()) {
                continue;
            }
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    rate[r.run_name.str()] = it->second.value;
                }
            } else {
                rate[r.run_name.str()] = it->second.value;
            }
        }
        // The base class prints the usual result rows, which would be lost without this call.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto show = [&](const char *what, const char *ours, const char *theirs) {
        auto a = reporter.rate.find(ours), b = reporter.rate.find(theirs);
        // A side that was filtered out or failed has no entry, and then the whole line is left
        // out.
        if (a == reporter.rate.end() || b == reporter.rate.end()) {
            return;
        }
        // Ours must at least keep up with iconv on the same bytes.
        double ratio = a->second / b->second;
        // With 600 MB/s against 800 the ratio is 0.75 and the line ends in MISSED; the exit status
        // stays 0 all the same.
        printf("%-34s %8.0f MB/s  iconv %8.0f MB/s  ratio %.2f (target >= "
               "1)%s\n",
               what, a->second / 1e6, b->second / 1e6, ratio,
               ratio >= 1 ? "" : " MISSED");
    };
    printf("\ntext: %zu bytes of kanjidic\n", text().size());
    show("eeuc_to_ieuc (counted)", "BM_eeuc_to_ieuc/counted:1",
         "BM_iconv_euc_to_ucs2");
    show("eeuc_to_ieuc (to the NUL)", "BM_eeuc_to_ieuc/counted:0",
         "BM_iconv_euc_to_ucs2");
    show("ieuc_to_eeuc", "BM_ieuc_to_eeuc", "BM_iconv_ucs2_to_euc");
    show("ieuc_to_eeuc vs EUC->UCS-2", "BM_ieuc_to_eeuc",
         "BM_iconv_euc_to_ucs2");
    show("eujis_to_jis8", "BM_eujis_to_jis8", "BM_iconv_euc_to_iso2022jp");
    show("eujis_to_sjis", "BM_eujis_to_sjis", "BM_iconv_euc_to_sjis");
    benchmark::Shutdown();
    return 0;
}
