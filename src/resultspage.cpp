// The results page: one self-contained HTML document of a replayed
// admission, for publishing.
#include "resultspage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "listing.hpp"
#include "utf8.hpp"

namespace {

// What HTML counts as a parse error when it stands in a document.
bool unfitForHtml(int32_t cp) {
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F);
    const bool nonchar = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
    return cp < 0 || control || nonchar;
}

}  // namespace

void putHtmlText(const char* text, std::size_t len, std::FILE* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < len) {
        std::size_t n = 1;
        const int32_t cp = decodeUtf8(s + i, len - i, n);
        if (unfitForHtml(cp)) {
            std::fputs("\xEF\xBF\xBD", out);
        } else if (cp == '&') {
            std::fputs("&amp;", out);
        } else if (cp == '<') {
            std::fputs("&lt;", out);
        } else if (cp == '>') {
            std::fputs("&gt;", out);
        } else if (cp == '"') {
            std::fputs("&quot;", out);
        } else if (cp == '\'') {
            std::fputs("&#39;", out);
        } else {
            std::fwrite(s + i, 1, n, out);
        }
        i += n;
    }
}

namespace {

const char* const STYLE =
    "body{font-family:system-ui,sans-serif;color:#222;max-width:60em;margin:2em auto;padding:0 1em}\n"
    "h1,h2,p,li,figcaption{overflow-wrap:anywhere}\n"
    ".scroll{overflow-x:auto}\n"
    "table{border-collapse:collapse;margin:1em 0}\n"
    "th,td{border:1px solid #ccc;padding:.25em .6em;text-align:left}\n"
    "th{white-space:nowrap}\n"
    ".n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}\n"
    "section{margin:2em 0}\n"
    "figure{margin:1em 0}\n"
    "svg.plot{display:block;width:100%;min-width:26em;height:auto}\n"
    "svg text{font-size:16px;fill:#444}\n"
    ".axis{stroke:#888}.grid{stroke:#e4e4e4}\n"
    ".cut{stroke:#222;stroke-width:1.5;stroke-dasharray:6 4}\n"
    ".a{fill:#2166ac}.r{fill:#f4a582}.b{fill:#bababa}\n"
    "svg.key{display:inline;vertical-align:baseline}\n"
    ".again{display:none}\n"
    "@media print{\n"
    "body{max-width:none;margin:0}\n"
    "section{break-before:page}\n"
    ".scroll{overflow:visible}\n"
    "thead{display:table-header-group}.again{display:table-row}tr{break-inside:avoid}\n"
    ".a{fill:#000}.r{fill:#fff;stroke:#000;stroke-width:1}.b{fill:#999;stroke:#000;stroke-width:1}\n"
    "}\n";

void putText(std::string_view text, std::FILE* out) { putHtmlText(text.data(), text.size(), out); }

// A text from the files isolated from what stands around it, so that no
// character of it (U+202E, U+202B, U+200F) reorders a rank, a score or the
// page's words: in an element of its own, or, in a title, which holds
// text alone, between U+2068 and U+2069.
enum class WhereT : unsigned char { BODY, TITLE };

void putIsolated(std::string_view text, WhereT where, std::FILE* out) {
    std::fputs(where == WhereT::BODY ? "<bdi>" : "\u2068", out);
    putText(text, out);
    std::fputs(where == WhereT::BODY ? "</bdi>" : "\u2069", out);
}

void putField(const char* field, std::size_t maxChars, std::FILE* out) {
    putIsolated(std::string_view(field, strnlen(field, maxChars)), WhereT::BODY, out);
}

// A place's code and name, each up to a line break it kept.
void putHtmlPlaceLabel(const CellT* place, WhereT where, std::FILE* out) {
    putIsolated(placeLabel(place[S_CODE], place[S_PLACE]), where, out);
}

// Plot area of every picture, in SVG user units. The margins hold the
// labels: the scores to the left and below, the line of the cut-off's to
// the right and above, so that no label covers a bar.
constexpr double WIDTH = 640;
constexpr double HEIGHT = 230;
constexpr double LEFT = 48;
constexpr double RIGHT = 140;
constexpr double TOP = 26;
constexpr double BOTTOM = 24;
constexpr double PLOT_W = WIDTH - LEFT - RIGHT;
constexpr double PLOT_H = HEIGHT - TOP - BOTTOM;

// Beyond this many candidates a picture shows bins of scores, not bars.
constexpr std::size_t MOST_BARS = 200;
constexpr std::size_t MOST_BINS = 300;

// The finite final scores of the candidates, from at most 0 to at least 10.
struct ScaleT {
    double lo = 0;
    double hi = 10;
};

ScaleT scaleOf(const ReplayT& replay, const std::vector<std::size_t>& ranks) {
    ScaleT s;
    for (const std::size_t k : ranks) {
        const double f = replay.ranked[k].final;
        if (std::isfinite(f)) {
            s.lo = std::min(s.lo, f);
            s.hi = std::max(s.hi, f);
        }
    }
    return s;
}

// Where `v` of lo..hi falls along `length` from `from` (downwards when
// `flip`).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which end is which
double along(double v, double lo, double hi, double from, double length, bool flip) {
    const double share = hi > lo ? (std::clamp(v, lo, hi) - lo) / (hi - lo) : 0;
    return flip ? from + (1 - share) * length : from + share * length;
}

void putLine(const char* cls, double x1, double y1, double x2, double y2, std::FILE* out) {
    std::fprintf(out, "<line class=\"%s\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", cls, x1, y1, x2,
                 y2);
}

void putLabel(double x, double y, const char* anchor, const char* text, std::FILE* out) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">%s</text>\n", x, y, anchor, text);
}

