#include "listingline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "listing.hpp"
#include "support.hpp"

namespace {

struct LineArgs {
    int n;
    const char* name;
    const char* middle;  // options, or the place name
    double bac;
    double avg;
    double final;
};

// What printf makes of the listing formats; the line must fit LINE_BYTES.
std::string printfLine(bool successful, const LineArgs& a) {
    char buf[LINE_BYTES + 1];
    const int len =
        successful ? std::snprintf(buf, sizeof buf, "%d.%-60.60s %-50.50s %lf avg=%5.2lf fin=%5.2lf\n", a.n,
                                   a.name, a.middle, a.bac, a.avg, a.final)
                   : std::snprintf(buf, sizeof buf, "%d.%-60.60s %-20.20s bac=%lf avg=%5.2lf fin=%5.2lf\n",
                                   a.n, a.name, a.middle, a.bac, a.avg, a.final);
    EXPECT_GE(len, 0);
    EXPECT_LT(static_cast<std::size_t>(len), sizeof buf) << "longer than LINE_BYTES";
    return {buf, static_cast<std::size_t>(len) < sizeof buf ? static_cast<std::size_t>(len) : 0};
}

// The arguments as a record (and a place for the successful line), each
// text cut to its column, where the line stops reading it.
std::string fastLine(bool successful, const LineArgs& a) {
    CandT rec{};
    std::memcpy(rec.name, a.name, strnlen(a.name, NAME_WIDTH));
    rec.bac = a.bac;
    rec.avg = a.avg;
    rec.final = a.final;
    LinesT lines;
    if (successful) {
        PlaceT place{};
        std::memcpy(place.name, a.middle, strnlen(a.middle, PLACE_WIDTH));
        appendSuccessfulLine(lines, lineNumber(a.n), rec, &place);
    } else {
        std::memcpy(rec.opt, a.middle, strnlen(a.middle, OPT_WIDTH));
        appendNormalLine(lines, lineNumber(a.n), rec);
    }
    return {lines.bytes, lines.size};
}

std::string bitsOf(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a (0x%016llx)", d,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
    return buf;
}

// Checks the line of each kind asked for (successful or not); says which
// scores, as bits, when it differs.
bool sameAsPrintf(const LineArgs& a, std::initializer_list<bool> kinds = {false, true}) {
    bool same = true;
    for (const bool successful : kinds) {
        const std::string expected = printfLine(successful, a);
        const std::string got = fastLine(successful, a);
        if (got != expected) {
            ADD_FAILURE() << "bac " << bitsOf(a.bac) << ", avg " << bitsOf(a.avg) << ", final "
                          << bitsOf(a.final) << "\n  printf: " << expected << "  fast:   " << got;
            same = false;
        }
    }
    return same;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

const double HARD_SCORES[] = {
    // halfway cases, exact in binary (0.125, 0.375) or only in decimal
    0.125, 0.375, 2.675, 0.005, 0.015, 0.025, 1.005, 0.0049999999999999, 0.0000005, 0.0000015, 0.0000025,
    4.9999999999e-7, 5.0000000001e-7, 999999.9999995, 0.9999995,
    // rounding up into a wider field
    99.995, 9.995, 9.9951, 99.9951, 9.994999, 999.995, 0.995, 0.999999,
    // plain scores, and the examples of the listing's columns
    9.5, 10, 5.22, 9.54, 0, 20, 1e-7,
    // signs
    -0.0, -0.001, -0.005, -0.0051, -9.995, -9.9951, -10, -99.995, -4294967295.5,
    // the edges of the exact path: 2^-75, 2^-8, 2^32
    0x1p-75, 0x1p-74, 0x1p-8, 0x1.fffffffffffffp-9, 0x1.fffffffffffffp+31, 0x1p32, 4294967295.9999995,
    2147483647.5, 123456789.123456789,
    // huge and tiny
    1e22, 1e23, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 5e-324, -5e-324, 0x1.8p-1070,
    // no numbers
    INF, -INF, NaN, -NaN, std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
    std::bit_cast<double>(std::uint64_t{0xFFF8000000000123})};

TEST(ListingLine, HardScoresAsPrintf) {
    const std::size_t n = std::size(HARD_SCORES);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const LineArgs a{static_cast<int>(i * n + j), "Name", "ab cd", HARD_SCORES[i], HARD_SCORES[j],
                             HARD_SCORES[(i + j) % n]};
            ASSERT_TRUE(sameAsPrintf(a));
        }
    }
}

