#include "ranking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Sorted {
    StatusT status;
    std::string err;
    std::vector<std::string> names;
    std::vector<CandT> recs;
};

Sorted sortOf(const std::vector<CandT>& in, KeyT key) {
    Sorted s;
    s.recs = in;
    testing::internal::CaptureStderr();
    s.status = sortRecords(s.recs, key);
    // The message comes back with the status; nothing is printed.
    s.err = testing::internal::GetCapturedStderr() + statusText(s.status);
    for (const CandT& c : s.recs) {
        s.names.emplace_back(c.name);
    }
    return s;
}

struct OrderCase {
    const char* what;
    KeyT key;
    std::vector<CandT> in;
    std::vector<std::string> out;
};

CandT withFinal(const char* name, double final) {
    CandT c = makeCand(name, "ab", 0, 0);
    c.final = final;
    return c;
}

TEST(SortRecords, Orders) {
    const OrderCase cases[] = {
        {"best final first",
         KeyT::FINAL_SCORE,
         {withFinal("a", 5), withFinal("b", 9), withFinal("c", 7)},
         {"b", "c", "a"}},
        {"equal finals keep file order",
         KeyT::FINAL_SCORE,
         {withFinal("a", 5), withFinal("b", 8), withFinal("c", 5), withFinal("d", 8)},
         {"b", "d", "a", "c"}},
        {"single precision ties",
         KeyT::FINAL_SCORE,
         {withFinal("first", 9.0000001), withFinal("second", 9.0000002)},
         {"first", "second"}},
        {"negative and huge",
         KeyT::FINAL_SCORE,
         {withFinal("n", -3), withFinal("h", 1e300), withFinal("z", 0)},
         {"h", "z", "n"}},
        {"a final that is no number stays and nothing passes it",
         KeyT::FINAL_SCORE,
         {withFinal("1", 1), withFinal("3", 3), withFinal("nan", NaN), withFinal("5", 5), withFinal("7", 7),
          withFinal("-nan", -NaN), withFinal("2", 2), withFinal("4", 4)},
         {"3", "1", "nan", "7", "5", "-nan", "4", "2"}},
        {"no number first, last and side by side",
         KeyT::FINAL_SCORE,
         {withFinal("nan1", NaN), withFinal("1", 1), withFinal("2", 2), withFinal("nan2", NaN),
          withFinal("nan3", NaN), withFinal("3", 3), withFinal("4", 4), withFinal("nan4", NaN)},
         {"nan1", "2", "1", "nan2", "nan3", "4", "3", "nan4"}},
        {"infinities, and zeros of both signs are equal",
         KeyT::FINAL_SCORE,
         {withFinal("-inf", -INF), withFinal("+0", 0.0), withFinal("-0", -0.0), withFinal("inf", INF)},
         {"inf", "+0", "-0", "-inf"}},
        {"beyond single precision is infinite, and ties",
         KeyT::FINAL_SCORE,
         {withFinal("max", static_cast<double>(FLT_MAX)), withFinal("1e39", 1e39), withFinal("inf", INF)},
         {"1e39", "inf", "max"}},
        {"names descending",
         KeyT::NAME_DESCENDING,
         {withFinal("Adam", 1), withFinal("Zoe", 2), withFinal("Mia", 3)},
         {"Zoe", "Mia", "Adam"}},
        {"lower case before upper case",
         KeyT::NAME_DESCENDING,
         {withFinal("Zoe", 1), withFinal("adam", 2)},
         {"adam", "Zoe"}},
        {"a prefix goes after the longer name",
         KeyT::NAME_DESCENDING,
         {withFinal("Adam", 1), withFinal("Adams", 2)},
         {"Adams", "Adam"}},
        {"bytes compare unsigned",
         KeyT::NAME_DESCENDING,
         {withFinal("z", 1), withFinal("\xc3\x89mile", 2)},
         {"\xc3\x89mile", "z"}},
        {"equal names keep file order",
         KeyT::NAME_DESCENDING,
         {withFinal("Bo", 1), withFinal("Al", 2), withFinal("Bo", 3)},
         {"Bo", "Bo", "Al"}},
        {"one record", KeyT::FINAL_SCORE, {withFinal("only", 1)}, {"only"}},
    };
    for (const OrderCase& c : cases) {
        const Sorted s = sortOf(c.in, c.key);
        EXPECT_EQ(s.status.kind, StatusKindT::OK) << c.what;
        EXPECT_EQ(s.names, c.out) << c.what;
        EXPECT_EQ(s.err, "") << c.what;
    }
}

