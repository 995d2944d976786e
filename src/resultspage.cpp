// The results page: one self-contained HTML document of a replayed
// admission, for publishing.
#include "resultspage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "listing.hpp"

namespace {

// The code point of the UTF-8 sequence at `s`, and its length in `len`;
// -1 when the bytes there are no well-formed sequence (RFC 3629).
int32_t decodeUtf8(const unsigned char* s, std::size_t seats, std::size_t& len) {
    len = 1;
    const unsigned b = s[0];
    if (b < 0x80) {
        return static_cast<int32_t>(b);
    }
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    std::size_t need = 0;
    int32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = static_cast<int32_t>(b & 0x1F);
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = static_cast<int32_t>(b & 0x0F);
        lo = b == 0xE0 ? 0xA0 : lo;  // no overlong forms
        hi = b == 0xED ? 0x9F : hi;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = static_cast<int32_t>(b & 0x07);
        lo = b == 0xF0 ? 0x90 : lo;
        hi = b == 0xF4 ? 0x8F : hi;  // nothing beyond U+10FFFF
    } else {
        return -1;
    }
    if (seats < need + 1) {
        return -1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned c = s[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) {
            return -1;
        }
        cp = (cp << 6) | static_cast<int32_t>(c & 0x3F);
    }
    len = need + 1;
    return cp;
}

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

void putPlaceLabel(const PlaceT& p, std::FILE* out) {
    putField(p.code, sizeof p.code - 1, out);
    std::fputc(' ', out);
    putField(p.name, sizeof p.name - 1, out);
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
void putPicture(const ReplayT& replay, const std::vector<std::size_t>& ranks, const PlaceT& place,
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
    putPlaceLabel(place, out);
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

void putPlacesTable(const ReplayT& replay, const PlacesT& places, std::FILE* out) {
    if (places.nPlaces == 0) {
        // A table without rows is no valid table.
        std::fputs("<h2>Places</h2>\n<p>The places table is empty.</p>\n", out);
        return;
    }
    std::fputs(
        "<h2>Places</h2>\n<table>\n<thead><tr><th>Code</th><th>Place</th><th class=\"n\">Seats</th>"
        "<th class=\"n\">Admitted</th><th class=\"n\">Cut-off</th></tr></thead>\n<tbody>\n",
        out);
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        const PlaceTallyT& t = replay.held.tally[static_cast<std::size_t>(i)];
        std::fputs("<tr><td>", out);
        putField(p.code, sizeof p.code - 1, out);
        std::fputs("</td><td>", out);
        putField(p.name, sizeof p.name - 1, out);
        std::fprintf(out, "</td><td class=\"n\">%u</td><td class=\"n\">%d</td><td class=\"n\">",
                     static_cast<unsigned>(p.seats), t.admitted);
        if (t.admitted > 0) {
            putScore2(t.cutOff, out);
        } else {
            std::fputs("&ndash;", out);
        }
        std::fputs("</td></tr>\n", out);
    }
    std::fputs("</tbody>\n</table>\n", out);
}

void putRefusals(const ReplayT& replay, std::FILE* out) {
    int count[REASON_COUNT] = {};
    for (const OutcomeT& o : replay.outcomes) {
        ++count[o.reason];
    }
    std::fputs(
        "<h2>Refused candidates</h2>\n<table>\n<thead><tr><th>Reason</th><th class=\"n\">Candidates</th>"
        "</tr></thead>\n<tbody>\n",
        out);
    const struct {
        ReasonT reason;
        const char* text;
    } rows[] = {
        {AVERAGE_BELOW_5, "The average is below 5"},
        {NO_KNOWN_OPTION, "No option names a known place"},
        {KNOWN_OPTION_FULL, "The first known option was full"},
        {KNOWN_OPTION_NO_SEATS, "The first known option has no seats"},
    };
    for (const auto& row : rows) {
        std::fprintf(out, "<tr><td>%s</td><td class=\"n\">%d</td></tr>\n", row.text, count[row.reason]);
    }
    std::fputs("</tbody>\n</table>\n", out);
}

}  // namespace

void showResultsPage(const ReplayT& replay, const PlacesT& places, std::FILE* out) {
    std::vector<int32_t> wonAt;
    std::vector<int32_t> firstKnown;
    for (const OutcomeT& o : replay.outcomes) {
        wonAt.push_back(o.reason == ADMITTED ? o.place : -1);
        firstKnown.push_back(o.firstKnown);
    }
    const std::vector<std::size_t> won = groupByPlace(wonAt);
    const std::vector<std::size_t> judged = groupByPlace(firstKnown);

    std::fprintf(out,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>Admission results</title>\n<style>\n%s</style>\n</head>\n<body>\n"
                 "<h1>Admission results</h1>\n<p>%zu candidates: %zu admitted, %zu refused.</p>\n",
                 STYLE, replay.ranked.size(), replay.ok.size(), replay.ranked.size() - replay.ok.size());
    putPlacesTable(replay, places, out);
    putRefusals(replay, out);

    std::size_t nextWon = 0;
    std::size_t nextJudged = 0;
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        const PlaceTallyT& t = replay.held.tally[static_cast<std::size_t>(i)];
        std::fprintf(out, "<section>\n<h2>");
        putPlaceLabel(p, out);
        std::fprintf(out, "</h2>\n<p>Seats %u, admitted %d", static_cast<unsigned>(p.seats), t.admitted);
        if (t.admitted > 0) {
            std::fputs(", cut-off ", out);
            putScore2(t.cutOff, out);
        }
        std::fputs(".</p>\n", out);

        std::vector<std::size_t> ranks;
        for (; nextJudged < judged.size() && firstKnown[judged[nextJudged]] == i; ++nextJudged) {
            ranks.push_back(judged[nextJudged]);
        }
        if (ranks.empty()) {
            std::fputs("<p>No candidate had this place as first known option.</p>\n", out);
        } else {
            putPicture(replay, ranks, p, t, out);
        }

        if (nextWon < won.size() && wonAt[won[nextWon]] == i) {
            std::fputs("<ol>\n", out);
            for (; nextWon < won.size() && wonAt[won[nextWon]] == i; ++nextWon) {
                const CandT& c = replay.ranked[won[nextWon]];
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
