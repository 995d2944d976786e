// What changed since results were published: the successful file of an
// earlier run against the outcome now, candidate by candidate.
#include "changes.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>

#include "listing.hpp"
#include "listingline.hpp"

namespace {

// Pairs the records of an earlier successful file with the candidates now, keeps the pairs and
// leftovers whose outcome differs, and renders them as table rows, text lines or a one-line count.
// The matching comes first and yields positions in both lists, which the changes store instead of
// copies. The table and the text output must therefore be given the same two lists, unaltered,
// that the changes were found in. The text lines are built from the cells of the table, so both
// show the same names, ranks and places.
std::string_view nameOf(const CandT& c) { return {c.name, strnlen(c.name, sizeof c.name)}; }

// The place at rank k, or -1. In a replay the reason decides, because the outcome of a refused
// candidate can name a place too. Without one, the options field holds the won code, which is
// looked up.
int32_t placeNowOf(const NowT& now, std::size_t k, const PlacesT& places) {
    if (now.replay != nullptr) {
        const OutcomeT& o = now.replay->outcomes[k];
        return o.reason == ADMITTED ? o.place : -1;
    }
    return placeOfCode(now.recs[k].opt, places);
}

// Records waiting to be matched, in file order, taken from the front.
struct QueueT {
    std::vector<std::size_t> records;
    std::size_t next = 0;
};

// The first record of `q` that `taken` does not hold yet, taken; or NOBODY.
std::size_t takeFirst(QueueT& q, std::vector<bool>& taken) {
    // A record waits in one queue by scores and another by name, and only `taken` links the two.
    // Records taken through the other queue are skipped here; `next` never moves back, so no
    // record is passed twice.
    while (q.next < q.records.size() && taken[q.records[q.next]]) {
        ++q.next;
    }
    if (q.next == q.records.size()) {
        return NOBODY;
    }
    const std::size_t k = q.records[q.next++];
    taken[k] = true;
    return k;
}

// For each record of `before`, the candidate now (a rank, from 0) who is
// the same person, or NOBODY.
std::vector<std::size_t> matchCandidates(const std::vector<CandT>& before, const NowT& now) {
    // Holds ranks sorted by their place in the file, so that equal names are paired in file order.
    // With from = {2, 0, 1} the order becomes {1, 2, 0}. Without a replay the records already
    // stand in file order.
    std::vector<std::size_t> fileOrder(now.recs.size());
    std::iota(fileOrder.begin(), fileOrder.end(), std::size_t{0});
    if (now.replay != nullptr) {
        std::sort(fileOrder.begin(), fileOrder.end(),
                  [&](std::size_t a, std::size_t b) { return now.replay->from[a] < now.replay->from[b]; });
    }
    using ScoredT = std::tuple<std::string_view, uint64_t, uint64_t>;
    // Scores are compared by their bits, which gives the map a strict order even for a NaN. The
    // key's name points into the record, so the records must stay in place while the maps are in
    // use.
    const auto scored = [](const CandT& c) {
        return ScoredT{nameOf(c), std::bit_cast<uint64_t>(c.bac), std::bit_cast<uint64_t>(c.avg)};
    };
    std::map<ScoredT, QueueT> byScores;
    std::map<std::string_view, QueueT> byName;
    for (const std::size_t k : fileOrder) {
        byScores[scored(now.recs[k])].records.push_back(k);
        byName[nameOf(now.recs[k])].records.push_back(k);
    }
    std::vector<bool> taken(now.recs.size(), false);
    std::vector<std::size_t> match(before.size(), NOBODY);
    // The exact matches of the whole file come before any match by name alone. If before holds one
    // name with averages 8 and 7, and now only the one with 7, the second record must get it; a
    // single pass would give it to the first.
    for (std::size_t b = 0; b < before.size(); ++b) {
        const auto q = byScores.find(scored(before[b]));
        match[b] = q == byScores.end() ? NOBODY : takeFirst(q->second, taken);
    }
    for (std::size_t b = 0; b < before.size(); ++b) {
        const auto q = byName.find(nameOf(before[b]));
        if (match[b] == NOBODY && q != byName.end()) {
            match[b] = takeFirst(q->second, taken);
        }
    }
    return match;
}

}  // namespace