TEST(SortRecords, EqualNamesKeepFileOrderWhateverTheirScores) {
    const Sorted s =
        sortOf({withFinal("Bo", 1), withFinal("Al", 2), withFinal("Bo", 3)}, KeyT::NAME_DESCENDING);
    const std::vector<CandT>& out = s.recs;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].final, 1);
    EXPECT_EQ(out[1].final, 3);
}

TEST(SortRecords, CopiesWholeRecordsByteForByte) {
    std::vector<CandT> recs;
    for (int i = 0; i < 5; ++i) {
        CandT c = withFinal("name", i);
        // Bytes behind the terminators and the alignment bytes must survive.
        std::memset(c.name + 5, 'A' + i, sizeof c.name - 5);
        std::memset(c.opt + 3, 'a' + i, sizeof c.opt - 3);
        std::memset(c.align, 0xF0 + i, sizeof c.align);
        recs.push_back(c);
    }
    const Sorted s = sortOf(recs, KeyT::FINAL_SCORE);
    const std::vector<CandT> reversed(recs.rbegin(), recs.rend());
    EXPECT_EQ(recordBytes(s.recs), recordBytes(reversed));
}

TEST(SortRecords, NoRecordsSortToNone) {
    const Sorted s = sortOf({}, KeyT::FINAL_SCORE);
    EXPECT_EQ(s.status.kind, StatusKindT::OK);
    EXPECT_TRUE(s.recs.empty());
}

TEST(SortRecords, ThousandRecordsSortWholeAndOneMoreIsRefused) {
    std::vector<CandT> recs;
    for (int i = 0; i < 1000; ++i) {
        recs.push_back(withFinal(("c" + std::to_string(i)).c_str(), i % 7));
    }
    {
        const Sorted s = sortOf(recs, KeyT::FINAL_SCORE);
        EXPECT_EQ(s.status.kind, StatusKindT::OK);
        EXPECT_EQ(s.err, "");
        EXPECT_EQ(s.names.size(), 1000u);
        EXPECT_EQ(s.names.front(), "c6");
    }
    recs.push_back(withFinal("last", 10));
    const Sorted s = sortOf(recs, KeyT::FINAL_SCORE);
    EXPECT_EQ(s.status.kind, StatusKindT::TOO_BIG);
    EXPECT_EQ(s.err, "Too many records\n");
    EXPECT_EQ(recordBytes(s.recs), recordBytes(recs));  // left as it was
}

// The exchange sort at face value: every pass to its end, neighbours
// swapped when strictly out of order.
void exchangeSort(std::vector<CandT>& recs, KeyT key) {
    const auto name = [](const CandT& c) { return std::string(c.name, strnlen(c.name, sizeof c.name)); };
    for (std::size_t p = 0; p + 1 < recs.size(); ++p) {
        for (std::size_t i = 1; i < recs.size() - p; ++i) {
            const bool swap = key == KeyT::FINAL_SCORE ? toSingle(recs[i].final) > toSingle(recs[i - 1].final)
                                                       : name(recs[i - 1]) < name(recs[i]);
            if (swap) {
                std::swap(recs[i - 1], recs[i]);
            }
        }
    }
}

