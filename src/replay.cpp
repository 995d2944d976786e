// The replay of an admission in memory, with the reason for every outcome:
// what a run of the records would give, or gave, and why.
#include "replay.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "ranking.hpp"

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

StatusT replayAdmission(std::vector<CandT> recs, const PlacesT& places, ReplayT& replay) {
    replay = ReplayT{};
    const StatusT status = sortRecords(recs, KeyT::FINAL_SCORE);
    if (status != STATUS_OK) {
        return status;
    }
    PlacesT seats;
    if (!copyPlaces(places, seats)) {
        std::fputs("No memory for a copy of the places table\n", stderr);
        return STATUS_TOO_BIG;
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
    replay.held = tallyPlaces(replay.ok, places);
    return STATUS_OK;
}

namespace {

void putOutcome(const CandT& cand, const OutcomeT& o, const ReplayT& replay, const PlacesT& places,
                std::FILE* out) {
    const PlaceT* place = o.place >= 0 ? &placeAt(places, o.place) : nullptr;
    const auto putPlace = [&] {
        putFirstLine(place->code, sizeof place->code - 1, out);
        std::fputc(' ', out);
        putFirstLine(place->name, sizeof place->name - 1, out);
    };
    switch (o.reason) {
        case ADMITTED:
            std::fputs("admitted: ", out);
            putPlace();
            break;
        case AVERAGE_BELOW_5:
            if (std::isnan(cand.avg)) {
                std::fputs("refused: average is no number", out);
            } else {
                // Every digit: an average of 4.999 must not read as 5.00.
                std::fputs("refused: average ", out);
                putScore(cand.avg, out);
                std::fputs(" below 5", out);
            }
            break;
        case NO_KNOWN_OPTION:
            std::fputs("refused: no option names a known place", out);
            break;
        case KNOWN_OPTION_FULL:
            std::fputs("refused: first known option ", out);
            putPlace();
            std::fprintf(out, " was full (cut-off %.2lf)",
                         replay.held.tally[static_cast<std::size_t>(o.place)].cutOff);
            break;
        case KNOWN_OPTION_NO_SEATS:
            std::fputs("refused: first known option ", out);
            putPlace();
            std::fputs(" has no seats", out);
            break;
    }
    std::fputc('\n', out);
}

void putOutcomeCsv(int rank, const CandT& cand, const OutcomeT& o, const PlacesT& places, std::FILE* out) {
    std::fprintf(out, "%d,", rank);
    putCsvField(cand.name, strnlen(cand.name, NAME_CHARS), out);
    std::fputc(',', out);
    putScore(cand.final, out);
    std::fputs(o.reason == ADMITTED ? ",admitted," : ",refused,", out);
    if (o.place >= 0) {
        putPlaceFields(placeAt(places, o.place), out);
    } else {
        std::fputc(',', out);
    }
    std::fprintf(out, ",%s\r\n", reasonWord(o.reason));
}

}  // namespace

void showWhy(const ReplayT& replay, const PlacesT& places, bool csv, std::FILE* out) {
    if (csv) {
        std::fputs("rank,name,final,outcome,code,place,reason\r\n", out);
    }
    for (std::size_t k = 0; k < replay.ranked.size(); ++k) {
        const CandT& cand = replay.ranked[k];
        const int rank = static_cast<int>(k) + 1;
        if (csv) {
            putOutcomeCsv(rank, cand, replay.outcomes[k], places, out);
        } else {
            std::fprintf(out, "%d.%-60.60s fin=%5.2lf ", rank, cand.name, cand.final);
            putOutcome(cand, replay.outcomes[k], replay, places, out);
        }
    }
}