// Round values from `lo` to `hi` to label an axis at: steps of 1, 2, 2.5 or
// 5 times a power of ten, at most six of them.
std::vector<double> roundTicks(double lo, double hi) {
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span)) {
        return {lo};
    }
    const double power = std::pow(10.0, std::floor(std::log10(span / 5)));
    double step = power * 10;
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
        if (span / (m * power) <= 6) {
            step = m * power;
            break;
        }
    }
    std::vector<double> ticks;
    const double first = std::ceil(lo / step);
    for (int k = 0; k <= 6; ++k) {
        const double t = (first + k) * step;
        if (t > hi + step * 1e-9) {
            break;
        }
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    }
    return ticks;
}

// A score or a count as an axis shows it.
std::string tickText(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", t);
    return text;
}

// What the dashed line marks: the cut-off of a place that filled up, or,
// where seats were left, the lowest final score admitted.
std::string lineLabel(const PlaceTallyT& tally, bool full);

// Scores as the listings show them.
std::string twoDecimals(double d) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.2f", d);
    return buf;
}

void putScore2(double d, std::FILE* out) { std::fputs(twoDecimals(d).c_str(), out); }

std::string lineLabel(const PlaceTallyT& tally, bool full) {
    return (full ? "cut-off " : "lowest admitted ") + twoDecimals(tally.cutOff);
}

// Whether a place gave all its seats: only then is its lowest admitted
// score a cut-off.
bool filledUp(const PlaceT& place, const PlaceTallyT& tally) {
    return place.seats > 0 && tally.admitted >= place.seats;
}

// One bar per candidate in rank order, its height the final score.
void putBars(const ReplayT& replay, const std::vector<std::size_t>& ranks, const PlaceTallyT& tally,
             bool full, std::FILE* out) {
    const ScaleT s = scaleOf(replay, ranks);
    const auto yOf = [&](double v) { return along(v, s.lo, s.hi, TOP, PLOT_H, true); };
    for (const double t : roundTicks(s.lo, s.hi)) {
        putLine("grid", LEFT, yOf(t), WIDTH - RIGHT, yOf(t), out);
        putLabel(LEFT - 6, yOf(t) + 5, "end", tickText(t).c_str(), out);
    }
    const double slot = std::min(PLOT_W / static_cast<double>(ranks.size()), 24.0);
    const double y0 = yOf(0);
    for (std::size_t j = 0; j < ranks.size(); ++j) {
        const CandT& c = replay.ranked[ranks[j]];
        const ReasonT reason = replay.outcomes[ranks[j]].reason;
        if (std::isnan(c.final)) {
            continue;
        }
        const double y = yOf(c.final);
        std::fprintf(out,
                     "<rect class=\"%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>%s: %s"
                     "</title></rect>\n",
                     reasonText(reason).barClass, LEFT + slot * static_cast<double>(j) + slot * 0.1,
                     std::min(y, y0), slot * 0.8, std::max(std::fabs(y0 - y), 1.0),
                     twoDecimals(c.final).c_str(), reasonText(reason).bar);
    }
    putLine("axis", LEFT, y0, WIDTH - RIGHT, y0, out);
    std::fputc('\n', out);
    if (tally.admitted > 0 && std::isfinite(tally.cutOff)) {
        // The words over the score, right of the plot, beside the line.
        const double y = yOf(tally.cutOff);
        putLine("cut", LEFT, y, WIDTH - RIGHT, y, out);
        std::fprintf(out,
                     "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"start\">%s<tspan x=\"%.1f\" dy=\"1.1em\">%s"
                     "</tspan></text>\n",
                     WIDTH - RIGHT + 6, y - 3, full ? "cut-off" : "lowest admitted", WIDTH - RIGHT + 6,
                     twoDecimals(tally.cutOff).c_str());
    }
}

