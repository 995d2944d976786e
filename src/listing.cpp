// Every view of a file of records: the numbered listings the run prints,
// the tables of admission-show with their text for people, and the
// candidate lines that enter the records again.
#include "listing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "candidateline.hpp"
#include "helpers.hpp"
#include "listingline.hpp"

// Records are taken in order and entersAgain judges each one: those it accepts go to `out`, and
// the others are reported through `rep`. A refusal does not stop the loop, so one run reports
// every refused record.
std::size_t showLines(std::span<const CandT> recs, const std::string& fileName, std::FILE* out,
                      ReporterT& rep) {
    std::size_t refused = 0;
    std::size_t n = 0;
    for (const CandT& rec : recs) {
        // Counted before the check, so the messages number records from 1 by their position in the
        // file, refused ones included.
        ++n;
        // Passed to entersAgain to receive the reason. It goes to a %s on refusal, so entersAgain
        // has to set it whenever it returns false.
        const char* why = nullptr;
        if (entersAgain(rec, why)) {
            std::fputs(candidateLine(rec).c_str(), out);
        } else {
            say(rep, "%s: record %zu (%s) cannot be written as a candidate line: %s\n", fileName.c_str(), n,
                fieldText(rec.name).c_str(), why);
            ++refused;
        }
    }
    return refused;
}

void showContents(std::span<const CandT> recs, const PlacesT& places, KindT kind, std::FILE* out,
                  std::size_t before) {
    // The lines printf would print, built without it and written out
    // together: printf's parsing of the format and its digits cost more
    // than all the rest of a run.
    writeNumberedLines(recs, kind == KindT::SUCCESSFUL ? &places : nullptr, out, before);
}

// Rows are not built here: `t.row` makes each one on request. It holds a view of the records and a
// reference to the places, so both must outlive the table.
TableT listingTable(std::span<const CandT> recs, const PlacesT& places, KindT kind) {
    TableT t;
    if (kind == KindT::SUCCESSFUL) {
        t.sheet = "successful";
        t.columns = {{"rank", "Rank"}, {"name", "Name"},   {"code", "Code"},  {"place", "Place"},
                     {"bac", "Bac"},   {"avg", "Average"}, {"final", "Final"}};
    } else {
        t.sheet = "candidates";
        t.columns = {{"rank", "Rank"}, {"name", "Name"},   {"options", "Options"},
                     {"bac", "Bac"},   {"avg", "Average"}, {"final", "Final"}};
    }
    t.rows = recs.size();
    // Cells are laid down one after another, so their order must match the columns chosen above:
    // seven for SUCCESSFUL, six otherwise.
    t.row = [recs, &places, kind](std::size_t r, CellT* cells) {
        const CandT& rec = recs[r];
        *cells++ = countCell(static_cast<int64_t>(r) + 1);
        *cells++ = fieldCell(rec.name, NAME_CHARS);
        *cells++ = fieldCell(rec.opt, OPT_CHARS);
        // The extra cell falls between the code and bac, where the "place" column stands. A code
        // that findCode does not find gives an empty text, which keeps the later cells in their
        // columns.
        if (kind == KindT::SUCCESSFUL) {
            const char* place = findCode(rec.opt, places);
            *cells++ = fieldCell(place != nullptr ? place : "", NAME_CHARS);
        }
        *cells++ = scoreCell(rec.bac);
        *cells++ = scoreCell(rec.avg);
        *cells++ = rankedCell(rec.final);
    };
    return t;
}

// One pass over the records fills both views. `placeOf` gets an entry for every record, -1 kinds
// included, so its indexes stay those of `recs`; `tally` is indexed like the places table.
PlaceTalliesT tallyPlaces(std::span<const CandT> recs, const PlacesT& places) {
    PlaceTalliesT tallies{
        {}, std::vector<PlaceTallyT>(static_cast<std::size_t>(places.nPlaces), PlaceTallyT{0, 0}), 0};
    tallies.placeOf.reserve(recs.size());
    for (const CandT& rec : recs) {
        const int32_t i = placeOfCode(rec.opt, places);
        tallies.placeOf.push_back(i);
        if (i < 0) {
            ++tallies.unknown;
            continue;
        }
        PlaceTallyT& t = tallies.tally[static_cast<std::size_t>(i)];
        // The first record sets the cut-off whatever its score, since the starting 0 would
        // otherwise stay the lowest. Finals 15.5, 12.25 and 14 give 15.5, 12.25 and 12.25. The
        // test reads `admitted` before this record is counted.
        t.cutOff = t.admitted == 0 || rec.final < t.cutOff ? rec.final : t.cutOff;
        ++t.admitted;
    }
    return tallies;
}

// Record numbers are gathered in rising order, then sorted by place alone. With placeOf {1, -1, 0,
// 1} they are {0, 2, 3} before the sort and {2, 0, 3} after it.
std::vector<std::size_t> groupByPlace(const std::vector<int32_t>& placeOf) {
    std::vector<std::size_t> grouped;
    for (std::size_t k = 0; k < placeOf.size(); ++k) {
        if (placeOf[k] >= 0) {
            grouped.push_back(k);
        }
    }
    // The sort must be stable: records of one place compare equal, and their file order later
    // becomes their rank.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [&](std::size_t a, std::size_t b) { return placeOf[a] < placeOf[b]; });
    return grouped;
}

