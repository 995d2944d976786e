// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#include "ranking.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "candidateline.hpp"

float toSingle(double d) {
    // C++ leaves a conversion beyond the float range undefined.
    if (!std::isfinite(d) || std::fabs(d) <= static_cast<double>(FLT_MAX)) {
        return static_cast<float>(d);
    }
    // Halfway between FLT_MAX and the next power of two rounds away.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    const float big = std::fabs(d) < limit ? FLT_MAX : INFINITY;
    return d < 0 ? -big : big;
}

namespace {

// One entry of the key table: 8 bytes a record.
struct RankKeyT {
    uint32_t key;  // the final score at single precision, as bits whose unsigned order is rank order
    uint32_t nb;   // record number
};

// The bits of a final score that order as unsigned numbers best first;
// -0 and +0 are the same key.
uint32_t rankBits(float f) {
    const auto u = std::bit_cast<uint32_t>(f == 0.0f ? 0.0f : f);
    return (u & 0x80000000U) != 0 ? u : ~u & 0x7FFFFFFFU;
}

// A stable radix sort of t[0..n) on DIGITS digits of BITS bits each,
// `digit(entry, d)` the d-th from the least significant, with room for n
// entries at `scratch`; the digits that all entries share are skipped.
template <int DIGITS, int BITS, typename EntryT, typename DigitT>
void radixSort(EntryT* t, std::size_t n, EntryT* scratch, DigitT digit) {
    constexpr std::size_t BUCKETS = std::size_t{1} << BITS;
    std::vector<std::size_t> count(DIGITS * BUCKETS, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < DIGITS; ++d) {
            ++count[static_cast<std::size_t>(d) * BUCKETS + digit(t[i], d)];
        }
    }
    EntryT* from = t;
    EntryT* to = scratch;
    for (int d = 0; d < DIGITS; ++d) {
        std::size_t* c = count.data() + static_cast<std::size_t>(d) * BUCKETS;
        if (c[digit(from[0], d)] == n) {
            continue;  // every entry has this digit
        }
        std::size_t sum = 0;
        for (std::size_t b = 0; b < BUCKETS; ++b) {
            const std::size_t here = c[b];
            c[b] = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            to[c[digit(from[i], d)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != t) {
        std::copy(from, from + n, t);
    }
}

// Below this many entries a comparison sort is quicker than the passes.
constexpr std::size_t SHORT = 64;

// A stable sort of the entries by key: 11 + 11 + 10 bits.
void sortKeys(RankKeyT* t, std::size_t n, RankKeyT* scratch) {
    if (n < SHORT) {
        std::stable_sort(t, t + n, [](const RankKeyT& a, const RankKeyT& b) { return a.key < b.key; });
        return;
    }
    constexpr int BITS = 11;
    radixSort<3, BITS>(t, n, scratch, [](const RankKeyT& e, int d) -> std::size_t {
        return (e.key >> (d * BITS)) & ((1U << BITS) - 1);
    });
}

// A name's first 16 bytes as two numbers, the bytes behind its end as
// zeros, complemented so that they order ascending as the names descend:
// the low word first, so that the bytes of the key are its radix digits
// from the least significant.
struct NameKeyT {
    uint64_t low;
    uint64_t high;
    uint32_t at;
};

NameKeyT nameKey(const CandT& rec, uint32_t at) {
    // Two words of the name, the bytes from its first zero on cleared; a
    // word with no zero has the first of the next cleared by the same mask.
    constexpr uint64_t ONES = 0x0101010101010101;
    constexpr uint64_t HIGHS = 0x8080808080808080;
    uint64_t w[2] = {};
    std::memcpy(w, rec.name, sizeof w);
    uint64_t keep = ~uint64_t{0};
    for (uint64_t& word : w) {
        word &= keep;
        const uint64_t zeros = (word - ONES) & ~word & HIGHS;
        if (zeros != 0) {
            word &= (uint64_t{1} << (std::countr_zero(zeros) - 7)) - 1;
            keep = 0;
        }
    }
    // Little-endian words read as big-endian numbers order as the bytes do.
    static_assert(std::endian::native == std::endian::little, "name keys read words as little-endian");
    return {~__builtin_bswap64(w[1]), ~__builtin_bswap64(w[0]), at};
}

// Strictly before in descending name order, equal names by position.
bool nameBefore(const NameKeyT& a, const NameKeyT& b, const CandT* recs) {
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    // Equal heads that hold the end of the name are equal names.
    if ((a.low & 0xFF) != 0xFF) {
        constexpr std::size_t REST = sizeof(CandT::name) - 16;
        const int c = std::strncmp(recs[a.at].name + 16, recs[b.at].name + 16, REST);
        if (c != 0) {
            return c > 0;
        }
    }
    return a.at < b.at;
}

}  // namespace

std::vector<uint32_t> finalScoreOrder(const std::vector<CandT>& recs) {
    const std::size_t n = recs.size();
    std::vector<uint32_t> at(n);
    {
        // Tables that are filled before they are read need no zeros first.
        const auto t = std::make_unique_for_overwrite<RankKeyT[]>(n);
        const auto scratch = std::make_unique_for_overwrite<RankKeyT[]>(n);
        for (std::size_t j = 0; j < n; ++j) {
            t[j] = {rankBits(toSingle(recs[j].final)), static_cast<uint32_t>(j)};
        }
        // A final score that is no number is out of order with no neighbour
        // in the exchanges of neighbours that define the order: it stays,
        // and each stretch between two such scores is sorted alone.
        std::size_t start = 0;
        for (std::size_t j = 0; j <= n; ++j) {
            if (j == n || std::isnan(recs[j].final)) {
                sortKeys(t.get() + start, j - start, scratch.get());
                start = j + 1;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            at[k] = t[k].nb;
        }
    }
    return at;
}

void orderByName(const CandT* recs, uint32_t* at, std::size_t n) {
    const auto keys = std::make_unique_for_overwrite<NameKeyT[]>(n);
    for (std::size_t k = 0; k < n; ++k) {
        keys[k] = nameKey(recs[at[k]], at[k]);
    }
    NameKeyT* const first = keys.get();
    const auto before = [recs](const NameKeyT& a, const NameKeyT& b) { return nameBefore(a, b, recs); };
    if (n < SHORT) {
        // Positions tell equal names apart: a total order, so no stable sort needed.
        std::sort(first, first + n, before);
    } else {
        // Descending by the heads, equal heads in the order of their positions,
        // as they came; names longer than the heads then by their rest.
        const auto scratch = std::make_unique_for_overwrite<NameKeyT[]>(n);
        radixSort<16, 8>(first, n, scratch.get(), [](const NameKeyT& e, int d) -> std::size_t {
            return static_cast<const unsigned char*>(static_cast<const void*>(&e))[d];
        });
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && keys[j].high == keys[i].high && keys[j].low == keys[i].low) {
                ++j;
            }
            if (j - i > 1 && (keys[i].low & 0xFF) != 0xFF) {
                std::sort(first + i, first + j, before);
            }
            i = j;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        at[k] = keys[k].at;
    }
}

void arrangeRecords(CandT* recs, uint32_t* at, std::size_t n) {
    // Cycle by cycle; a placed entry names itself.
    for (std::size_t start = 0; start < n; ++start) {
        if (at[start] == start) {
            continue;
        }
        const CandT held = recs[start];
        std::size_t j = start;
        for (;;) {
            const std::size_t from = at[j];
            at[j] = static_cast<uint32_t>(j);
            if (from == start) {
                recs[j] = held;
                break;
            }
            recs[j] = recs[from];
            j = from;
        }
    }
}

namespace {

StatusT sortAndTell(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords,
                    std::vector<uint32_t>* from) {
    // Record numbers are 32 bits wide: 480 GB of records.
    if (beyondLimit(recs.size(), maxRecords) || recs.size() > UINT32_MAX) {
        return failure("Too many records\n", STATUS_TOO_BIG);
    }
    std::vector<uint32_t> at;
    if (keyType == KeyT::FINAL_SCORE) {
        at = finalScoreOrder(recs);
    } else {
        at.resize(recs.size());
        for (std::size_t j = 0; j < at.size(); ++j) {
            at[j] = static_cast<uint32_t>(j);
        }
        orderByName(recs.data(), at.data(), at.size());
    }
    if (from != nullptr) {
        *from = at;
    }
    arrangeRecords(recs.data(), at.data(), at.size());
    return STATUS_OK;
}

}  // namespace

StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords) {
    return sortAndTell(recs, keyType, maxRecords, nullptr);
}

StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords,
                    std::vector<uint32_t>& from) {
    return sortAndTell(recs, keyType, maxRecords, &from);
}

