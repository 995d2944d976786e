// The replay of an admission in memory, with the reason for every outcome:
// what a run of the records would give, or gave, and why.
#include "replay.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "listingline.hpp"
#include "ranking.hpp"

// Seats the ranked records in memory and tells the reason for each outcome, as tables and as text.
// replayAdmission fills a ReplayT with the order, one outcome per rank, the last rank admitted to
// each place and, when records are kept, the ranked copies, the admitted records and the tallies.
// The functions after it read that result by rank, counted from 0. The tables and the text need a
// replay that kept its records, while waitingLists and one form of tiedAtCutOff do without them.
const ReasonTextT REASONS[REASON_COUNT] = {
    {"admitted", "admitted: ", "", nullptr, "admitted", "a"},
    {"average-below-5", nullptr, "", "The average is below 5", "refused, the average is below 5", "b"},
    {"no-known-option", "refused: no option names a known place", "", "No option names a known place",
     "refused, no option names a known place", "r"},
    {"known-option-full", "refused: first known option ", " was full", "The first known option was full",
     "refused, the place was full", "r"},
    {"known-option-no-seats", "refused: first known option ", " has no seats",
     "The first known option has no seats", "refused, the place has no seats", "r"},
};

// Ranks record numbers rather than records, then takes one assignOne turn per rank. `recs` and
// `places` stay as they were. On failure `replay` holds no outcomes: too many records leave it
// empty, a failed copy of the places leaves just `from` filled.
StatusT replayAdmission(std::span<const CandT> recs, const PlacesT& places, ReplayT& replay,
                        std::size_t maxRecords, ReplayKeepT keep) {
    replay = ReplayT{};
    StatusT status = rankable(recs.size(), maxRecords);
    if (!status.ok()) {
        return status;
    }
    replay.from.resize(recs.size());
    rankOrder(recs.data(), recs.size(), replay.from.data());
    PlacesT seats;
    // The turns count seats down in this copy, while `places` keeps the numbers from before the
    // first turn. assignOne needs both to tell a place that ran full from one that had no seats to
    // begin with.
    if (!copyPlaces(places, seats)) {
        return failure("No memory for a copy of the places table\n", StatusKindT::TOO_BIG);
    }
    const bool kept = keep == ReplayKeepT::RECORDS;
    const std::size_t n = recs.size();
    replay.outcomes.reserve(n);
    if (kept) {
        replay.ranked.reserve(n);
        replay.ok.reserve(n);
    }
    const CodeIndexT known(places);
    replay.last.assign(static_cast<std::size_t>(places.nPlaces), NOBODY);
    // The records in rank order, each fetched a few turns ahead.
    constexpr std::size_t AHEAD = 8;
    for (std::size_t k = 0; k < n; ++k) {
        // Rank order jumps about in `recs`, so a record is asked for before its turn. The test
        // keeps the index inside `from`: with 10 records, turns 0 and 1 fetch ranks 8 and 9 and
        // the rest fetch nothing.
        if (k + AHEAD < n) {
            __builtin_prefetch(&recs[replay.from[k + AHEAD]]);
        }
        const CandT& cand = recs[replay.from[k]];
        const OutcomeT o = assignOne(cand, seats, places, known);
        replay.outcomes.push_back(o);
        if (kept) {
            replay.ranked.push_back(cand);
        }
        if (o.reason == ADMITTED) {
            if (kept) {
                replay.ok.push_back(cand);
                // The code goes into the copy in `ok`; the one in `ranked` keeps the options as
                // they were entered.
                storeWonCode(replay.ok.back(), placeAt(places, o.place));
            }
            // Ranks rise, so the last write stands: admissions to a place at turns 2, 5 and 9
            // leave 9, the rank whose score later refusals are compared with.
            replay.last[static_cast<std::size_t>(o.place)] = k;
        }
    }
    if (kept) {
        // Waits for the loop to end, so that the tallies cover the whole of `ok`, with the won
        // codes in place.
        replay.tallies = tallyPlaces(replay.ok, places);
    }
    return StatusKindT::OK;
}

namespace {

// Whether rank `k` was refused a full place on a tie, with the final
// score of each rank from `finalOf`.
template <typename FinalOfT>
bool tiedWith(const ReplayT& replay, std::size_t k, FinalOfT finalOf) {
    const OutcomeT& o = replay.outcomes[k];
    // Other refusals can carry place -1, which would index far outside `last` once cast to an
    // unsigned number.
    if (o.reason != KNOWN_OPTION_FULL) {
        return false;
    }
    const std::size_t last = replay.last[static_cast<std::size_t>(o.place)];
    // As the ranking compares them: at single precision, -0 equal to +0,
    // and a score that is no number equal to none.
    return last != NOBODY && toSingle(finalOf(k)) == toSingle(finalOf(last));
}

}  // namespace

bool tiedAtCutOff(const ReplayT& replay, std::size_t k) {
    return tiedWith(replay, k, [&replay](std::size_t r) { return replay.ranked[r].final; });
}

