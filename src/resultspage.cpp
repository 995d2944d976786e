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
    "table{border-collapse:collapse;margin:1em 0}\n"
    "th,td{border:1px solid #ccc;padding:.25em .6em;text-align:left}\n"
    ".n{text-align:right;font-variant-numeric:tabular-nums}\n"
    "section{margin:2em 0}\n"
    "figure{margin:1em 0}\n"
    "svg{display:block;max-width:100%;height:auto}\n"
    "svg text{font-size:12px;fill:#444}\n"
    ".axis{stroke:#888}.grid{stroke:#e4e4e4}\n"
    ".cut{stroke:#222;stroke-width:1.5;stroke-dasharray:6 4}\n"
    ".a{fill:#2166ac}.r{fill:#f4a582}.b{fill:#bababa}\n"
    ".ka{color:#2166ac}.kr{color:#f4a582}.kb{color:#bababa}\n";

void putField(const char* field, std::size_t maxChars, std::FILE* out) {
    putHtmlText(field, strnlen(field, maxChars), out);
}

void putText(std::string_view text, std::FILE* out) { putHtmlText(text.data(), text.size(), out); }

// A place's code and name, each up to a line break it kept.
void putHtmlPlaceLabel(const CellT* place, std::FILE* out) {
    putText(firstLine(place[S_CODE].text), out);
    std::fputc(' ', out);
    putText(firstLine(place[S_PLACE].text), out);
}

// Scores as the listings show them.
void putScore2(double d, std::FILE* out) { std::fprintf(out, "%.2f", d); }

struct PictureT {
    double lo;
    double hi;
    double cutOff;
    bool hasCutOff;
};

// Plot area of every picture, in SVG user units.
constexpr double WIDTH = 640;
constexpr double HEIGHT = 200;
constexpr double LEFT = 44;
constexpr double RIGHT = 12;
constexpr double TOP = 14;
constexpr double BOTTOM = 14;
constexpr double PLOT_W = WIDTH - LEFT - RIGHT;
constexpr double PLOT_H = HEIGHT - TOP - BOTTOM;

double yOf(const PictureT& pic, double v) {
    const double c = std::clamp(v, pic.lo, pic.hi);
    return TOP + (pic.hi - c) / (pic.hi - pic.lo) * PLOT_H;
}

// Bars of the final scores in rank order, admitted and refused in their
// colours, the cut-off as a dashed line across.
void putPicture(const ReplayT& replay, const std::vector<std::size_t>& ranks, const CellT* place,
                const PlaceTallyT& tally, std::FILE* out) {
    PictureT pic{0, 10, tally.cutOff, tally.admitted > 0 && std::isfinite(tally.cutOff)};
    std::size_t admitted = 0;
    for (const std::size_t k : ranks) {
        const double f = replay.ranked[k].final;
        if (std::isfinite(f)) {
            pic.lo = std::min(pic.lo, f);
            pic.hi = std::max(pic.hi, f);
        }
        if (replay.outcomes[k].reason == ADMITTED) {
            ++admitted;
        }
    }
    std::fprintf(out,
                 "<figure>\n<svg viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" role=\"img\">\n",
                 WIDTH, HEIGHT, WIDTH, HEIGHT);
    std::fprintf(out, "<title>Final scores of the %zu candidates whose first known option was ",
                 ranks.size());
    putHtmlPlaceLabel(place, out);
    std::fprintf(out, ": %zu admitted, %zu refused</title>\n", admitted, ranks.size() - admitted);
    for (const double t : {pic.lo, (pic.lo + pic.hi) / 2, pic.hi}) {
        const double y = yOf(pic, t);
        std::fprintf(out, "<line class=\"grid\" x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\"/>", LEFT, y,
                     WIDTH - RIGHT, y);
        std::fprintf(out, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", LEFT - 6, y + 4, t);
    }
    const double slot = std::min(PLOT_W / static_cast<double>(ranks.size()), 24.0);
    const double y0 = yOf(pic, 0);
    for (std::size_t j = 0; j < ranks.size(); ++j) {
        const CandT& c = replay.ranked[ranks[j]];
        const ReasonT reason = replay.outcomes[ranks[j]].reason;
        if (std::isnan(c.final)) {
            continue;
        }
        const double y = yOf(pic, c.final);
        const char* cls = reason == ADMITTED ? "a" : reason == AVERAGE_BELOW_5 ? "b" : "r";
        std::fprintf(out, "<rect class=\"%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"><title>",
                     cls, LEFT + slot * static_cast<double>(j) + slot * 0.1, std::min(y, y0), slot * 0.8,
                     std::max(std::fabs(y0 - y), 1.0));
        putScore2(c.final, out);
        std::fprintf(out, " %s</title></rect>\n", reasonWord(reason));
    }
    std::fprintf(out, "<line class=\"axis\" x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\"/>\n", LEFT, y0,
                 WIDTH - RIGHT, y0);
    if (pic.hasCutOff) {
        const double y = yOf(pic, pic.cutOff);
        std::fprintf(out, "<line class=\"cut\" x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\"/>", LEFT, y,
                     WIDTH - RIGHT, y);
        std::fprintf(out, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">cut-off ", WIDTH - RIGHT, y - 4);
        putScore2(pic.cutOff, out);
        std::fputs("</text>\n", out);
    }
    std::fputs(
        "</svg>\n<figcaption>Final scores, best first, of those whose first known option this is: "
        "<span class=\"ka\">&#9632;</span> admitted, <span class=\"kr\">&#9632;</span> refused, "
        "<span class=\"kb\">&#9632;</span> refused for an average below 5</figcaption>\n</figure>\n",
        out);
}

// A table for people: texts up to a line break they kept, numbers to the
// right with scores as the listings show them, a dash for an empty cell.
void putHtmlTable(const TableT& table, std::FILE* out) {
    std::vector<CellT> cells(table.columns.size());
    table.row(0, cells.data());
    const auto number = [&](std::size_t c) { return cells[c].kind != CellKindT::TEXT; };
    std::fputs("<table>\n<thead><tr>", out);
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
    std::fputs("</tbody>\n</table>\n", out);
}

void putPlacesTable(const TableT& summary, std::FILE* out) {
    std::fputs("<h2>Places</h2>\n", out);
    if (summary.rows == 0) {
        // A table without rows is no valid table.
        std::fputs("<p>The places table is empty.</p>\n", out);
        return;
    }
    putHtmlTable(summary, out);
}

void putRefusals(const ReplayT& replay, std::FILE* out) {
    int count[REASON_COUNT] = {};
    for (const OutcomeT& o : replay.outcomes) {
        ++count[o.reason];
    }
    static const struct {
        ReasonT reason;
        const char* text;
    } ROWS[] = {
        {AVERAGE_BELOW_5, "The average is below 5"},
        {NO_KNOWN_OPTION, "No option names a known place"},
        {KNOWN_OPTION_FULL, "The first known option was full"},
        {KNOWN_OPTION_NO_SEATS, "The first known option has no seats"},
    };
    TableT t;
    t.columns = {{"reason", "Reason"}, {"candidates", "Candidates"}};
    t.rows = sizeof ROWS / sizeof ROWS[0];
    t.row = [&count](std::size_t r, CellT* cells) {
        cells[0] = textCell(ROWS[r].text);
        cells[1] = countCell(count[ROWS[r].reason]);
    };
    std::fputs("<h2>Refused candidates</h2>\n", out);
    putHtmlTable(t, out);
}

}  // namespace