// The three groups a picture tells apart, by their colour: the admitted,
// those refused because the place was full (or has no seats), those refused
// for an average below 5.
constexpr int GROUPS = 3;
int groupOf(ReasonT reason) {
    const char* cls = reasonText(reason).barClass;
    return *cls == 'a' ? 0 : *cls == 'r' ? 1 : 2;
}
const char* const GROUP_CLASS[GROUPS] = {"a", "r", "b"};
// What the group's colour says, in words.
const char* groupWords(int group, bool noSeats) {
    const ReasonT reason = group == 0   ? ADMITTED
                           : group == 2 ? AVERAGE_BELOW_5
                           : noSeats    ? KNOWN_OPTION_NO_SEATS
                                        : KNOWN_OPTION_FULL;
    return reasonText(reason).bar;
}

// How many candidates of each bin of final scores are in each group.
struct BinT {
    std::size_t in[GROUPS] = {};
};

// Bins of final scores, lowest to highest, each a bar of the admitted with
// the refused on top: as many candidates as there are, the picture stays
// the same size.
void putBins(const ReplayT& replay, const std::vector<std::size_t>& ranks, const PlaceTallyT& tally,
             bool full, bool noSeats, std::FILE* out) {
    const ScaleT s = scaleOf(replay, ranks);
    std::vector<BinT> bins(MOST_BINS);
    const double width = (s.hi - s.lo) / static_cast<double>(MOST_BINS);
    for (const std::size_t k : ranks) {
        const double f = replay.ranked[k].final;
        if (std::isnan(f)) {
            continue;
        }
        const double at = std::floor((std::clamp(f, s.lo, s.hi) - s.lo) / width);
        BinT& bin = bins[std::min(static_cast<std::size_t>(std::max(at, 0.0)), MOST_BINS - 1)];
        ++bin.in[groupOf(replay.outcomes[k].reason)];
    }
    std::size_t most = 1;
    for (const BinT& b : bins) {
        most = std::max(most, b.in[0] + b.in[1] + b.in[2]);
    }
    const auto xOf = [&](double v) { return along(v, s.lo, s.hi, LEFT, PLOT_W, false); };
    const auto yOf = [&](double n) { return along(n, 0, static_cast<double>(most), TOP, PLOT_H, true); };
    for (const double n : roundTicks(0, static_cast<double>(most))) {
        putLine("grid", LEFT, yOf(n), WIDTH - RIGHT, yOf(n), out);
        putLabel(LEFT - 6, yOf(n) + 5, "end", tickText(n).c_str(), out);
    }
    for (const double t : roundTicks(s.lo, s.hi)) {
        putLabel(xOf(t), HEIGHT - 4, "middle", tickText(t).c_str(), out);
    }
    const double slot = PLOT_W / static_cast<double>(MOST_BINS);
    for (std::size_t b = 0; b < bins.size(); ++b) {
        const double from = s.lo + width * static_cast<double>(b);
        const std::string range = twoDecimals(from) + " to " + twoDecimals(from + width);
        double base = 0;
        for (int g = 0; g < GROUPS; ++g) {
            const std::size_t n = bins[b].in[g];
            if (n == 0) {
                continue;
            }
            const double top = base + static_cast<double>(n);
            std::fprintf(
                out,
                "<rect class=\"%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>%zu %s, "
                "final score %s</title></rect>\n",
                GROUP_CLASS[g], LEFT + slot * static_cast<double>(b), yOf(top), slot,
                std::max(yOf(base) - yOf(top), 0.5), n, groupWords(g, noSeats), range.c_str());
            base = top;
        }
    }
    putLine("axis", LEFT, yOf(0), WIDTH - RIGHT, yOf(0), out);
    std::fputc('\n', out);
    if (tally.admitted > 0 && std::isfinite(tally.cutOff)) {
        // Labelled above the plot, on the side with room for the words.
        const double x = xOf(tally.cutOff);
        putLine("cut", x, TOP, x, yOf(0), out);
        const bool right = x < LEFT + PLOT_W / 2;
        putLabel(right ? x - 2 : x + 2, TOP - 8, right ? "start" : "end", lineLabel(tally, full).c_str(),
                 out);
    }
}