TEST(SortRecords, OrdersAsNeighbourExchangesDo) {
    std::mt19937 gen(15);
    // Few distinct keys, so that ties and stretches between numbers that
    // are none are common.
    const double finals[] = {
        NaN,       -NaN, 0.0,    -0.0,       INF,   -INF,   1,    9.0000001,
        9.0000002, 9,    5e-324, -5e-324,    1e300, -1e300, 1e39, static_cast<double>(FLT_MAX),
        7.25,      -3,   10,     4.999999999};
    const char* const names[] = {"",     "A",    "Adam",     "Adams", "adam", "Zoe",  "Z", "\xc3\x89mile",
                                 "\x80", "\xff", "\xff\x01", "Ad",    "a b",  "A\x7f"};
    std::uniform_int_distribution<std::size_t> pickFinal(0, std::size(finals) - 1);
    std::uniform_int_distribution<std::size_t> pickName(0, std::size(names) - 1);
    std::uniform_real_distribution<double> score(0, 10);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = round < 4 ? 1000 : gen() % 150;
        const KeyT key = round % 2 == 0 ? KeyT::FINAL_SCORE : KeyT::NAME_DESCENDING;
        std::vector<CandT> recs;
        for (std::size_t i = 0; i < n; ++i) {
            // bac tells the records apart
            CandT c = makeCand(names[pickName(gen)], "ab", static_cast<double>(i), 0);
            c.final = gen() % 3 == 0 ? score(gen) : finals[pickFinal(gen)];
            switch (gen() % 8) {
                case 0:  // the longest name, and one that is not terminated
                    std::memset(c.name, 'A' + static_cast<int>(gen() % 3), NAME_CHARS);
                    c.name[NAME_CHARS] = gen() % 2 == 0 ? '\0' : 'x';
                    break;
                case 1:  // bytes behind the terminator do not count
                    std::memset(c.name + std::strlen(c.name) + 1, 'q', 3);
                    break;
                default:
                    break;
            }
            recs.push_back(c);
        }
        std::vector<CandT> expected = recs;
        exchangeSort(expected, key);
        const Sorted s = sortOf(recs, key);
        ASSERT_EQ(s.status.kind, StatusKindT::OK);
        ASSERT_EQ(recordBytes(s.recs), recordBytes(expected)) << "round " << round << ", " << n << " records";
    }
}

// Names that share their first 40 bytes, then differ in a few (high bytes,
// ends at every length, repeats), in an order that is not the file's and
// that equal names keep: the name sort gives what a plain comparison sort
// gives, with either width of keys, also where a few names that do not
// share the beginning lie where a glance at some of the names misses them,
// and where names fill their field and the options after it differ.
TEST(SortRecords, NamesSharingLongPrefixesOrderAsAComparisonSortDoes) {
    const std::string prefix = "Candidate with a rather long name prefix";
    ASSERT_EQ(prefix.size(), 40u);
    const char tails[] = {'a', 'b', 'Z', ' ', '\x01', '\x7f', '\x80', '\xc3', '\xff'};
    const struct {
        std::vector<const char*> strays;  // at positions 1, 2, ... and the last
        bool narrow;
        bool full;  // every other name fills its field
    } cases[] = {
        {{}, false, false},
        {{}, true, false},
        {{"Cand", "Candidate with a rather long name prefiy", "Candidate with a rather long name prefix~"},
         false,
         false},
        {{"", "Candidate with a rather long name prefi", "Zoe"}, true, false},
        {{}, false, true},
        {{}, true, true},
    };
    for (const auto& c : cases) {
        std::mt19937 gen(31);
        std::vector<CandT> recs;
        for (int i = 0; i < 20000; ++i) {
            std::string name = prefix;
            for (std::size_t k = 0, len = gen() % (NAME_CHARS - prefix.size() + 1); k < len; ++k) {
                name += tails[gen() % std::size(tails)];
            }
            CandT r = makeCand(name.c_str(), "ab", 0, 0);
            // Bytes behind the name's end and in the options do not count.
            std::memset(r.name + name.size() + 1, 'q', NAME_CHARS - name.size());
            if (c.full && i % 2 == 0) {
                // Names of the whole field that are often the same, and
                // options after them that seldom are.
                std::memset(r.name + prefix.size(), 'x', sizeof r.name - prefix.size());
                r.name[sizeof r.name - 1] = tails[gen() % 2];
                r.opt[0] = tails[gen() % std::size(tails)];
                r.opt[1] = tails[gen() % std::size(tails)];
            }
            recs.push_back(r);
        }
        std::vector<uint32_t> at(recs.size());
        for (std::size_t k = 0; k < at.size(); ++k) {
            at[k] = static_cast<uint32_t>(k);
        }
        std::shuffle(at.begin(), at.end(), gen);
        for (std::size_t k = 0; k < c.strays.size(); ++k) {
            const std::size_t where = k + 1 < c.strays.size() ? k + 1 : at.size() - 1;
            recs[at[where]] = makeCand(c.strays[k], "ab", 0, 0);
        }
        std::vector<uint32_t> expected = at;
        // Equal names keep their order in `at`.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return std::strncmp(recs[a].name, recs[b].name, sizeof recs[a].name) > 0;
        });
        orderByName(recs.data(), at.data(), at.size(), c.narrow);
        EXPECT_EQ(at, expected) << (c.narrow ? "narrow" : "wide") << ", " << c.strays.size() << " strays"
                                << (c.full ? ", full names" : "");
    }
}

