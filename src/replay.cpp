// The replay of an admission in memory, with the reason for every outcome:
// what a run of the records would give, or gave, and why.
#include "replay.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "listingline.hpp"
#include "ranking.hpp"
#include "report.hpp"

const char* reasonWord(ReasonT reason) {
    switch (reason) {
        case ADMITTED:
            return "admitted";
        case AVERAGE_BELOW_5:
            return "average-below-5";
        case NO_KNOWN_OPTION:
            return "no-known-option";
        case KNOWN_OPTION_FULL:
            return "known-option-full";
        case KNOWN_OPTION_NO_SEATS:
            return "known-option-no-seats";
    }
    return "";
}

StatusT replayAdmission(std::vector<CandT> recs, const PlacesT& places, ReplayT& replay,
                        std::size_t maxRecords) {
    replay = ReplayT{};
    StatusT status = sortRecords(recs, KeyT::FINAL_SCORE, maxRecords);
    if (status != STATUS_OK) {
        return status;
    }
    PlacesT seats;
    if (!copyPlaces(places, seats)) {
        return failure("No memory for a copy of the places table\n", STATUS_TOO_BIG);
    }
    replay.outcomes.reserve(recs.size());
    replay.ok.reserve(recs.size());
    for (const CandT& cand : recs) {
        const OutcomeT o = assignOne(cand, seats, places);
        replay.outcomes.push_back(o);
        if (o.reason == ADMITTED) {
            replay.ok.push_back(cand);
            storeWonCode(replay.ok.back(), placeAt(places, o.place));
        }
    }
    replay.ranked = std::move(recs);
    replay.tallies = tallyPlaces(replay.ok, places);
    return STATUS_OK;
}

namespace {

enum WhyColumnT { W_RANK, W_NAME, W_FINAL, W_OUTCOME, W_CODE, W_PLACE, W_REASON, W_COLUMNS };

}  // namespace

TableT whyTable(const ReplayT& replay, const PlacesT& places) {
    TableT t;
    t.sheet = "why";
    t.columns = {{"rank", "Rank"}, {"name", "Name"},   {"final", "Final"},  {"outcome", "Outcome"},
                 {"code", "Code"}, {"place", "Place"}, {"reason", "Reason"}};
    t.rows = replay.ranked.size();
    t.row = [&replay, &places](std::size_t r, CellT* cells) {
        const CandT& cand = replay.ranked[r];
        const OutcomeT& o = replay.outcomes[r];
        cells[W_RANK] = countCell(static_cast<int64_t>(r) + 1);
        cells[W_NAME] = fieldCell(cand.name, NAME_CHARS);
        cells[W_FINAL] = scoreCell(cand.final);
        cells[W_OUTCOME] = textCell(o.reason == ADMITTED ? "admitted" : "refused");
        if (o.place >= 0) {
            const PlaceT& p = placeAt(places, o.place);
            cells[W_CODE] = fieldCell(p.code, sizeof p.code - 1);
            cells[W_PLACE] = fieldCell(p.name, sizeof p.name - 1);
        } else {
            cells[W_CODE] = noCell();
            cells[W_PLACE] = noCell();
        }
        cells[W_REASON] = textCell(reasonWord(o.reason));
    };
    return t;
}

namespace {

// Why the candidate of row `cells` got what they got, in words.
void putOutcome(const CandT& cand, const OutcomeT& o, const CellT* cells, const ReplayT& replay,
                std::FILE* out) {
    switch (o.reason) {
        case ADMITTED:
            std::fputs("admitted: ", out);
            putPlaceLabel(cells[W_CODE], cells[W_PLACE], out);
            break;
        case AVERAGE_BELOW_5:
            if (std::isnan(cand.avg)) {
                std::fputs("refused: average is no number", out);
            } else {
                // Every digit: an average of 4.999 must not read as 5.00.
                std::fprintf(out, "refused: average %s below 5", scoreText(cand.avg).c_str());
            }
            break;
        case NO_KNOWN_OPTION:
            std::fputs("refused: no option names a known place", out);
            break;
        case KNOWN_OPTION_FULL:
            std::fputs("refused: first known option ", out);
            putPlaceLabel(cells[W_CODE], cells[W_PLACE], out);
            std::fprintf(out, " was full (cut-off %.2lf)",
                         replay.tallies.tally[static_cast<std::size_t>(o.place)].cutOff);
            break;
        case KNOWN_OPTION_NO_SEATS:
            std::fputs("refused: first known option ", out);
            putPlaceLabel(cells[W_CODE], cells[W_PLACE], out);
            std::fputs(" has no seats", out);
            break;
    }
    std::fputc('\n', out);
}

}  // namespace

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
        std::fprintf(out, " fin=%5.2lf ", cells[W_FINAL].score);
        putOutcome(replay.ranked[r], replay.outcomes[r], cells, replay, out);
    }
}