void putKey(const char* cls, const char* words, std::FILE* out) {
    std::fprintf(out,
                 "<svg class=\"key\" viewBox=\"0 0 10 10\" width=\"10\" height=\"10\"><rect class=\"%s k\" "
                 "width=\"10\" height=\"10\"/></svg> %s",
                 cls, words);
}

// A picture of the final scores of those whose first known option the
// place was: bars in rank order, or bins of scores for many.
void putPicture(const ReplayT& replay, const std::vector<std::size_t>& ranks, const CellT* place,
                bool noSeats, bool full, const PlaceTallyT& tally, std::FILE* out) {
    std::size_t admitted = 0;
    for (const std::size_t k : ranks) {
        admitted += replay.outcomes[k].reason == ADMITTED ? 1u : 0u;
    }
    const bool binned = ranks.size() > MOST_BARS;
    std::fprintf(out,
                 "<figure>\n<div class=\"scroll\">\n<svg class=\"plot\" viewBox=\"0 0 %.0f %.0f\" "
                 "width=\"%.0f\" height=\"%.0f\" "
                 "role=\"img\">\n",
                 WIDTH, HEIGHT, WIDTH, HEIGHT);
    std::fprintf(out, "<title>Final scores of the %zu %s whose first known option was ", ranks.size(),
                 ranks.size() == 1 ? "candidate" : "candidates");
    putHtmlPlaceLabel(place, WhereT::TITLE, out);
    std::fprintf(out, ": %zu admitted, %zu refused</title>\n", admitted, ranks.size() - admitted);
    if (binned) {
        putBins(replay, ranks, tally, full, noSeats, out);
    } else {
        putBars(replay, ranks, tally, full, out);
    }
    std::fputs("</svg>\n</div>\n<figcaption>", out);
    std::fputs(binned ? "How many of those whose first known option this is had each final score, lowest to "
                        "highest: "
                      : "Final scores, best first, of those whose first known option this is: ",
               out);
    for (int g = 0; g < GROUPS; ++g) {
        std::fputs(g > 0 ? ", " : "", out);
        putKey(GROUP_CLASS[g], groupWords(g, noSeats), out);
    }
    std::fputs("</figcaption>\n</figure>\n", out);
}

// A table for people: texts up to a line break they kept, numbers to the
// right with scores as the listings show them, a dash for an empty cell.
void putHtmlTable(const TableT& table, std::FILE* out) {
    std::vector<CellT> cells(table.columns.size());
    table.row(0, cells.data());
    const auto number = [&](std::size_t c) { return cells[c].kind != CellKindT::TEXT; };
    std::fputs("<div class=\"scroll\">\n<table>\n<thead><tr>", out);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        std::fprintf(out, "<th%s>%s</th>", number(c) ? " class=\"n\"" : "", table.columns[c].title);
    }
    std::fputs("</tr></thead>\n<tbody>\n", out);
    for (std::size_t r = 0; r < table.rows; ++r) {
        table.row(r, cells.data());
        std::fputs("<tr>", out);
        for (const CellT& cell : cells) {
            switch (cell.kind) {
                case CellKindT::TEXT: {
                    // A cell is a paragraph of its own: nothing in it reorders the others.
                    std::fputs("<td>", out);
                    const std::string_view text = firstLine(cell.text);
                    putHtmlText(text.data(), text.size(), out);
                    break;
                }
                case CellKindT::COUNT:
                    std::fprintf(out, "<td class=\"n\">%lld", static_cast<long long>(cell.count));
                    break;
                case CellKindT::SCORE:
                    std::fputs("<td class=\"n\">", out);
                    putScore2(cell.score, out);
                    break;
                case CellKindT::NONE:
                    std::fputs("<td class=\"n\">&ndash;", out);
                    break;
            }
            std::fputs("</td>", out);
        }
        std::fputs("</tr>\n", out);
    }
    std::fputs("</tbody>\n</table>\n</div>\n", out);
}

