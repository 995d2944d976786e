// Every view of a file of records: the numbered listings the run prints, the
// CSV export and summary by place of admission-show, and the candidate lines
// that enter the records again.
#include "listing.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "candline.hpp"
#include "lineformat.hpp"

void putCsvField(const char* text, std::size_t len, std::FILE* out) {
    bool quote = false;
    for (std::size_t i = 0; i < len; ++i) {
        quote = quote || text[i] == ',' || text[i] == '"' || text[i] == '\r' || text[i] == '\n';
    }
    if (!quote) {
        std::fwrite(text, 1, len, out);
        return;
    }
    std::fputc('"', out);
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '"') {
            std::fputc('"', out);
        }
        std::fputc(text[i], out);
    }
    std::fputc('"', out);
}

std::string scoreText(double d) {
    char buf[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (precision == 17 || std::strtod(buf, nullptr) == d) {
            break;
        }
    }
    return buf;
}

void putScore(double d, std::FILE* out) { std::fputs(scoreText(d).c_str(), out); }

namespace {

// Fields of a record hold at most their documented widths, terminated or not.
void putRecordField(const char* field, std::size_t maxChars, std::FILE* out) {
    putCsvField(field, strnlen(field, maxChars), out);
}

}  // namespace

std::size_t showLines(const std::vector<CandT>& recs, const char* fileName, std::FILE* out) {
    std::size_t refused = 0;
    std::size_t n = 0;
    for (const CandT& rec : recs) {
        ++n;
        const char* why = nullptr;
        if (entersAgain(rec, why)) {
            std::fputs(candidateLine(rec).c_str(), out);
        } else {
            std::fprintf(stderr, "%s: record %zu (%s) cannot be written as a candidate line: %s\n", fileName,
                         n, std::string(rec.name, strnlen(rec.name, sizeof rec.name)).c_str(), why);
            ++refused;
        }
    }
    return refused;
}

void showContents(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out) {
    // The lines printf would print, built without it and written out
    // together: printf's parsing of the format and its digits cost more
    // than all the rest of a run.
    LinesT lines;
    int n = 0;
    for (const CandT& rec : recs) {
        ++n;
        if (!lineFits(lines)) {
            std::fwrite(lines.bytes, 1, lines.size, out);
            lines.size = 0;
        }
        if (kind == KindT::SUCCESSFUL) {
            // Only a hand-made file holds a code that names no place.
            const char* place = findCode(rec.opt, places.opts.get(), places.nPlaces);
            appendSuccessfulLine(lines, n, rec.name, place != nullptr ? place : "", rec.bac, rec.avg,
                                 rec.final);
        } else {
            appendNormalLine(lines, n, rec.name, rec.opt, rec.bac, rec.avg, rec.final);
        }
    }
    std::fwrite(lines.bytes, 1, lines.size, out);
}

void showCsv(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out) {
    std::fputs(kind == KindT::SUCCESSFUL ? "rank,name,code,place,bac,avg,final\r\n"
                                         : "rank,name,options,bac,avg,final\r\n",
               out);
    int rank = 0;
    for (const CandT& rec : recs) {
        std::fprintf(out, "%d,", ++rank);
        putRecordField(rec.name, NAME_CHARS, out);
        std::fputc(',', out);
        putRecordField(rec.opt, OPT_CHARS, out);
        if (kind == KindT::SUCCESSFUL) {
            const char* place = findCode(rec.opt, places.opts.get(), places.nPlaces);
            std::fputc(',', out);
            putRecordField(place != nullptr ? place : "", NAME_CHARS, out);
        }
        for (const double score : {rec.bac, rec.avg, rec.final}) {
            std::fputc(',', out);
            putScore(score, out);
        }
        std::fputs("\r\n", out);
    }
}

PlacesHeldT tallyPlaces(const std::vector<CandT>& recs, const PlacesT& places) {
    PlacesHeldT held{
        {}, std::vector<PlaceTallyT>(static_cast<std::size_t>(places.nPlaces), PlaceTallyT{0, 0}), 0};
    held.placeOf.reserve(recs.size());
    for (const CandT& rec : recs) {
        const int32_t i = placeOfCode(rec.opt, places.opts.get(), places.nPlaces);
        held.placeOf.push_back(i);
        if (i < 0) {
            ++held.unknown;
            continue;
        }
        PlaceTallyT& t = held.tally[static_cast<std::size_t>(i)];
        t.cutOff = t.admitted == 0 || rec.final < t.cutOff ? rec.final : t.cutOff;
        ++t.admitted;
    }
    return held;
}