// --- assignment ---

PlacesT table(const std::string& text) { return placesFrom(text); }

struct PlaceCase {
    const char* what;
    const char* opt;
    double avg;
    int32_t expected;
};

TEST(ChoosePlace, Rules) {
    // 0 ab 2 seats, 1 cd none, 2 AB duplicate, 3 ef negative, 4 gh 1 seat
    const PlacesT p = table("5\nab,A,2\ncd,C,0\nAB,Dup,5\nef,E,-1\ngh,G,1\n");
    const PlaceCase cases[] = {
        {"first option with seats", "ab gh", 6, 0},
        {"average below five", "ab", 4.99, -1},
        {"average of exactly five passes", "ab", 5, 0},
        {"average that is no number", "ab", std::nan(""), -1},
        {"case is ignored", "GH", 6, 4},
        {"first known option is full", "cd ab", 6, -1},
        {"negative seats count as full", "ef ab", 6, -1},
        {"unknown codes are skipped", "zz x gh", 6, 4},
        {"duplicate codes reach only the first", "Ab", 6, 0},
        {"blank runs and leading blanks", "   zz    gh  ", 6, 4},
        {"tab does not separate", "zz\tgh", 6, -1},
        {"a longer word is no code", "abc gh", 6, 4},
        {"empty options", "", 9, -1},
        {"blanks only", "    ", 9, -1},
        {"nothing known", "xx yy", 9, -1},
    };
    for (const PlaceCase& c : cases) {
        CandT cand = makeCand("X", c.opt, 9, c.avg);
        EXPECT_EQ(choosePlace(cand, p).place, c.expected) << c.what;
    }
}

TEST(ChoosePlace, UnterminatedOptionsStayInTheRecord) {
    const PlacesT p = table("1\nab,A,2\n");
    CandT cand = makeCand("X", "", 9, 9);
    std::memset(cand.opt, 'q', sizeof cand.opt);  // no terminator at all
    std::memcpy(cand.opt + 18, " ab", 3);
    EXPECT_EQ(choosePlace(cand, p).place, 0);
}

TEST(CodeIndex, FindsThePlaceTheRulesFind) {
    // One- and two-byte codes that share a first byte, case, a duplicate, a
    // byte beyond ASCII, and an entry left empty by a code too long.
    const PlacesT p =
        table("8\na,One,1\nab,Two,1\nAB,Dup,1\nB,Bee,1\nabc,Long,1\n\xc3\xa9,E,1\nzz,Z,0\nc,C,1\n");
    ASSERT_EQ(p.nPlaces, 8);
    const CodeIndexT index(p);
    const char* const words[] = {"a", "A",  "ab",   "aB", "Ab", "b",        "bb",       "abc",
                                 "c", "C",  "zz",   "ZZ", "z",  "\xc3\xa9", "\xc3\x89", "\xc3",
                                 "x", "\t", "a\tb", "",   " ",  "  "};
    std::mt19937 rng(5);
    for (int k = 0; k < 20000; ++k) {
        std::string opt;
        for (std::size_t w = rng() % 6; w > 0; --w) {
            opt += words[rng() % std::size(words)];
            opt += rng() % 4 == 0 ? "  " : " ";
        }
        CandT cand = makeCand("X", "", 9, 9);
        // Every length up to the whole field, which then ends unterminated.
        std::memcpy(cand.opt, opt.data(), std::min(opt.size(), sizeof cand.opt));
        if (opt.size() < sizeof cand.opt) {
            cand.opt[opt.size()] = '\0';
        }
        ASSERT_EQ(index.firstKnown(cand.opt, sizeof cand.opt), choosePlace(cand, p).decidedBy) << opt;
    }
}