TEST(ListingLine, HardTextsAndNumbersAsPrintf) {
    // Fields of exactly their column's size and not terminated: nothing
    // behind them may be read (the sanitizer build sees it).
    const std::vector<char> name60(60, 'z');
    const std::vector<char> opt20(20, 'o');
    const std::vector<char> place50(50, 'p');
    const std::string n59(59, 'n');
    const std::string n61(61, 'n');
    const char* const names[] = {"",          "A",         "Tomas Vrielek", "\xc3\x89mile \xff\x80\x7f",
                                 n59.c_str(), n61.c_str(), name60.data(),   "Ab\0cd"};
    const std::string m19(19, 'm');
    const std::string m49(49, 'm');
    const std::string m51(51, 'm');
    const char* const middles[] = {"",          "ab at eb et", m19.c_str(),    m49.c_str(),
                                   m51.c_str(), opt20.data(),  place50.data(), "ab\0cd"};
    const int numbers[] = {1, 9, 10, 99, 100, 1000, INT_MAX, 0, -1, INT_MIN};
    for (const int number : numbers) {
        for (const char* name : names) {
            for (const char* middle : middles) {
                // Only the normal line may read a field of 20 bytes.
                const bool only20 = middle == opt20.data();
                ASSERT_TRUE(sameAsPrintf(
                    {number, name, middle, 5.22, 9.5, 10},
                    only20 ? std::initializer_list<bool>{false} : std::initializer_list<bool>{false, true}));
            }
        }
    }
}

TEST(ListingLine, RandomScoresAsPrintf) {
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> score(0, 10);
    std::uniform_int_distribution<int> typed(0, 100000);
    std::uniform_int_distribution<int> exponent(-80, 40);
    std::vector<double> values(1000000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        switch (i % 5) {
            case 4:  // any digits at magnitudes around the exact path's edges
                values[i] =
                    std::ldexp(std::bit_cast<double>((gen() >> 12) | 0x3FF0000000000000), exponent(gen));
                break;
            case 0:  // any bits: huge, tiny, subnormal, infinite, no number
                values[i] = std::bit_cast<double>(gen());
                break;
            case 1:
                values[i] = score(gen);
                break;
            case 2:  // typed with four decimals, as the entry reads them
                values[i] = typed(gen) / 10000.0;
                break;
            default:
                values[i] = -score(gen);
                break;
        }
    }
    std::shuffle(values.begin(), values.end(), gen);
    // Every value in every column, and in both kinds of line.
    int failures = 0;
    for (std::size_t i = 0; i + 2 < values.size() && failures < 10; ++i) {
        const LineArgs a{static_cast<int>(i), "Name", "ab", values[i], values[i + 1], values[i + 2]};
        const bool successful = i % 2 == 0;
        if (fastLine(successful, a) != printfLine(successful, a)) {
            ++failures;
            sameAsPrintf(a);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(ListingLine, NumbersCountedUpAsPrintf) {
    // From 0 across every new digit, and on from the widest ones.
    for (const int start : {0, 999999999, INT_MAX - 3}) {
        LineNumberT number = lineNumber(start);
        const long long steps = start == 0 ? 1100000 : 3;
        for (long long n = start + 1LL; n - start <= steps; ++n) {
            nextLineNumber(number);
            ASSERT_EQ(std::string(number.digits, number.size), std::to_string(n));
        }
    }
}

TEST(ListingLine, ScoresNearTiesAsPrintf) {
    // Every x.xx5 up to 1000 and every x.xxxxxx5 up to 1, with both
    // neighbours and both signs, and every score typed with four decimals.
    std::vector<double> values;
    const auto withNeighbours = [&values](double d) {
        for (const double v : {std::nextafter(d, -INF), d, std::nextafter(d, INF)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    };
    for (int j = 0; j < 100000; ++j) {
        withNeighbours((10.0 * j + 5) / 1000);
    }
    for (int j = 0; j < 100000; ++j) {
        withNeighbours((10.0 * j + 5) / 1e7);
    }
    for (int j = 0; j <= 100000; ++j) {
        values.push_back(j / 10000.0);
    }
    int failures = 0;
    for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
        // Each value in each column.
        const LineArgs a{static_cast<int>(i), "Name", "ab", values[i], values[i], values[i]};
        const bool successful = i % 2 == 0;
        if (fastLine(successful, a) != printfLine(successful, a)) {
            ++failures;
            sameAsPrintf(a);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(ListingLine, ListingsOfManyLongLinesAsPrintf) {
    // Lines of the longest kind among them, so that a listing is written out
    // in several parts.
    const PlacesT places = placesFrom("1\nab," + std::string(50, 'P') + ",1\n");
    std::vector<CandT> recs;
    for (int i = 0; i < 300; ++i) {
        CandT c = makeCand(std::string(60, static_cast<char>('a' + i % 26)).c_str(),
                           i % 2 == 0 ? "ab" : "ab cd ef gh ij kl mn", 0, 0);
        c.bac = i % 3 == 0 ? -DBL_MAX : 9.87654321;
        c.avg = i % 5 == 0 ? -DBL_MAX : 9.995;
        c.final = i % 7 == 0 ? -DBL_MAX : 2.675;
        recs.push_back(c);
    }
    for (const KindT kind : {KindT::NORMAL, KindT::SUCCESSFUL}) {
        std::string expected;
        int n = 0;
        for (const CandT& c : recs) {
            const char* place = findCode(c.opt, places);
            const char* middle = kind == KindT::NORMAL ? c.opt : place != nullptr ? place : "";
            expected += printfLine(kind == KindT::SUCCESSFUL, {++n, c.name, middle, c.bac, c.avg, c.final});
        }
        EXPECT_EQ(captured([&](std::FILE* out) { showContents(recs, places, kind, out); }), expected);
    }
}

}  // namespace