std::vector<std::size_t> groupByPlace(const std::vector<int32_t>& placeOf) {
    std::vector<std::size_t> grouped;
    for (std::size_t k = 0; k < placeOf.size(); ++k) {
        if (placeOf[k] >= 0) {
            grouped.push_back(k);
        }
    }
    std::stable_sort(grouped.begin(), grouped.end(),
                     [&](std::size_t a, std::size_t b) { return placeOf[a] < placeOf[b]; });
    return grouped;
}

void putFirstLine(const char* text, std::size_t maxChars, std::FILE* out) {
    const std::size_t len = strnlen(text, maxChars);
    const void* lineBreak = std::memchr(text, '\n', len);
    std::fwrite(
        text, 1,
        lineBreak != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineBreak) - text) : len,
        out);
}

void putPlaceFields(const PlaceT& place, std::FILE* out) {
    putCsvField(place.code, strnlen(place.code, sizeof place.code), out);
    std::fputc(',', out);
    putCsvField(place.name, strnlen(place.name, sizeof place.name), out);
}

namespace {

void reportUnknown(const char* fileName, int unknown) {
    if (unknown > 0) {
        std::fprintf(stderr, "%s: %d %s a code that names no place\n", fileName, unknown,
                     unknown == 1 ? "record holds" : "records hold");
    }
}

}  // namespace

void showSummary(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out) {
    const PlacesHeldT held = tallyPlaces(recs, places);
    if (csv) {
        std::fputs("code,place,seats,admitted,cutoff\r\n", out);
    } else {
        std::fprintf(out, "%-4s %-50s %10s %8s %s\n", "code", "place", "seats", "admitted", "cut-off");
    }
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        const PlaceTallyT& t = held.tally[static_cast<std::size_t>(i)];
        if (csv) {
            putPlaceFields(p, out);
            std::fprintf(out, ",%u,%d,", static_cast<unsigned>(p.seats), t.admitted);
            if (t.admitted > 0) {
                putScore(t.cutOff, out);
            }
            std::fputs("\r\n", out);
        } else {
            std::fprintf(out, "%-4s %-50s %10u %8d", p.code, p.name, static_cast<unsigned>(p.seats),
                         t.admitted);
            if (t.admitted > 0) {
                std::fprintf(out, " %7.2lf", t.cutOff);
            }
            std::fputc('\n', out);
        }
    }
    reportUnknown(fileName, held.unknown);
}

void showByPlace(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out) {
    const PlacesHeldT held = tallyPlaces(recs, places);
    const std::vector<std::size_t> byPlace = groupByPlace(held.placeOf);
    if (csv) {
        std::fputs("code,place,rank,name,final\r\n", out);
    }
    std::size_t next = 0;
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        const PlaceTallyT& t = held.tally[static_cast<std::size_t>(i)];
        if (!csv) {
            std::fputs(i > 0 ? "\n" : "", out);
            putFirstLine(p.code, sizeof p.code - 1, out);
            std::fputc(' ', out);
            putFirstLine(p.name, sizeof p.name - 1, out);
            std::fprintf(out, ": seats %u, admitted %d", static_cast<unsigned>(p.seats), t.admitted);
            if (t.admitted > 0) {
                std::fprintf(out, ", cut-off %.2lf", t.cutOff);
            }
            std::fputc('\n', out);
        }
        for (int rank = 1; next < byPlace.size() && held.placeOf[byPlace[next]] == i; ++rank, ++next) {
            const CandT& rec = recs[byPlace[next]];
            if (csv) {
                putPlaceFields(p, out);
                std::fprintf(out, ",%d,", rank);
                putRecordField(rec.name, NAME_CHARS, out);
                std::fputc(',', out);
                putScore(rec.final, out);
                std::fputs("\r\n", out);
            } else {
                std::fprintf(out, "  %d.%-60.60s fin=%5.2lf\n", rank, rec.name, rec.final);
            }
        }
    }
    reportUnknown(fileName, held.unknown);
}