struct Split {
    std::vector<CandT> ok;
    std::vector<CandT> ko;
};

// The run's split: the successful in rank order, then the unsuccessful in
// descending name order.
Split assign(std::vector<CandT> ranked, PlacesT& p) {
    const std::size_t nOk = splitBySeats(ranked, p);
    Split s;
    s.ok.assign(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(nOk));
    s.ko.assign(ranked.begin() + static_cast<std::ptrdiff_t>(nOk), ranked.end());
    return s;
}

TEST(SplitBySeats, SplitsInRankOrderAndCountsSeatsDown) {
    PlacesT p = table("3\nab,A,1\ncd,C,0\nef,E,2\n");
    CandT best = makeCand("Best", "AB ef", 9, 9);
    best.opt[10] = 'k';  // behind the terminator: must stay
    const std::vector<CandT> ranked = {best,
                                       makeCand("Second", "ab ef", 9, 8),
                                       makeCand("Third", "zz ef", 8, 8),
                                       makeCand("Weak", "ef", 9, 4),
                                       makeCand("Full", "cd ef", 7, 7),
                                       makeCand("Fourth", "ef", 6, 6)};
    const Split s = assign(ranked, p);
    ASSERT_EQ(s.ok.size(), 3u);
    EXPECT_STREQ(s.ok[0].name, "Best");
    EXPECT_STREQ(s.ok[0].opt, "ab");  // the code as the places file writes it
    EXPECT_EQ(std::memcmp(s.ok[0].opt + 3, best.opt + 3, sizeof best.opt - 3), 0);
    EXPECT_STREQ(s.ok[1].name, "Third");  // zz names no place, so ef decides
    EXPECT_STREQ(s.ok[1].opt, "ef");
    EXPECT_EQ(std::memcmp(s.ok[1].opt + 3, ranked[2].opt + 3, sizeof best.opt - 3), 0);
    EXPECT_STREQ(s.ok[2].name, "Fourth");
    ASSERT_EQ(s.ko.size(), 3u);
    EXPECT_STREQ(s.ko[0].name, "Weak");
    EXPECT_STREQ(s.ko[1].name, "Second");  // ab's only seat went to the better-ranked
    EXPECT_STREQ(s.ko[2].name, "Full");    // cd has no seats; ef is not tried
    EXPECT_EQ(std::memcmp(&s.ko[1], &ranked[1], sizeof(CandT)), 0);  // unchanged
    EXPECT_EQ(placeAt(p, 0).seats, 0);
    EXPECT_EQ(placeAt(p, 1).seats, 0);
    EXPECT_EQ(placeAt(p, 2).seats, 0);
}

}  // namespace

namespace {

// Rounding to single precision, not clamping: beyond FLT_MAX by half an
// ulp of FLT_MAX and more is infinity.
TEST(ToSingle, RoundsAsIeeeDoesNearTheFloatRange) {
    const double max = FLT_MAX;
    const double halfway = max + std::ldexp(1.0, 103);
    const struct {
        double in;
        float out;
    } cases[] = {
        {max, FLT_MAX},
        {std::nextafter(halfway, 0.0), FLT_MAX},
        {halfway, INFINITY},
        {-halfway, -INFINITY},
        {-std::nextafter(halfway, 0.0), -FLT_MAX},
        {1e300, INFINITY},
        {-1e300, -INFINITY},
        {9.0000001, 9.0f},
        {1e-50, 0.0f},
        {-0.0, -0.0f},
        {INFINITY, INFINITY},
    };
    for (const auto& c : cases) {
        const float got = toSingle(c.in);
        EXPECT_EQ(std::memcmp(&got, &c.out, sizeof got), 0) << c.in << " gave " << got;
    }
    EXPECT_TRUE(std::isnan(toSingle(std::nan(""))));
}

}  // namespace
