// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#include "ranking.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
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

// The record numbers lo..hi-1 into at[lo..hi), stably by their keys:
// 11 + 11 + 10 bits, the key of each entry looked up as it moves.
void sortStretch(const uint32_t* keys, std::size_t lo, std::size_t hi, uint32_t* at, uint32_t* scratch) {
    for (std::size_t j = lo; j < hi; ++j) {
        at[j] = static_cast<uint32_t>(j);
    }
    const std::size_t n = hi - lo;
    if (n < SHORT) {
        std::stable_sort(at + lo, at + hi, [keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        return;
    }
    constexpr int BITS = 11;
    radixSort<3, BITS>(at + lo, n, scratch, [keys](uint32_t e, int d) -> std::size_t {
        return (keys[e] >> (d * BITS)) & ((1U << BITS) - 1);
    });
}

// --- the name sort: the names' bytes from a depth they all share, eight
// (or four) at a time, as keys beside the entries' positions; an MSD radix
// sort of those in place, few entries by comparison, and the names read
// again only where their keys are the same ---

constexpr std::size_t NAME_BYTES = sizeof(CandT::name);

// A word of a name's bytes from `depth` (four or eight), those from its
// end (or its field's) on as zeros, as a number that orders ascending as
// the names descend. The word lies inside the record, whatever the depth.
template <typename WordT>
WordT nameWord(const char* name, std::size_t depth) {
    static_assert(std::endian::native == std::endian::little, "name words are read as little-endian");
    static_assert(offsetof(CandT, name) + NAME_BYTES + sizeof(WordT) <= sizeof(CandT));
    constexpr WordT ONES = static_cast<WordT>(0x0101010101010101ULL);
    constexpr WordT HIGHS = static_cast<WordT>(0x8080808080808080ULL);
    WordT w = 0;
    std::memcpy(&w, name + depth, sizeof w);
    // A name that fills its field ends with it.
    const std::size_t inField = NAME_BYTES - std::min(depth, NAME_BYTES);
    if (inField < sizeof w) {
        w &= static_cast<WordT>((WordT{1} << (8 * inField)) - 1);
    }
    // The lowest bit set marks the first zero byte exactly.
    const WordT zeros = (w - ONES) & ~w & HIGHS;
    if (zeros != 0) {
        w &= static_cast<WordT>((WordT{1} << (std::countr_zero(zeros) - 7)) - 1);
    }
    if constexpr (sizeof(WordT) == 8) {
        return ~__builtin_bswap64(w);
    } else {
        return ~__builtin_bswap32(w);
    }
}

// A byte of a word that stands for the end of the name.
constexpr uint32_t ENDED = 0xFF;

// Eight bytes at `p` as a number whose low byte is the first.
uint64_t word8(const char* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Where the names `s` and `first` first differ from byte `from` on, eight
// bytes at a time, or `upTo` when they do not before it; the words read lie
// inside the records.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): two names, a stretch of them
std::size_t sameUpTo(const char* s, const char* first, std::size_t from, std::size_t upTo) {
    static_assert(offsetof(CandT, name) + NAME_BYTES + 7 <= sizeof(CandT));
    for (std::size_t d = from; d < upTo; d += 8) {
        const uint64_t differ = word8(s + d) ^ word8(first + d);
        if (differ != 0) {
            return std::min(upTo, d + static_cast<std::size_t>(std::countr_zero(differ)) / 8);
        }
    }
    return upTo;
}

// How far ahead records are fetched while they are read out of order.
constexpr std::size_t AHEAD = 16;

// Up to this many entries are put in order by a comparison sort of their
// keys and positions; more by their keys' bytes.
constexpr std::size_t FEW_NAMES = 32;

template <typename WordT>
struct NameSortT {
    const CandT* recs;
    const uint32_t* at;  // the record numbers in the order given, which equal names keep
    WordT* key;          // per entry: name bytes from the depth at hand
    uint32_t* pos;       // per entry: its position in `at`

    static constexpr int LAST_BYTE = static_cast<int>(sizeof(WordT)) - 1;

    const char* name(std::size_t i) const { return recs[at[pos[i]]].name; }
    static bool ended(WordT w) { return (w & ENDED) == ENDED; }

    // The keys of entries lo..hi-1 from `depth`.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range and a depth into its names
    void fill(std::size_t lo, std::size_t hi, std::size_t depth) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (i + AHEAD < hi) {
                __builtin_prefetch(name(i + AHEAD) + depth);
            }
            key[i] = nameWord<WordT>(name(i), depth);
        }
    }

    // How many bytes all names of the range share, eight at a time; at
    // least `depth`, at most to the first name's end.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range and a depth into its names
    std::size_t shared(std::size_t lo, std::size_t hi, std::size_t depth) const {
        const char* first = name(lo);
        std::size_t common = strnlen(first, NAME_BYTES);
        for (std::size_t i = lo + 1; i < hi && common > depth; ++i) {
            if (i + AHEAD < hi) {
                __builtin_prefetch(name(i + AHEAD) + depth);
            }
            common = sameUpTo(name(i), first, depth, common);
        }
        return common;
    }

    // All entries, positions 0..n-1: keys from the bytes every name shares
    // as a few names spread over them do (checked as the keys are taken, so
    // the names are read once), or else from what all of them share.
    void sortAll(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            pos[i] = static_cast<uint32_t>(i);
        }
        constexpr std::size_t SAMPLES = 64;
        const std::size_t step = std::max<std::size_t>(1, n / SAMPLES);
        const char* first = name(0);
        std::size_t depth = strnlen(first, NAME_BYTES);
        for (std::size_t i = step; i < n && depth > 0; i += step) {
            depth = sameUpTo(name(i), first, 0, depth);
        }
        bool shares = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + AHEAD < n) {
                __builtin_prefetch(name(i + AHEAD));
            }
            const char* s = name(i);
            shares = shares && sameUpTo(s, first, 0, depth) == depth;
            key[i] = nameWord<WordT>(s, depth);
        }
        if (!shares) {
            depth = shared(0, n, 0);
            fill(0, n, depth);
        }
        sortKeys(0, n, depth);
    }

    // Entries lo..hi-1 whose keys from `depth` are taken.
    void sortKeys(std::size_t lo, std::size_t hi, std::size_t depth) {
        for (;;) {
            if (hi - lo < 2) {
                return;
            }
            if (hi - lo <= FEW_NAMES) {
                sortFew(lo, hi, depth);
                return;
            }
            if (!std::all_of(key + lo + 1, key + hi, [w = key[lo]](WordT k) { return k == w; })) {
                sortByByte(lo, hi, 0, depth);
                return;
            }
            if (ended(key[lo])) {
                sameNames(lo, hi);
                return;
            }
            depth = shared(lo, hi, depth + sizeof(WordT));
            fill(lo, hi, depth);
        }
    }

    void sameNames(std::size_t lo, std::size_t hi) const { std::sort(pos + lo, pos + hi); }

    // Entries whose keys are the same but hold no name's end: by the bytes after.
    void deeper(std::size_t lo, std::size_t hi, std::size_t depth) {
        fill(lo, hi, depth + sizeof(WordT));
        sortKeys(lo, hi, depth + sizeof(WordT));
    }

    // A few entries by key and position; then each run of the same keys further.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range and a depth into its names
    void sortFew(std::size_t lo, std::size_t hi, std::size_t depth) {
        struct EntryT {
            WordT key;
            uint32_t pos;
        };
        const std::size_t n = hi - lo;
        EntryT entries[FEW_NAMES];
        for (std::size_t j = 0; j < n; ++j) {
            entries[j] = {key[lo + j], pos[lo + j]};
        }
        std::sort(entries, entries + n, [](const EntryT& a, const EntryT& b) {
            return a.key != b.key ? a.key < b.key : a.pos < b.pos;
        });
        for (std::size_t j = 0; j < n; ++j) {
            key[lo + j] = entries[j].key;
            pos[lo + j] = entries[j].pos;
        }
        for (std::size_t j = 0; j < n;) {
            std::size_t e = j + 1;
            while (e < n && entries[e].key == entries[j].key) {
                ++e;
            }
            // Equal keys that hold a name's end are the same names, in order.
            if (e - j > 1 && !ended(entries[j].key)) {
                deeper(lo + j, lo + e, depth);
            }
            j = e;
        }
    }

    // In place by byte `b` of the keys (0 the most significant), then each
    // bucket further.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range, a byte of its keys, a depth
    void sortByByte(std::size_t lo, std::size_t hi, int b, std::size_t depth) {
        const int shift = 8 * (LAST_BYTE - b);
        const auto digit = [shift](WordT w) { return static_cast<std::size_t>(w >> shift) & 0xFF; };
        std::size_t count[256] = {};
        std::size_t least = 255;
        std::size_t most = 0;
        for (std::size_t i = lo; i < hi; ++i) {
            const std::size_t d = digit(key[i]);
            ++count[d];
            least = std::min(least, d);
            most = std::max(most, d);
        }
        // Only the buckets from the least digit to the most are visited.
        std::size_t end[256];
        std::size_t next[256];
        std::size_t sum = lo;
        for (std::size_t c = least; c <= most; ++c) {
            next[c] = sum;
            sum += count[c];
            end[c] = sum;
        }
        if (least != most) {
            // Each entry swapped straight into its bucket.
            for (std::size_t c = least; c <= most; ++c) {
                while (next[c] < end[c]) {
                    const std::size_t i = next[c];
                    WordT w = key[i];
                    uint32_t p = pos[i];
                    for (std::size_t d = digit(w); d != c; d = digit(w)) {
                        const std::size_t j = next[d]++;
                        std::swap(w, key[j]);
                        std::swap(p, pos[j]);
                    }
                    key[i] = w;
                    pos[i] = p;
                    ++next[c];
                }
            }
        }
        for (std::size_t c = least, start = lo; c <= most; start = end[c], ++c) {
            if (end[c] - start < 2) {
                continue;
            }
            if (c == ENDED) {
                sameNames(start, end[c]);  // names that end here are the same
            } else if (b == LAST_BYTE) {
                deeper(start, end[c], depth);
            } else if (end[c] - start <= FEW_NAMES) {
                sortFew(start, end[c], depth);
            } else {
                sortByByte(start, end[c], b + 1, depth);
            }
        }
    }
};

