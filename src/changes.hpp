// What changed since results were published: the successful file of an
// earlier run against the outcome now, candidate by candidate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "places.hpp"
#include "record.hpp"
#include "replay.hpp"
#include "table.hpp"

enum ChangeKindT {
    CHANGE_ADMITTED = 0,  // admitted now, not among the admitted before
    CHANGE_LOST = 1,      // admitted before, a candidate now and refused
    CHANGE_MOVED = 2,     // admitted before and now, to another place
    CHANGE_GONE = 3,      // admitted before, no longer a candidate
};
constexpr int CHANGE_KINDS = 4;

struct ChangeT {
    ChangeKindT kind;
    std::size_t now;      // the rank now (from 0), or NOBODY when gone
    std::size_t before;   // the record of the earlier file (from 0), or NOBODY when newly admitted
    int32_t placeBefore;  // or -1
    int32_t placeNow;     // or -1
};

// The outcome now: `recs` in rank order, with `replay` their replay, or,
// where `replay` is null, a successful file as it stands, all admitted.
struct NowT {
    std::span<const CandT> recs;
    const ReplayT* replay;
    const char* file;  // names it where a successful file says nothing of the refused
};

// Every candidate whose outcome differs between `before` (a successful
// file, each record holding the code of a place of `places`) and `now`, in
// the order of the rank now, those gone at the end in the order of
// `before`. A candidate is the same in both when the name is; where a name
// is held more than once in either, its records are matched by name, bac
// and average first, and the rest in file order.
std::vector<ChangeT> findChanges(const std::vector<CandT>& before, const NowT& now, const PlacesT& places);

// One row per change: change (the word), rank (now; none when gone),
// name, final, code_before, place_before, code_now, place_now.
TableT changesTable(const std::vector<ChangeT>& changes, const std::vector<CandT>& before, const NowT& now,
                    const PlacesT& places);
// For people: one line per change, the word, the rank now, the name, the
// final score, the place before and the outcome now as --why words it.
void showChanges(const std::vector<ChangeT>& changes, const std::vector<CandT>& before, const NowT& now,
                 const PlacesT& places, std::FILE* out);
// "3 changes: 1 admitted, 1 lost, 0 moved, 1 gone"
std::string changesCount(const std::vector<ChangeT>& changes);