PlaceChoiceT choosePlace(const CandT& cand, const PlaceT* places, int32_t nPlaces) {
    // Written so that an average that is no number fails too.
    const bool below5 = !(cand.avg >= 5);
    // A hand-made record need not terminate its options.
    CodesT codes = codesOf(cand.opt, strnlen(cand.opt, sizeof cand.opt));
    std::string_view code;
    while (nextCode(codes, code)) {
        const int32_t i = placeOfOption(code.data(), code.size(), places, nPlaces);
        if (i >= 0) {
            // The first known option decides, full or not.
            return {!below5 && places[i].seats > 0 ? i : -1, i, below5};
        }
    }
    return {-1, -1, below5};
}

int32_t findPlace(const CandT& cand, const PlaceT* places, int32_t nPlaces) {
    return choosePlace(cand, places, nPlaces).place;
}

OutcomeT assignOne(const CandT& cand, PlacesT& left, const PlacesT& table) {
    const PlaceChoiceT choice = choosePlace(cand, left.entries.get(), left.nPlaces);
    if (choice.place >= 0) {
        placeAt(left, choice.place).seats -= 1;
        return {ADMITTED, choice.place, choice.decidedBy};
    }
    if (choice.averageBelow5) {
        return {AVERAGE_BELOW_5, -1, choice.decidedBy};
    }
    if (choice.decidedBy < 0) {
        return {NO_KNOWN_OPTION, -1, -1};
    }
    // A place that had seats in the table can only refuse because they were gone.
    const bool noSeats = placeAt(table, choice.decidedBy).seats <= 0;
    return {noSeats ? KNOWN_OPTION_NO_SEATS : KNOWN_OPTION_FULL, choice.decidedBy, choice.decidedBy};
}

