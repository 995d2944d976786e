// Timings of the sort with both keys, the assignment and the listing on
// generated files of 10, 100 and 1000 candidates: three options each,
// scores spread over 0 to 10, about half of them unsuccessful.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "candidates.hpp"
#include "places.hpp"
#include "ranking.hpp"

namespace {

const char* const CODES[] = {"in", "ph", "ma", "ch", "bi", "ar", "ec", "la"};

std::FILE* candidateFile(int n) {
    std::mt19937 gen(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> score(0, 10);
    std::uniform_int_distribution<int> code(0, 7);
    std::FILE* f = std::tmpfile();
    for (int i = 0; i < n; ++i) {
        CandT c;
        std::memset(&c, 0, sizeof c);
        std::snprintf(c.name, sizeof c.name, "Candidate %04d", (i * 7919) % 10000);
        std::snprintf(c.opt, sizeof c.opt, "%s %s %s", CODES[code(gen)], CODES[code(gen)], CODES[code(gen)]);
        c.bac = score(gen);
        c.avg = score(gen);
        c.final = (c.bac + c.avg * 4) / 5;
        writeRecord(f, c);
    }
    std::fflush(f);
    return f;
}

// Seats for about every candidate with an average of 5 or more.
PlacesT placesFor(int n) {
    std::string text = "8\n";
    for (const char* code : CODES) {
        text += std::string(code) + ",Place " + code + "," + std::to_string(n / 14 + 1) + "\n";
    }
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    PlacesT p;
    readPlacesFrom(f, "Places.txt", p);
    std::fclose(f);
    return p;
}

std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench-admission-tmp-" + std::to_string(getpid());
}

void sortBench(benchmark::State& state, KeyT key) {
    std::FILE* f = candidateFile(static_cast<int>(state.range(0)));
    const std::string scratch = scratchPath();
    for (auto _ : state) {
        if (sortFile(f, "cands", key, scratch.c_str()) != STATUS_OK) {
            state.SkipWithError("sort failed");
        }
    }
    unlink(scratch.c_str());
    std::fclose(f);
}

void BM_SortByFinal(benchmark::State& state) { sortBench(state, REAL); }
void BM_SortByName(benchmark::State& state) { sortBench(state, STRING); }

void BM_SelectCand(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::FILE* f = candidateFile(n);
    std::FILE* ok = std::tmpfile();
    std::FILE* ko = std::tmpfile();
    for (auto _ : state) {
        state.PauseTiming();
        PlacesT places = placesFor(n);
        std::rewind(ok);
        std::rewind(ko);
        state.ResumeTiming();
        selectCand(f, "cands", ok, "cands.ok", ko, "cands.ko", places);
    }
    std::fclose(ok);
    std::fclose(ko);
    std::fclose(f);
}

void BM_ShowContents(benchmark::State& state) {
    std::FILE* f = candidateFile(static_cast<int>(state.range(0)));
    const PlacesT places = placesFor(static_cast<int>(state.range(0)));
    // The listing goes to /dev/null; the figures still reach the terminal.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (auto _ : state) {
        showContents(f, "cands", places, NORMAL);
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    std::fclose(f);
}

BENCHMARK(BM_SortByFinal)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortByName)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectCand)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowContents)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