template <typename WordT>
void sortByName(const CandT* recs, uint32_t* at, std::size_t n) {
    const auto key = std::make_unique_for_overwrite<WordT[]>(n);
    const auto pos = std::make_unique_for_overwrite<uint32_t[]>(n);
    NameSortT<WordT> sorter{recs, at, key.get(), pos.get()};
    sorter.sortAll(n);
    // The record numbers in their new order, through the keys' room.
    for (std::size_t i = 0; i < n; ++i) {
        key[i] = at[pos[i]];
    }
    std::copy(key.get(), key.get() + n, at);
}

}  // namespace

void rankOrder(const CandT* recs, std::size_t n, uint32_t* at) {
    // Tables that are filled before they are read need no zeros first.
    const auto keys = std::make_unique_for_overwrite<uint32_t[]>(n);
    const auto scratch = std::make_unique_for_overwrite<uint32_t[]>(n);
    // A final score that is no number is out of order with no neighbour in
    // the exchanges of neighbours that define the order: it stays, and each
    // stretch between two such scores is sorted alone.
    std::size_t start = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (std::isnan(recs[j].final)) {
            sortStretch(keys.get(), start, j, at, scratch.get());
            at[j] = static_cast<uint32_t>(j);
            start = j + 1;
        } else {
            keys[j] = rankBits(toSingle(recs[j].final));
        }
    }
    sortStretch(keys.get(), start, n, at, scratch.get());
}