void storeWonCode(CandT& rec, const PlaceT& place) {
    std::memcpy(rec.opt, place.code, strnlen(place.code, sizeof place.code - 1) + 1);
}

void assignSeats(const std::vector<CandT>& ranked, PlacesT& places, std::vector<CandT>& ok,
                 std::vector<CandT>& ko) {
    // Room for all in either, so neither grows by copies.
    ok.reserve(ok.size() + ranked.size());
    ko.reserve(ko.size() + ranked.size());
    for (CandT rec : ranked) {
        // The run needs no reason: the table may be its own seats left.
        const OutcomeT o = assignOne(rec, places, places);
        if (o.reason != ADMITTED) {
            ko.push_back(rec);
            continue;
        }
        storeWonCode(rec, placeAt(places, o.place));
        ok.push_back(rec);
    }
}

std::size_t splitBySeats(std::vector<CandT>& ranked, PlacesT& places) {
    const std::size_t n = ranked.size();
    // The successful from the front, the others from the back, then turned
    // round: both in rank order, in one table of positions.
    std::vector<uint32_t> at(n);
    std::size_t nOk = 0;
    std::size_t back = n;
    for (std::size_t k = 0; k < n; ++k) {
        CandT& rec = ranked[k];
        const OutcomeT o = assignOne(rec, places, places);
        if (o.reason == ADMITTED) {
            storeWonCode(rec, placeAt(places, o.place));
            at[nOk++] = static_cast<uint32_t>(k);
        } else {
            at[--back] = static_cast<uint32_t>(k);
        }
    }
    std::reverse(at.begin() + static_cast<std::ptrdiff_t>(nOk), at.end());
    orderByName(ranked.data(), at.data() + nOk, n - nOk);
    arrangeRecords(ranked.data(), at.data(), n);
    return nOk;
}