enum PagePlaceColumnT { P_CODE, P_PLACE, P_SEATS, P_ADMITTED, P_WAITING, P_CUTOFF, P_LOWEST, P_COLUMNS };

// The places as the page shows them: the summary's columns, how many wait
// for a seat, and the lowest admitted score as a cut-off only where the
// place filled up.
void putPlacesTable(const TableT& summary, const WaitingT& waiting, const ReplayT& replay,
                    const PlacesT& places, std::FILE* out) {
    std::fputs("<h2>Places</h2>\n", out);
    if (summary.rows == 0) {
        // A table without rows is no valid table.
        std::fputs("<p>The places table is empty.</p>\n", out);
        return;
    }
    TableT t;
    t.columns = {summary.columns[S_CODE],
                 summary.columns[S_PLACE],
                 summary.columns[S_SEATS],
                 summary.columns[S_ADMITTED],
                 {"waiting", "Waiting"},
                 {"cutoff", "Cut-off"},
                 {"lowest", "Lowest admitted (seats left)"}};
    t.rows = summary.rows;
    t.row = [&](std::size_t r, CellT* cells) {
        CellT head[S_COLUMNS];
        summary.row(r, head);
        const bool full = filledUp(places.entries[r], replay.tallies.tally[r]);
        cells[P_CODE] = head[S_CODE];
        cells[P_PLACE] = head[S_PLACE];
        cells[P_SEATS] = head[S_SEATS];
        cells[P_ADMITTED] = head[S_ADMITTED];
        cells[P_WAITING] = countCell(static_cast<int64_t>(waiting.start[r + 1] - waiting.start[r]));
        cells[P_CUTOFF] = full ? head[S_CUTOFF] : noCell();
        cells[P_LOWEST] = full ? noCell() : head[S_CUTOFF];
    };
    putHtmlTable(t, out);
}

// The admitted of a place in rank order. Printed, a list that runs over
// several pages repeats the place's heading on each, as a table repeats
// its head.
void putAdmitted(const ByPlaceT& won, const ReplayT& replay, std::size_t i, const CellT* head,
                 std::FILE* out) {
    std::fputs("<div class=\"scroll\">\n<table>\n<thead><tr class=\"again\"><th colspan=\"3\">", out);
    putHtmlPlaceLabel(head, WhereT::BODY, out);
    std::fputs(
        "</th></tr>\n<tr><th class=\"n\">Rank</th><th>Admitted</th><th class=\"n\">Final</th></tr></thead>\n"
        "<tbody>\n",
        out);
    for (std::size_t r = won.start[i]; r < won.start[i + 1]; ++r) {
        const CandT& c = replay.ok[won.order[r]];
        std::fprintf(out, "<tr><td class=\"n\">%zu</td><td>", r - won.start[i] + 1);
        putField(c.name, NAME_CHARS, out);
        std::fputs("</td><td class=\"n\">", out);
        putScore2(c.final, out);
        std::fputs("</td></tr>\n", out);
    }
    std::fputs("</tbody>\n</table>\n</div>\n", out);
}

