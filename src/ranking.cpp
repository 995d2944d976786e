// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#include "ranking.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "candline.hpp"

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

// Strictly before; a final score that is no number is before nothing and
// nothing is before it.
bool before(const ElementT& a, const ElementT& b, KeyT keyType) {
    if (keyType == KeyT::FINAL_SCORE) {
        return a.key.final > b.key.final;
    }
    // Keys are zero behind their terminator, so comparing all the bytes
    // orders them as comparing the strings would, only faster.
    return std::memcmp(a.key.name, b.key.name, sizeof a.key.name) > 0;
}

// The order of neighbour exchanges that swap only entries strictly out of
// order, in n log n. Such exchanges keep equal keys in their order, and an
// entry whose final score is no number is out of order with neither
// neighbour: it never moves and nothing passes it. So their result is the
// stable sort of each stretch between two such entries, which this is.
// `at` receives the positions in `t` in their new order; the table itself
// stays, so the merge needs room for positions only, not for entries.
void order(const std::vector<ElementT>& t, KeyT keyType, std::vector<int32_t>& at) {
    at.resize(t.size());
    for (std::size_t j = 0; j < t.size(); ++j) {
        at[j] = static_cast<int32_t>(j);
    }
    const auto entry = [&t](int32_t i) -> const ElementT& { return t[static_cast<std::size_t>(i)]; };
    const auto less = [&](int32_t a, int32_t b) { return before(entry(a), entry(b), keyType); };
    const auto fixed = [&](int32_t i) {
        return keyType == KeyT::FINAL_SCORE && std::isnan(entry(i).key.final);
    };
    for (auto start = at.begin(); start != at.end();) {
        const auto stop = std::find_if(start, at.end(), fixed);
        std::stable_sort(start, stop, less);
        start = stop == at.end() ? stop : stop + 1;
    }
}

ElementT keyOf(const CandT& rec, int32_t nb, KeyT keyType) {
    ElementT e{};
    e.nb = nb;
    if (keyType == KeyT::FINAL_SCORE) {
        e.key.final = toSingle(rec.final);
    } else {
        std::memset(e.key.name, 0, sizeof e.key.name);
        std::memcpy(e.key.name, rec.name, strnlen(rec.name, sizeof rec.name));
    }
    return e;
}

}  // namespace

StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType) {
    if (recs.size() > static_cast<std::size_t>(MAX_RECORDS)) {
        std::fputs("Too many records\n", stderr);
        return STATUS_TOO_BIG;
    }
    std::vector<ElementT> t;
    t.reserve(recs.size());
    for (std::size_t j = 0; j < recs.size(); ++j) {
        t.push_back(keyOf(recs[j], static_cast<int32_t>(j), keyType));
    }
    std::vector<int32_t> at;
    order(t, keyType, at);
    // Place k gets the record numbered at[k]. Moved in place, cycle by
    // cycle, so the records are held once; a placed entry names itself.
    for (std::size_t start = 0; start < at.size(); ++start) {
        if (static_cast<std::size_t>(at[start]) == start) {
            continue;
        }
        const CandT held = recs[start];
        std::size_t j = start;
        for (;;) {
            const auto from = static_cast<std::size_t>(t[static_cast<std::size_t>(at[j])].nb);
            at[j] = static_cast<int32_t>(j);
            if (from == start) {
                recs[j] = held;
                break;
            }
            recs[j] = recs[from];
            j = from;
        }
    }
    return STATUS_OK;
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
    const PlaceChoiceT choice = choosePlace(cand, left.opts.get(), left.nPlaces);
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