// For a replay that kept no records: `from` leads from the rank to the record, so `recs` must be
// the records of the replay, in the same order.
bool tiedAtCutOff(const ReplayT& replay, std::size_t k, std::span<const CandT> recs) {
    return tiedWith(replay, k, [&](std::size_t r) { return recs[replay.from[r]].final; });
}

namespace {

enum WhyColumnT { W_RANK, W_NAME, W_FINAL, W_OUTCOME, W_CODE, W_PLACE, W_REASON, W_TIED, W_COLUMNS };

// `d` with `decimals` decimals, as "%.*f" writes it.
std::string fixed(double d, int decimals) {
    // Room for the longest double: a sign, 309 digits, the point and the 17 decimals whyDecimals
    // may ask for make 328 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
    return buf;
}

double cutOffOf(const ReplayT& replay, const OutcomeT& o) {
    return replay.tallies.tally[static_cast<std::size_t>(o.place)].cutOff;
}

}  // namespace

// Adds decimals until the score and the cut-off print differently, so that a refusal can be seen
// from its figures: 8.123 against 8.124 reads 8.12 twice with two decimals, so the result is 3.
// Reads `ranked` and `tallies`, so the replay must have kept its records.
int whyDecimals(const ReplayT& replay, std::size_t k) {
    constexpr int TWO = 2;
    constexpr int MOST = 17;  // beyond this a double has no digits left to differ in
    const OutcomeT& o = replay.outcomes[k];
    // A tie stays at two decimals: more could show a difference in the doubles that the ranking,
    // at single precision, does not count.
    if (o.reason != KNOWN_OPTION_FULL || tiedAtCutOff(replay, k)) {
        return TWO;
    }
    const double final = replay.ranked[k].final;
    const double cutOff = cutOffOf(replay, o);
    // Equal scores would run on to 17 decimals for nothing, and infinities or NaN have no decimals
    // to tell them apart.
    if (final == cutOff || !std::isfinite(final) || !std::isfinite(cutOff)) {
        return TWO;
    }
    int decimals = TWO;
    while (decimals < MOST && fixed(final, decimals) == fixed(cutOff, decimals)) {
        ++decimals;
    }
    return decimals;
}

TableT whyTable(const ReplayT& replay, const PlacesT& places) {
    TableT t;
    t.sheet = "why";
    t.columns = {{"rank", "Rank"}, {"name", "Name"},   {"final", "Final"},   {"outcome", "Outcome"},
                 {"code", "Code"}, {"place", "Place"}, {"reason", "Reason"}, {"tied", "Tied"}};
    t.rows = replay.ranked.size();
    // The row function holds references, so `replay` and `places` must outlive the table. Its
    // cells are indexed by WhyColumnT, whose order has to match the column list above.
    t.row = [&replay, &places](std::size_t r, CellT* cells) {
        const CandT& cand = replay.ranked[r];
        const OutcomeT& o = replay.outcomes[r];
        cells[W_RANK] = countCell(static_cast<int64_t>(r) + 1);
        cells[W_NAME] = fieldCell(cand.name, NAME_CHARS);
        cells[W_FINAL] = rankedCell(cand.final);
        cells[W_OUTCOME] = textCell(o.reason == ADMITTED ? "admitted" : "refused");
        // For an admission this is the place won, for a refusal the place that was full or had no
        // seats.
        if (o.place >= 0) {
            const PlaceT& p = placeAt(places, o.place);
            cells[W_CODE] = fieldCell(p.code, sizeof p.code - 1);
            cells[W_PLACE] = fieldCell(p.name, sizeof p.name - 1);
        } else {
            cells[W_CODE] = noCell();
            cells[W_PLACE] = noCell();
        }
        cells[W_REASON] = textCell(reasonText(o.reason).token);
        cells[W_TIED] = tiedAtCutOff(replay, r) ? textCell("yes") : noCell();
    };
    return t;
}

void putOutcome(const ReplayT& replay, const PlacesT& places, std::size_t k, std::FILE* out) {
    const CandT& cand = replay.ranked[k];
    const OutcomeT& o = replay.outcomes[k];
    const ReasonTextT& words = reasonText(o.reason);
    // This reason has a null `why` in REASONS, which must not reach fputs, so its words are made
    // here from the average itself.
    if (o.reason == AVERAGE_BELOW_5) {
        if (std::isnan(cand.avg)) {
            std::fputs("refused: average is no number", out);
        } else {
            // Every digit: an average of 4.999 must not read as 5.00.
            std::fprintf(out, "refused: average %s below 5", scoreText(cand.avg).c_str());
        }
    } else {
        std::fputs(words.why, out);
        if (o.place >= 0) {
            const PlaceT& p = placeAt(places, o.place);
            putPlaceLabel(fieldCell(p.code, sizeof p.code - 1), fieldCell(p.name, sizeof p.name - 1), out);
        }
        std::fputs(words.whyAfter, out);
    }
    if (o.reason == KNOWN_OPTION_FULL) {
        // The same number of decimals as showWhy gives the final score, so the two figures on a
        // line can be compared.
        std::fprintf(out, " (cut-off %s)", fixed(cutOffOf(replay, o), whyDecimals(replay, k)).c_str());
        // Equal keys keep their file order in the ranking, so an admitted candidate with the same
        // score must stand earlier in the file.
        if (tiedAtCutOff(replay, k)) {
            std::fputs("; tied with the last admitted, who is earlier in the file", out);
        }
    }
}