void putRefusals(const ReplayT& replay, std::FILE* out) {
    int count[REASON_COUNT] = {};
    for (const OutcomeT& o : replay.outcomes) {
        ++count[o.reason];
    }
    // Every reason but admission, in their order.
    TableT t;
    t.columns = {{"reason", "Reason"}, {"candidates", "Candidates"}};
    t.rows = REASON_COUNT - 1;
    t.row = [&count](std::size_t r, CellT* cells) {
        const auto reason = static_cast<ReasonT>(r + 1);
        cells[0] = textCell(reasonText(reason).counted);
        cells[1] = countCell(count[reason]);
    };
    std::fputs("<h2>Refused candidates</h2>\n", out);
    putHtmlTable(t, out);
}

}  // namespace

void showResultsPage(const ReplayT& replay, const PlacesT& places, const char* title, std::FILE* out) {
    std::vector<int32_t> firstKnown;
    firstKnown.reserve(replay.outcomes.size());
    for (const OutcomeT& o : replay.outcomes) {
        firstKnown.push_back(o.firstKnown);
    }
    const std::vector<std::size_t> judged = groupByPlace(firstKnown);
    const ByPlaceT won = recordsByPlace(replay.ok, places);
    const TableT summary = summaryTable(replay.tallies, places);
    const std::string_view heading = title != nullptr ? title : "Admission results";

    std::fputs(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>",
        out);
    putIsolated(heading, WhereT::TITLE, out);
    std::fprintf(out, "</title>\n<style>\n%s</style>\n</head>\n<body>\n<h1>", STYLE);
    putIsolated(heading, WhereT::BODY, out);
    std::fprintf(out,
                 "</h1>\n<p>%zu %s: %zu admitted, %zu refused.</p>\n"
                 "<p>Candidates are taken in order of final score, best first. A candidate whose average "
                 "is below 5 gets no place. Each other candidate is considered only for the first option on "
                 "their list that names a place here, and later options are never tried: when that place "
                 "is full or has no seats, the candidate gets no place. Candidates with equal final scores "
                 "are taken in the order of the candidate file.</p>\n",
                 replay.ranked.size(), replay.ranked.size() == 1 ? "candidate" : "candidates",
                 replay.ok.size(), replay.ranked.size() - replay.ok.size());
    const WaitingT waiting = waitingLists(replay, places);
    putPlacesTable(summary, waiting, replay, places, out);
    putRefusals(replay, out);

    std::size_t nextJudged = 0;
    CellT head[S_COLUMNS];
    for (std::size_t i = 0; i < summary.rows; ++i) {
        summary.row(i, head);
        std::fputs("<section>\n<h2>", out);
        putHtmlPlaceLabel(head, WhereT::BODY, out);
        const PlaceT& place = placeAt(places, static_cast<int32_t>(i));
        const bool full = filledUp(place, replay.tallies.tally[i]);
        std::fprintf(out, "</h2>\n<p>Seats %lld, admitted %lld", static_cast<long long>(head[S_SEATS].count),
                     static_cast<long long>(head[S_ADMITTED].count));
        if (full) {
            std::fprintf(out, ", waiting %zu, cut-off ", waiting.start[i + 1] - waiting.start[i]);
            putScore2(head[S_CUTOFF].score, out);
        } else if (head[S_CUTOFF].kind == CellKindT::SCORE) {
            std::fputs(", lowest admitted score ", out);
            putScore2(head[S_CUTOFF].score, out);
            const int64_t left = int64_t{place.seats} - head[S_ADMITTED].count;
            std::fprintf(out, ", %lld %s left", static_cast<long long>(left), left == 1 ? "seat" : "seats");
        }
        std::fputs(".</p>\n", out);
        const bool noSeats = place.seats <= 0;
        if (noSeats) {
            std::fputs("<p>This place has no seats: nobody is admitted here.</p>\n", out);
        }

        std::vector<std::size_t> ranks;
        for (; nextJudged < judged.size() && firstKnown[judged[nextJudged]] == static_cast<int32_t>(i);
             ++nextJudged) {
            ranks.push_back(judged[nextJudged]);
        }
        if (ranks.empty()) {
            std::fputs("<p>No candidate had this place as first known option.</p>\n", out);
        } else {
            putPicture(replay, ranks, head, noSeats, full, replay.tallies.tally[i], out);
        }

        if (won.start[i] < won.start[i + 1]) {
            putAdmitted(won, replay, i, head, out);
        }
        std::fputs("</section>\n", out);
    }
    std::fputs("</body>\n</html>\n", out);
}