std::vector<ChangeT> findChanges(const std::vector<CandT>& before, const NowT& now, const PlacesT& places) {
    const std::vector<std::size_t> match = matchCandidates(before, now);
    // The match turned round, from rank to earlier record. Nothing is overwritten, since `taken`
    // lets a rank be matched only once.
    std::vector<std::size_t> matchOfNow(now.recs.size(), NOBODY);
    for (std::size_t b = 0; b < before.size(); ++b) {
        if (match[b] != NOBODY) {
            matchOfNow[match[b]] = b;
        }
    }
    const auto placeBefore = [&](std::size_t b) { return placeOfCode(before[b].opt, places); };
    std::vector<ChangeT> changes;
    // Walking by rank gives the changes their order. Two cases fall through without a change: the
    // same place before and now, and a candidate refused now who was not among the admitted
    // before.
    for (std::size_t k = 0; k < now.recs.size(); ++k) {
        const int32_t placeNow = placeNowOf(now, k, places);
        const std::size_t b = matchOfNow[k];
        const int32_t was = b == NOBODY ? -1 : placeBefore(b);
        if (placeNow >= 0 && b == NOBODY) {
            changes.push_back({CHANGE_ADMITTED, k, b, was, placeNow});
        } else if (placeNow >= 0 && was != placeNow) {
            changes.push_back({CHANGE_MOVED, k, b, was, placeNow});
        } else if (placeNow < 0 && b != NOBODY) {
            changes.push_back({CHANGE_LOST, k, b, was, placeNow});
        }
    }
    // A successful file says nothing of the refused: one that no longer
    // holds a candidate may have refused him.
    const ChangeKindT missing = now.replay != nullptr ? CHANGE_GONE : CHANGE_LOST;
    for (std::size_t b = 0; b < before.size(); ++b) {
        if (match[b] == NOBODY) {
            changes.push_back({missing, NOBODY, b, placeBefore(b), -1});
        }
    }
    return changes;
}

namespace {

// Indexed by ChangeKindT, so the words must keep the order of its values.
const char* const CHANGE_WORDS[CHANGE_KINDS] = {"admitted", "lost", "moved", "gone"};

// The order must be that of the columns in changesTable. Each code stands directly before its
// place, because putPlaceCells fills two neighbouring cells.
enum ChangeColumnT {
    C_CHANGE,
    C_RANK,
    C_NAME,
    C_FINAL,
    C_CODE_BEFORE,
    C_PLACE_BEFORE,
    C_CODE_NOW,
    C_PLACE_NOW,
    C_COLUMNS
};

// Prefers the record now, so a corrected score is the one shown. The earlier record serves only
// when there is no rank, and then `before` must hold a valid position.
const CandT& recordOf(const ChangeT& c, const std::vector<CandT>& before, const NowT& now) {
    return c.now != NOBODY ? now.recs[c.now] : before[c.before];
}

void putPlaceCells(const PlacesT& places, int32_t i, CellT* cells) {
    if (i < 0) {
        cells[0] = noCell();
        cells[1] = noCell();
        return;
    }
    const PlaceT& p = placeAt(places, i);
    cells[0] = fieldCell(p.code, sizeof p.code - 1);
    cells[1] = fieldCell(p.name, sizeof p.name - 1);
}

}  // namespace