void showWhy(const ReplayT& replay, const PlacesT& places, std::FILE* out) {
    const TableT t = whyTable(replay, places);
    // Ranks to the right and names padded by characters, so the scores
    // stand in one column whatever the names and however many there are.
    const int rankWidth = decimalDigits(t.rows);
    CellT cells[W_COLUMNS];
    for (std::size_t r = 0; r < t.rows; ++r) {
        t.row(r, cells);
        std::fprintf(out, "%*lld.", rankWidth, static_cast<long long>(cells[W_RANK].count));
        putPaddedText(cells[W_NAME].text, NAME_WIDTH, out);
        std::fprintf(out, " fin=%5.*lf ", whyDecimals(replay, r), cells[W_FINAL].score);
        putOutcome(replay, places, r, out);
        std::fputc('\n', out);
    }
}

WaitingT waitingLists(const ReplayT& replay, const PlacesT& places) {
    std::vector<int32_t> placeOf;
    placeOf.reserve(replay.outcomes.size());
    for (const OutcomeT& o : replay.outcomes) {
        // Waiting means refused by a full first known option; the others get -1. A place without
        // seats has no waiting list, though its outcome names it.
        placeOf.push_back(o.reason == KNOWN_OPTION_FULL ? o.place : -1);
    }
    return groupsByPlace(placeOf, places.nPlaces);
}

namespace {

enum WaitingColumnT { Q_CODE, Q_PLACE, Q_POSITION, Q_RANK, Q_NAME, Q_FINAL, Q_COLUMNS };

}  // namespace

TableT waitingTable(const WaitingT& waiting, const ReplayT& replay, const PlacesT& places) {
    TableT t;
    t.sheet = "waiting";
    t.columns = {{"code", "Code"}, {"place", "Place"}, {"position", "Position"},
                 {"rank", "Rank"}, {"name", "Name"},   {"final", "Final"}};
    t.rows = waiting.order.size();
    // `waiting` must come from this same `replay`, as its entries are ranks into `outcomes` and
    // `ranked`. The three references must outlive the table.
    t.row = [&waiting, &replay, &places](std::size_t r, CellT* cells) {
        const std::size_t k = waiting.order[r];
        const int32_t i = replay.outcomes[k].place;
        const PlaceT& p = placeAt(places, i);
        cells[Q_CODE] = fieldCell(p.code, sizeof p.code - 1);
        cells[Q_PLACE] = fieldCell(p.name, sizeof p.name - 1);
        // Positions start again at 1 for each place: with a group starting at row 4, row 6 is
        // position 3.
        cells[Q_POSITION] =
            countCell(static_cast<int64_t>(r - waiting.start[static_cast<std::size_t>(i)]) + 1);
        cells[Q_RANK] = countCell(static_cast<int64_t>(k) + 1);
        cells[Q_NAME] = fieldCell(replay.ranked[k].name, NAME_CHARS);
        cells[Q_FINAL] = rankedCell(replay.ranked[k].final);
    };
    return t;
}

void showWaiting(const WaitingT& waiting, const ReplayT& replay, const PlacesT& places, std::FILE* out) {
    const TableT heads = summaryTable(replay.tallies, places);
    const TableT rows = waitingTable(waiting, replay, places);
    // Positions and ranks to the right, names padded by characters, so the
    // scores of every place stand in one column.
    const int positionWidth = decimalDigits(largestGroup(waiting.start));
    const int rankWidth = decimalDigits(replay.ranked.size());
    CellT head[S_COLUMNS];
    CellT cells[Q_COLUMNS];
    // Row i of the summary and group i of `waiting` are taken as the same place. A place nobody
    // waits for still gets its heading, with waiting 0, since its start equals the next one.
    for (std::size_t i = 0; i < heads.rows; ++i) {
        heads.row(i, head);
        std::fputs(i > 0 ? "\n" : "", out);
        putPlaceLabel(head[S_CODE], head[S_PLACE], out);
        std::fprintf(out, ": seats %lld, admitted %lld, waiting %zu\n",
                     static_cast<long long>(head[S_SEATS].count),
                     static_cast<long long>(head[S_ADMITTED].count), waiting.start[i + 1] - waiting.start[i]);
        for (std::size_t r = waiting.start[i]; r < waiting.start[i + 1]; ++r) {
            rows.row(r, cells);
            std::fprintf(out, "  %*lld. rank %*lld  ", positionWidth,
                         static_cast<long long>(cells[Q_POSITION].count), rankWidth,
                         static_cast<long long>(cells[Q_RANK].count));
            putPaddedText(cells[Q_NAME].text, NAME_WIDTH, out);
            std::fprintf(out, " fin=%5.2lf\n", cells[Q_FINAL].score);
        }
    }
}
