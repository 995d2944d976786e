// The replay of an admission in memory, with the reason for every outcome:
// what a run of the records would give, or gave, and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "listing.hpp"
#include "places.hpp"
#include "ranking.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "status.hpp"
#include "table.hpp"

// The word for the reason in CSV: "admitted", "average-below-5", ...
const char* reasonWord(ReasonT reason);

struct ReplayT {
    std::vector<CandT> ranked;       // in the order the run ranks them
    std::vector<OutcomeT> outcomes;  // one per ranked record
    std::vector<CandT> ok;           // the successful file the run writes
    PlaceTalliesT tallies;           // `ok` tallied by place
};

// Ranks `recs` with the run's sort and gives seats with the run's
// assignment, one candidate at a time, on a copy of `places`, which keeps
// its seats. Fails as the sort does (more than `maxRecords`, 0 for no
// limit), or with STATUS_TOO_BIG when there is no memory for the copy; the
// message is on the error stream.
StatusT replayAdmission(std::vector<CandT> recs, const PlacesT& places, ReplayT& replay,
                        std::size_t maxRecords = DEFAULT_MAX_RECORDS);

// One row per candidate in rank order: rank, name, final, outcome
// ("admitted" or "refused"), code and place (won, or the one that refused;
// none for the first two reasons), reason (the word).
TableT whyTable(const ReplayT& replay, const PlacesT& places);
// For people: one line per candidate in rank order, the rank, the name, the
// final score and the place won or why none.
void showWhy(const ReplayT& replay, const PlacesT& places, std::FILE* out);