TableT changesTable(const std::vector<ChangeT>& changes, const std::vector<CandT>& before, const NowT& now,
                    const PlacesT& places) {
    TableT t;
    t.sheet = "changes";
    t.columns = {{"change", "Change"},
                 {"rank", "Rank"},
                 {"name", "Name"},
                 {"final", "Final"},
                 {"code_before", "Code before"},
                 {"place_before", "Place before"},
                 {"code_now", "Code now"},
                 {"place_now", "Place now"}};
    t.rows = changes.size();
    // The row function keeps references, so the changes, both record lists and the places must
    // outlive the table.
    t.row = [&changes, &before, &now, &places](std::size_t r, CellT* cells) {
        const ChangeT& c = changes[r];
        const CandT& rec = recordOf(c, before, now);
        cells[C_CHANGE] = textCell(CHANGE_WORDS[c.kind]);
        // Ranks count from 0 inside and from 1 when shown.
        cells[C_RANK] = c.now != NOBODY ? countCell(static_cast<int64_t>(c.now) + 1) : noCell();
        cells[C_NAME] = fieldCell(rec.name, NAME_CHARS);
        cells[C_FINAL] = rankedCell(rec.final);
        putPlaceCells(places, c.placeBefore, cells + C_CODE_BEFORE);
        putPlaceCells(places, c.placeNow, cells + C_CODE_NOW);
    };
    return t;
}

namespace {

void putLabel(const CellT* place, std::FILE* out) { putPlaceLabel(place[0], place[1], out); }

// The outcome now in --why's words.
void putNow(const ChangeT& c, const NowT& now, const PlacesT& places, const CellT* cells, std::FILE* out) {
    // Tested first because a gone candidate has no rank to look up in the replay.
    if (c.kind == CHANGE_GONE) {
        std::fputs("no longer a candidate", out);
    } else if (now.replay != nullptr) {
        putOutcome(*now.replay, places, c.now, out);
    } else if (c.placeNow >= 0) {
        std::fputs("admitted: ", out);
        putLabel(cells + C_CODE_NOW, out);
    } else {
        // Reached only without a replay, so `file` must then be set.
        std::fprintf(out, "not among the admitted of %s", now.file);
    }
}

}  // namespace

void showChanges(const std::vector<ChangeT>& changes, const std::vector<CandT>& before, const NowT& now,
                 const PlacesT& places, std::FILE* out) {
    const TableT t = changesTable(changes, before, now, places);
    // Ranks to the right and names padded by characters, so the scores
    // stand in one column.
    const int rankWidth = decimalDigits(now.recs.size());
    CellT cells[C_COLUMNS];
    for (std::size_t r = 0; r < t.rows; ++r) {
        t.row(r, cells);
        const ChangeT& c = changes[r];
        // The longest word, "admitted", has 8 letters and sets the width.
        std::fprintf(out, "%-8s ", CHANGE_WORDS[c.kind]);
        if (cells[C_RANK].kind == CellKindT::COUNT) {
            std::fprintf(out, "%*lld.", rankWidth, static_cast<long long>(cells[C_RANK].count));
        } else {
            // Blanks for the number and one more for its dot keep the following columns aligned.
            std::fprintf(out, "%*s ", rankWidth, "");
        }
        putPaddedText(cells[C_NAME].text, NAME_WIDTH, out);
        std::fprintf(out, " fin=%5.2lf ", cells[C_FINAL].score);
        // A newly admitted candidate has no place before to tell.
        if (c.kind != CHANGE_ADMITTED) {
            std::fputs("was ", out);
            putLabel(cells + C_CODE_BEFORE, out);
            std::fputs("; ", out);
        }
        putNow(c, now, places, cells, out);
        std::fputc('\n', out);
    }
}

std::string changesCount(const std::vector<ChangeT>& changes) {
    std::size_t count[CHANGE_KINDS] = {};
    for (const ChangeT& c : changes) {
        ++count[c.kind];
    }
    std::string text = std::to_string(changes.size()) + (changes.size() == 1 ? " change:" : " changes:");
    for (int kind = 0; kind < CHANGE_KINDS; ++kind) {
        // Kinds with a count of 0 are written too, as in "1 change: 0 admitted, 1 lost, 0 moved, 0
        // gone".
        text += (kind == 0 ? " " : ", ") + std::to_string(count[kind]) + " " + CHANGE_WORDS[kind];
    }
    return text;
}