// Every place number in `placeOf` must be below `nPlaces`, or the count lands outside `start`.
GroupsT groupsByPlace(const std::vector<int32_t>& placeOf, int32_t nPlaces) {
    GroupsT g{groupByPlace(placeOf), std::vector<std::size_t>(static_cast<std::size_t>(nPlaces) + 1, 0)};
    for (const int32_t i : placeOf) {
        if (i >= 0) {
            // Place i is counted one slot further on, so that the running sum below leaves in slot
            // i only the records of earlier places.
            ++g.start[static_cast<std::size_t>(i) + 1];
        }
    }
    // For placeOf {1, -1, 0, 1} and two places, the counts {0, 1, 2} become {0, 1, 3}: place 0
    // owns position 0 of `order`, place 1 positions 1 and 2. A place without records gets two
    // equal bounds.
    for (std::size_t i = 1; i < g.start.size(); ++i) {
        g.start[i] += g.start[i - 1];
    }
    return g;
}

std::size_t largestGroup(const std::vector<std::size_t>& start) {
    std::size_t most = 0;
    // Written as i + 1 < size because size - 1 would wrap round for an empty `start`. With no
    // places the result is 0.
    for (std::size_t i = 0; i + 1 < start.size(); ++i) {
        most = std::max(most, start[i + 1] - start[i]);
    }
    return most;
}

void tellUnknownCodes(const std::string& fileName, int unknown, ReporterT& rep) {
    if (unknown > 0) {
        say(rep, "%s: %d %s a code that names no place\n", fileName.c_str(), unknown,
            unknown == 1 ? "record holds" : "records hold");
    }
}

// The row function keeps references to both arguments, which must outlive the table, and `tallies`
// must come from these same places, as one row number indexes both.
TableT summaryTable(const PlaceTalliesT& tallies, const PlacesT& places) {
    TableT t;
    t.sheet = "summary";
    t.columns = {{"code", "Code"},
                 {"place", "Place"},
                 {"seats", "Seats"},
                 {"admitted", "Admitted"},
                 {"cutoff", "Cut-off"}};
    t.rows = static_cast<std::size_t>(places.nPlaces);
    t.row = [&tallies, &places](std::size_t r, CellT* cells) {
        const PlaceT& p = places.entries[r];
        const PlaceTallyT& tally = tallies.tally[r];
        cells[S_CODE] = fieldCell(p.code, sizeof p.code - 1);
        cells[S_PLACE] = fieldCell(p.name, sizeof p.name - 1);
        // Seats show unsigned, as the places echo shows them.
        cells[S_SEATS] = countCell(static_cast<unsigned>(p.seats));
        cells[S_ADMITTED] = countCell(tally.admitted);
        // Without anyone admitted `cutOff` is still its starting 0, which would read as a real
        // score.
        cells[S_CUTOFF] = tally.admitted > 0 ? rankedCell(tally.cutOff) : noCell();
    };
    return t;
}

void putPlaceLabel(const CellT& code, const CellT& name, std::FILE* out) {
    const std::string label = placeLabel(code, name);
    std::fwrite(label.data(), 1, label.size(), out);
}

namespace {

// "%-Ns" of a text that need not end in a zero byte.
void putPaddedBytes(std::string_view text, int width, std::FILE* out) {
    // The precision keeps printf inside the text. The width is only a minimum, counted in bytes,
    // so a longer text is printed whole and pushes the rest of its line to the right.
    std::fprintf(out, "%-*.*s", width, static_cast<int>(text.size()), text.data());
}

}  // namespace

void showSummary(const PlaceTalliesT& tallies, const PlacesT& places, std::FILE* out) {
    const TableT t = summaryTable(tallies, places);
    std::fprintf(out, "%-4s %-50s %10s %8s %s\n", "code", "place", "seats", "admitted", "cut-off");
    CellT cells[S_COLUMNS];
    for (std::size_t r = 0; r < t.rows; ++r) {
        t.row(r, cells);
        putPaddedBytes(firstLine(cells[S_CODE].text), 4, out);
        std::fputc(' ', out);
        putPaddedBytes(firstLine(cells[S_PLACE].text), 50, out);
        std::fprintf(out, " %10lld %8lld", static_cast<long long>(cells[S_SEATS].count),
                     static_cast<long long>(cells[S_ADMITTED].count));
        // A place without a cut-off ends its line after the admitted count. The score is seven
        // wide, to stand under the heading's "cut-off".
        if (cells[S_CUTOFF].kind == CellKindT::SCORE) {
            std::fprintf(out, " %7.2lf", cells[S_CUTOFF].score);
        }
        std::fputc('\n', out);
    }
}

