// Every view of a file of records: the numbered listings the run prints, and
// the CSV export and summary by place of admission-show.
#include "listing.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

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

void putScore(double d, std::FILE* out) {
    char buf[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (precision == 17 || std::strtod(buf, nullptr) == d) {
            break;
        }
    }
    std::fputs(buf, out);
}

namespace {

// Fields of a record hold at most their documented widths, terminated or not.
void putRecordField(const char* field, std::size_t maxChars, std::FILE* out) {
    putCsvField(field, strnlen(field, maxChars), out);
}

}  // namespace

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
        if (kind == SUCCESSFUL) {
            // Only a hand-made file holds a code that names no place.
            const char* place = findCode(rec.opt, places.opts.get(), places.nOptions);
            appendSuccessfulLine(lines, n, rec.name, place != nullptr ? place : "", rec.bac, rec.avg,
                                 rec.final);
        } else {
            appendNormalLine(lines, n, rec.name, rec.opt, rec.bac, rec.avg, rec.final);
        }
    }
    std::fwrite(lines.bytes, 1, lines.size, out);
}

void showCsv(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out) {
    std::fputs(
        kind == SUCCESSFUL ? "rank,name,code,place,bac,avg,final\r\n" : "rank,name,options,bac,avg,final\r\n",
        out);
    int rank = 0;
    for (const CandT& rec : recs) {
        std::fprintf(out, "%d,", ++rank);
        putRecordField(rec.name, NAME_CHARS, out);
        std::fputc(',', out);
        putRecordField(rec.opt, OPT_CHARS, out);
        if (kind == SUCCESSFUL) {
            const char* place = findCode(rec.opt, places.opts.get(), places.nOptions);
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

void showSummary(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out) {
    struct TallyT {
        int admitted;
        double cutOff;
    };
    std::vector<TallyT> tally(static_cast<std::size_t>(places.nOptions), TallyT{0, 0});
    int unknown = 0;
    for (const CandT& rec : recs) {
        const int32_t i = findCodeIndex(rec.opt, places.opts.get(), places.nOptions);
        if (i < 0) {
            ++unknown;
            continue;
        }
        TallyT& t = tally[static_cast<std::size_t>(i)];
        t.cutOff = t.admitted == 0 || rec.final < t.cutOff ? rec.final : t.cutOff;
        ++t.admitted;
    }
    if (csv) {
        std::fputs("code,place,seats,admitted,cutoff\r\n", out);
    } else {
        std::fprintf(out, "%-4s %-50s %10s %8s %s\n", "code", "place", "seats", "admitted", "cut-off");
    }
    for (int32_t i = 0; i < places.nOptions; ++i) {
        const OptT& p = places.opts[i];
        const TallyT& t = tally[static_cast<std::size_t>(i)];
        if (csv) {
            putCsvField(p.code, std::strlen(p.code), out);
            std::fputc(',', out);
            putCsvField(p.name, std::strlen(p.name), out);
            std::fprintf(out, ",%u,%d,", static_cast<unsigned>(p.avail), t.admitted);
            if (t.admitted > 0) {
                putScore(t.cutOff, out);
            }
            std::fputs("\r\n", out);
        } else {
            std::fprintf(out, "%-4s %-50s %10u %8d", p.code, p.name, static_cast<unsigned>(p.avail),
                         t.admitted);
            if (t.admitted > 0) {
                std::fprintf(out, " %7.2lf", t.cutOff);
            }
            std::fputc('\n', out);
        }
    }
    if (unknown > 0) {
        std::fprintf(stderr, "%s: %d records hold a code that names no place\n", fileName, unknown);
    }
}