std::vector<uint32_t> finalScoreOrder(const std::vector<CandT>& recs) {
    std::vector<uint32_t> at(recs.size());
    rankOrder(recs.data(), recs.size(), at.data());
    return at;
}

void orderByName(const CandT* recs, uint32_t* at, std::size_t n, bool narrow) {
    if (n < 2) {
        return;
    }
    if (narrow) {
        sortByName<uint32_t>(recs, at, n);
    } else {
        sortByName<uint64_t>(recs, at, n);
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

StatusT rankable(std::size_t n, std::size_t maxRecords) {
    // Record numbers are 32 bits wide: 480 GB of records.
    if (beyondLimit(n, maxRecords) || n > UINT32_MAX) {
        return failure("Too many records\n", StatusKindT::TOO_BIG);
    }
    return StatusKindT::OK;
}

namespace {

StatusT sortAndTell(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords,
                    std::vector<uint32_t>* from) {
    StatusT status = rankable(recs.size(), maxRecords);
    if (!status.ok()) {
        return status;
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
    return StatusKindT::OK;
}

}  // namespace

StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords) {
    return sortAndTell(recs, keyType, maxRecords, nullptr);
}

StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords,
                    std::vector<uint32_t>& from) {
    return sortAndTell(recs, keyType, maxRecords, &from);
}

namespace {

// The place of the first option of `opt` (its `len` bytes) that names one,
// or -1.
int32_t firstKnownPlace(const char* opt, std::size_t len, const PlacesT& places) {
    CodesT codes = codesOf(opt, len);
    std::string_view code;
    while (nextCode(codes, code)) {
        const int32_t i = placeOfOption(code.data(), code.size(), places);
        if (i >= 0) {
            return i;
        }
    }
    return -1;
}

// The choice of a candidate whose first known option names place `known`.
PlaceChoiceT choiceFor(const CandT& cand, int32_t known, const PlacesT& places) {
    // Written so that an average that is no number fails too.
    const bool below5 = !(cand.avg >= 5);
    // The first known option decides, full or not.
    return {known >= 0 && !below5 && placeAt(places, known).seats > 0 ? known : -1, known, below5};
}

OutcomeT assignChoice(const PlaceChoiceT& choice, PlacesT& left, const PlacesT& table) {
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

}  // namespace

PlaceChoiceT choosePlace(const CandT& cand, const PlacesT& places) {
    // A hand-made record need not terminate its options.
    return choiceFor(cand, firstKnownPlace(cand.opt, strnlen(cand.opt, sizeof cand.opt), places), places);
}

OutcomeT assignOne(const CandT& cand, PlacesT& left, const PlacesT& table) {
    return assignChoice(choosePlace(cand, left), left, table);
}

OutcomeT assignOne(const CandT& cand, PlacesT& left, const PlacesT& table, const CodeIndexT& known) {
    return assignChoice(choiceFor(cand, known.firstKnown(cand.opt, sizeof cand.opt), left), left, table);
}

void storeWonCode(CandT& rec, const PlaceT& place) {
    std::memcpy(rec.opt, place.code, strnlen(place.code, sizeof place.code - 1) + 1);
}

SeatingT::SeatingT(PlacesT& table, std::size_t n) : places(table), known(table), admitted(n) {}

void SeatingT::seat(const CandT& cand) {
    // The run needs no reason: the table may be its own seats left.
    if (assignOne(cand, places, places, known).reason == ADMITTED) {
        admitted[turns] = true;
        ++nOk;
    }
    ++turns;
}

std::size_t SeatingT::split(const CandT* recs, std::vector<uint32_t>& order) {
    const std::size_t n = order.size();
    // The successful to the front in place, the others after them through
    // room for them alone: both in rank order.
    if (nOk < n) {
        const auto others = std::make_unique_for_overwrite<uint32_t[]>(n - nOk);
        std::size_t front = 0;
        std::size_t back = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (admitted[k]) {
                order[front++] = order[k];
            } else {
                others[back++] = order[k];
            }
        }
        std::copy(others.get(), others.get() + back, order.begin() + static_cast<std::ptrdiff_t>(nOk));
    }
    // Beside the records at most 12 bytes a record and the bit above: the
    // order's 4 and the name sort's 12 or, where more are unsuccessful, 8
    // an entry.
    const std::size_t nKo = n - nOk;
    orderByName(recs, order.data() + nOk, nKo, 3 * nKo > 2 * n);
    return nOk;
}

void SeatingT::storeWonCodes(std::span<CandT> recs) {
    for (CandT& rec : recs) {
        // A successful candidate won the first option that names a place.
        const int32_t i = known.firstKnown(rec.opt, sizeof rec.opt);
        if (i >= 0) {
            storeWonCode(rec, placeAt(places, i));
        }
    }
}
