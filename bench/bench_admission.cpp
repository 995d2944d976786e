// Timings of the sort with both keys, the assignment and both kinds of
// listing on generated files of 10, 100 and 1000 candidates: three options
// each, scores spread over 0 to 10, about half of them unsuccessful.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "ranking.hpp"

namespace {

// Builds its inputs from the candidate count alone, so in one build repeated runs of a size time
// the same records: the generator is seeded with n and the seats are worked out from n. Data that
// a timed call changes is made afresh in each iteration. The sorts count that copy in their time,
// while the assignment stops the clock around it; the listings reuse one set of records
// throughout.
const char* const CODES[] = {"in", "ph", "ma", "ch", "bi", "ar", "ec", "la"};

std::vector<CandT> candidates(int n) {
    std::mt19937 gen(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> score(0, 10);
    // Both ends are included, so 0 to 7 must match the eight entries of CODES.
    std::uniform_int_distribution<int> code(0, 7);
    std::vector<CandT> recs;
    for (int i = 0; i < n; ++i) {
        CandT c;
        // cppcheck-suppress memsetClassFloat
        std::memset(&c, 0, sizeof c);
        // 7919 shares no factor with 10000, so names stay distinct up to 10000 candidates and come
        // out of order: i = 0, 1, 2 gives 0000, 7919, 5838.
        std::snprintf(c.name, sizeof c.name, "Candidate %04d", (i * 7919) % 10000);
        std::snprintf(c.opt, sizeof c.opt, "%s %s %s", CODES[code(gen)], CODES[code(gen)], CODES[code(gen)]);
        c.bac = score(gen);
        c.avg = score(gen);
        c.final = (c.bac + c.avg * 4) / 5;
        recs.push_back(c);
    }
    return recs;
}

// Seats for about every candidate with an average of 5 or more.
PlacesT placesFor(int n) {
    std::string text = "8\n";
    for (const char* code : CODES) {
        // The division drops its remainder and the added one gives each place at least one seat: n
        // = 10 gives 1 each, 8 in all; n = 1000 gives 72 each, 576 in all.
        text += std::string(code) + ",Place " + code + "," + std::to_string(n / 14 + 1) + "\n";
    }
    PlacesT p;
    placesFromText(text, p);
    return p;
}

void sortBench(benchmark::State& state, KeyT key) {
    const std::vector<CandT> recs = candidates(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The sort works in place, so without this copy later iterations would time records
        // already in order.
        std::vector<CandT> sorted = recs;
        if (!sortRecords(sorted, key).ok()) {
            state.SkipWithError("sort failed");
        }
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_SortByFinal(benchmark::State& state) { sortBench(state, KeyT::FINAL_SCORE); }
void BM_SortByName(benchmark::State& state) { sortBench(state, KeyT::NAME_DESCENDING); }

void BM_SplitBySeats(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<CandT> recs = candidates(n);
    for (auto _ : state) {
        state.PauseTiming();
        PlacesT places = placesFor(n);
        std::vector<CandT> split = recs;
        state.ResumeTiming();
        benchmark::DoNotOptimize(splitBySeats(split, places));
    }
}

void showBench(benchmark::State& state, KindT kind) {
    const int n = static_cast<int>(state.range(0));
    std::vector<CandT> recs = candidates(n);
    PlacesT places = placesFor(n);
    if (kind == KindT::SUCCESSFUL) {
        // Records as the assignment leaves them: the code won in opt.
        PlacesT seats = placesFor(n);
        // The successful records come first and their number is returned, so the resize drops the
        // rest. The seats are taken from a table of their own, which leaves places as it was built
        // for the listing.
        recs.resize(splitBySeats(recs, seats));
    }
    std::FILE* null = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        showContents(recs, places, kind, null);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recs.size()));
    std::fclose(null);
}

void BM_ShowContents(benchmark::State& state) { showBench(state, KindT::NORMAL); }
void BM_ShowContentsSuccessful(benchmark::State& state) { showBench(state, KindT::SUCCESSFUL); }

// Each Arg reaches the function as state.range(0), the n of the generated data.
BENCHMARK(BM_SortByFinal)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortByName)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitBySeats)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowContents)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowContentsSuccessful)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