// The places are collected before anything is written, because their number has to stand on the
// first line.
void showSeatsLeft(const PlaceTalliesT& tallies, const PlacesT& places, std::FILE* out) {
    std::vector<std::pair<int32_t, int64_t>> open;  // place, seats left
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        // Signed and 64 bits wide, so a place with more records than seats goes negative and is
        // dropped: 30 seats and 31 admitted give -1.
        const int64_t left = int64_t{p.seats} - tallies.tally[static_cast<std::size_t>(i)].admitted;
        if (left > 0 && placeOfOption(p.code, strnlen(p.code, sizeof p.code), places, i) < 0) {
            open.emplace_back(i, left);
        }
    }
    std::fprintf(out, "%zu\n", open.size());
    for (const auto& [i, left] : open) {
        const PlaceT& p = placeAt(places, i);
        // The precisions bound the reading of both fields, so neither needs a closing zero byte.
        std::fprintf(out, "%.*s,%.*s,%lld\n", static_cast<int>(strnlen(p.code, sizeof p.code)), p.code,
                     static_cast<int>(strnlen(p.name, sizeof p.name)), p.name, static_cast<long long>(left));
    }
}

// The tallies come first, since the grouping is worked out from their `placeOf`. The view holds
// record numbers, not records, so it is used with the same `recs` afterwards.
ByPlaceT recordsByPlace(std::span<const CandT> recs, const PlacesT& places) {
    ByPlaceT view{tallyPlaces(recs, places), {}, {}};
    GroupsT groups = groupsByPlace(view.tallies.placeOf, places.nPlaces);
    view.order = std::move(groups.order);
    view.start = std::move(groups.start);
    return view;
}

namespace {

// These index the cells of a row, so they must keep the order of the columns in byPlaceTable.
// B_COLUMNS stays last, as it sizes the cell array.
enum ByPlaceColumnT { B_CODE, B_PLACE, B_RANK, B_NAME, B_FINAL, B_COLUMNS };

}  // namespace

TableT byPlaceTable(const ByPlaceT& view, std::span<const CandT> recs, const PlacesT& places) {
    TableT t;
    t.sheet = "by-place";
    t.columns = {
        {"code", "Code"}, {"place", "Place"}, {"rank", "Rank"}, {"name", "Name"}, {"final", "Final"}};
    t.rows = view.order.size();
    // A row leads to its record through `order`, and the record to its place through `placeOf`.
    // That place is never -1, as the grouping left such records out.
    t.row = [&view, recs, &places](std::size_t r, CellT* cells) {
        const std::size_t k = view.order[r];
        const int32_t i = view.tallies.placeOf[k];
        const PlaceT& p = placeAt(places, i);
        const CandT& rec = recs[k];
        cells[B_CODE] = fieldCell(p.code, sizeof p.code - 1);
        cells[B_PLACE] = fieldCell(p.name, sizeof p.name - 1);
        // The rank is the position within the group, not a comparison of scores. With start {0, 1,
        // 3}, row 2 belongs to place 1 and gets 2 - 1 + 1 = 2.
        cells[B_RANK] = countCell(static_cast<int64_t>(r - view.start[static_cast<std::size_t>(i)]) + 1);
        cells[B_NAME] = fieldCell(rec.name, NAME_CHARS);
        cells[B_FINAL] = rankedCell(rec.final);
    };
    return t;
}

// Two tables are walked together: row i of the summary gives a place's heading, and `start` tells
// which rows of the by-place table follow it. A place nobody holds still gets its heading.
void showByPlace(const ByPlaceT& view, std::span<const CandT> recs, const PlacesT& places, std::FILE* out) {
    const TableT heads = summaryTable(view.tallies, places);
    const TableT rows = byPlaceTable(view, recs, places);
    // Ranks to the right and names padded by characters, so the scores
    // of every place stand in one column.
    const int rankWidth = decimalDigits(largestGroup(view.start));
    CellT head[S_COLUMNS];
    CellT cells[B_COLUMNS];
    for (std::size_t i = 0; i < heads.rows; ++i) {
        heads.row(i, head);
        // The blank line goes before every place but the first, so none trails the last one.
        std::fputs(i > 0 ? "\n" : "", out);
        putPlaceLabel(head[S_CODE], head[S_PLACE], out);
        std::fprintf(out, ": seats %lld, admitted %lld", static_cast<long long>(head[S_SEATS].count),
                     static_cast<long long>(head[S_ADMITTED].count));
        if (head[S_CUTOFF].kind == CellKindT::SCORE) {
            std::fprintf(out, ", cut-off %.2lf", head[S_CUTOFF].score);
        }
        std::fputc('\n', out);
        for (std::size_t r = view.start[i]; r < view.start[i + 1]; ++r) {
            rows.row(r, cells);
            std::fprintf(out, "  %*lld.", rankWidth, static_cast<long long>(cells[B_RANK].count));
            putPaddedText(cells[B_NAME].text, NAME_WIDTH, out);
            std::fprintf(out, " fin=%5.2lf\n", cells[B_FINAL].score);
        }
    }
}
