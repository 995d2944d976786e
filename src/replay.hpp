// The replay of an admission in memory, with the reason for every outcome:
// what a run of the records would give, or gave, and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "listing.hpp"
#include "places.hpp"
#include "ranking.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "status.hpp"
#include "table.hpp"

// What is said of each reason, wherever people read it.
struct ReasonTextT {
    const char* token;     // the word in CSV and workbooks: "known-option-full"
    const char* why;       // --why: the words before the place, or all of them where none is named
    const char* whyAfter;  // --why: the words after the place
    const char* counted;   // the page's count of the refused by reason; null for the admitted
    const char* bar;       // the page: a bar's title
    const char* barClass;  // the page: a bar's colour
};
// In ReasonT order.
extern const ReasonTextT REASONS[REASON_COUNT];
inline const ReasonTextT& reasonText(ReasonT reason) { return REASONS[reason]; }

struct ReplayT {
    std::vector<CandT> ranked;       // in the order the run ranks them, where they are kept
    std::vector<uint32_t> from;      // per ranked record: its number in the file, from 0
    std::vector<OutcomeT> outcomes;  // one per ranked record
    std::vector<CandT> ok;           // the successful file the run writes, where it is kept
    PlaceTalliesT tallies;           // `ok` tallied by place, where it is kept
    std::vector<std::size_t> last;   // per place: the rank (from 0) of the last admitted, or NOBODY
};
constexpr std::size_t NOBODY = SIZE_MAX;

// What a replay keeps beside the outcomes: the views read the ranked
// records and the successful file; a look at the outcomes alone reads the
// replayed records through `from`, and needs no copy of them.
enum class ReplayKeepT : unsigned char { RECORDS, OUTCOMES };

// Whether the candidate of rank `k` (from 0) was refused a full place with
// the final score, as the ranking compares it, of the last admitted there:
// equal scores are taken in file order, so that one is earlier in the file.
bool tiedAtCutOff(const ReplayT& replay, std::size_t k);
// The same of a replay that kept the outcomes alone, of the records `recs`.
bool tiedAtCutOff(const ReplayT& replay, std::size_t k, std::span<const CandT> recs);

// Ranks `recs` with the run's sort and gives seats with the run's
// assignment, one candidate at a time, on a copy of `places`, which keeps
// its seats. Fails as the sort does (more than `maxRecords`, 0 for no
// limit), or with TOO_BIG when there is no memory for the copy.
StatusT replayAdmission(std::span<const CandT> recs, const PlacesT& places, ReplayT& replay,
                        std::size_t maxRecords = DEFAULT_MAX_RECORDS,
                        ReplayKeepT keep = ReplayKeepT::RECORDS);

// One row per candidate in rank order: rank, name, final, outcome
// ("admitted" or "refused"), code and place (won, or the one that refused;
// none for the first two reasons), reason (the word), tied ("yes" where
// tiedAtCutOff, else none).
TableT whyTable(const ReplayT& replay, const PlacesT& places);
// For people: one line per candidate in rank order, the rank, the name, the
// final score and the place won or why none.
void showWhy(const ReplayT& replay, const PlacesT& places, std::FILE* out);

// How many decimals show the final score of rank `k` beside the cut-off
// that refused it: 2, or as many as tell the two apart where they are not
// tied but show the same two decimals.
int whyDecimals(const ReplayT& replay, std::size_t k);
// The outcome of rank `k` in words, as --why gives it: "admitted: CODE
// PLACE" or "refused: " and the reason.
void putOutcome(const ReplayT& replay, const PlacesT& places, std::size_t k, std::FILE* out);

// The waiting lists: for every place in table order, the candidates
// refused because it was full, their first known option, in rank order.
// `order` holds ranks (from 0).
using WaitingT = GroupsT;
WaitingT waitingLists(const ReplayT& replay, const PlacesT& places);
// One row per waiting candidate: code, place, position (from 1 within the
// place), rank, name, final.
TableT waitingTable(const WaitingT& waiting, const ReplayT& replay, const PlacesT& places);
// For people: every place's heading (code, name, seats, admitted, waiting),
// then its list, aligned as the lists per place are.
void showWaiting(const WaitingT& waiting, const ReplayT& replay, const PlacesT& places, std::FILE* out);