void showResultsPage(const ReplayT& replay, const PlacesT& places, std::FILE* out) {
    std::vector<int32_t> firstKnown;
    firstKnown.reserve(replay.outcomes.size());
    for (const OutcomeT& o : replay.outcomes) {
        firstKnown.push_back(o.firstKnown);
    }
    const std::vector<std::size_t> judged = groupByPlace(firstKnown);
    const ByPlaceT won = recordsByPlace(replay.ok, places);
    const TableT summary = summaryTable(replay.held, places);

    std::fprintf(out,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>Admission results</title>\n<style>\n%s</style>\n</head>\n<body>\n"
                 "<h1>Admission results</h1>\n<p>%zu candidates: %zu admitted, %zu refused.</p>\n",
                 STYLE, replay.ranked.size(), replay.ok.size(), replay.ranked.size() - replay.ok.size());
    putPlacesTable(summary, out);
    putRefusals(replay, out);

    std::size_t nextJudged = 0;
    CellT head[S_COLUMNS];
    for (std::size_t i = 0; i < summary.rows; ++i) {
        summary.row(i, head);
        std::fputs("<section>\n<h2>", out);
        putHtmlPlaceLabel(head, out);
        std::fprintf(out, "</h2>\n<p>Seats %lld, admitted %lld", static_cast<long long>(head[S_SEATS].count),
                     static_cast<long long>(head[S_ADMITTED].count));
        if (head[S_CUTOFF].kind == CellKindT::SCORE) {
            std::fputs(", cut-off ", out);
            putScore2(head[S_CUTOFF].score, out);
        }
        std::fputs(".</p>\n", out);

        std::vector<std::size_t> ranks;
        for (; nextJudged < judged.size() && firstKnown[judged[nextJudged]] == static_cast<int32_t>(i);
             ++nextJudged) {
            ranks.push_back(judged[nextJudged]);
        }
        if (ranks.empty()) {
            std::fputs("<p>No candidate had this place as first known option.</p>\n", out);
        } else {
            putPicture(replay, ranks, head, replay.held.tally[i], out);
        }

        if (won.start[i] < won.start[i + 1]) {
            std::fputs("<ol>\n", out);
            for (std::size_t r = won.start[i]; r < won.start[i + 1]; ++r) {
                const CandT& c = replay.ok[won.order[r]];
                std::fputs("<li>", out);
                putField(c.name, NAME_CHARS, out);
                std::fputs(" <span class=\"n\">", out);
                putScore2(c.final, out);
                std::fputs("</span></li>\n", out);
            }
            std::fputs("</ol>\n", out);
        }
        std::fputs("</section>\n", out);
    }
    std::fputs("</body>\n</html>\n", out);
}
