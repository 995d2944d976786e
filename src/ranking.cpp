// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#include "ranking.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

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

bool outOfOrder(const ElementT& earlier, const ElementT& later, KeyT keyType) {
    if (keyType == REAL) {
        return later.key.average > earlier.key.average;
    }
    // Keys are zero behind their terminator, so comparing all the bytes
    // orders them as comparing the strings would, only faster.
    return std::memcmp(earlier.key.name, later.key.name, sizeof earlier.key.name) < 0;
}

// Neighbour exchanges, every pass to its end: n(n-1)/2 comparisons, and only
// entries strictly out of order move, so equal keys keep their order.
void order(std::vector<ElementT>& t, KeyT keyType) {
    const std::size_t n = t.size();
    for (std::size_t p = 0; p + 1 < n; ++p) {
        for (std::size_t i = 1; i < n - p; ++i) {
            if (outOfOrder(t[i - 1], t[i], keyType)) {
                std::swap(t[i - 1], t[i]);
            }
        }
    }
}

ElementT keyOf(const CandT& rec, int32_t nb, KeyT keyType) {
    ElementT e{};
    e.nb = nb;
    if (keyType == REAL) {
        e.key.average = toSingle(rec.final);
    } else {
        std::memset(e.key.name, 0, sizeof e.key.name);
        std::memcpy(e.key.name, rec.name, strnlen(rec.name, sizeof rec.name));
    }
    return e;
}

}  // namespace

StatusT sortFile(std::vector<CandT>& recs, KeyT keyType) {
    if (recs.size() > static_cast<std::size_t>(MAX_RECORDS)) {
        std::fputs("Too many records\n", stderr);
        return STATUS_TOO_BIG;
    }
    std::vector<ElementT> t;
    t.reserve(recs.size());
    for (std::size_t j = 0; j < recs.size(); ++j) {
        t.push_back(keyOf(recs[j], static_cast<int32_t>(j), keyType));
    }
    order(t, keyType);
    std::vector<CandT> sorted;
    sorted.reserve(recs.size());
    for (const ElementT& e : t) {
        sorted.push_back(recs[static_cast<std::size_t>(e.nb)]);
    }
    recs = std::move(sorted);
    return STATUS_OK;
}

PlaceChoiceT choosePlace(const CandT& cand, const OptT* places, int32_t nOptions) {
    // Written so that an average that is no number fails too.
    const bool below5 = !(cand.avg >= 5);
    // A hand-made record need not terminate its options.
    const std::size_t len = strnlen(cand.opt, sizeof cand.opt);
    const char* p = cand.opt;
    const char* const end = cand.opt + len;
    while (p < end) {
        while (p < end && *p == ' ') {
            ++p;
        }
        const char* start = p;
        while (p < end && *p != ' ') {
            ++p;
        }
        if (p == start) {
            break;
        }
        const int32_t i = findOption(start, static_cast<std::size_t>(p - start), places, nOptions);
        if (i >= 0) {
            // The first known option decides, full or not.
            return {!below5 && places[i].avail > 0 ? i : -1, i, below5};
        }
    }
    return {-1, -1, below5};
}

int32_t findPlace(const CandT& cand, const OptT* places, int32_t nOptions) {
    return choosePlace(cand, places, nOptions).place;
}

void selectCand(const std::vector<CandT>& ranked, PlacesT& places, std::vector<CandT>& ok,
                std::vector<CandT>& ko) {
    for (CandT rec : ranked) {
        const int32_t i = findPlace(rec, places.opts.get(), places.nOptions);
        if (i < 0) {
            ko.push_back(rec);
            continue;
        }
        OptT& place = places.opts[i];
        // The code with its zero; the rest of opt keeps what it held.
        std::memcpy(rec.opt, place.code, strnlen(place.code, sizeof place.code - 1) + 1);
        --place.avail;
        ok.push_back(rec);
    }
}
