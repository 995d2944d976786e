// Every view of a file of records: the numbered listings the run prints, the
// CSV export and summary by place of admission-show, and the candidate lines
// that enter the records again.
#include "listing.hpp"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entry.hpp"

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

// A field as far as it goes: a hand-made record need not terminate it.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Whether `line`, read as one line and scanned as the entry does, gives
// `rec` back: the bytes behind the fields' ends and the alignment aside.
bool entersAgain(const std::string& line, const CandT& rec) {
    CandT back;
    return line.find('\n') == line.size() - 1 && !isEndMark(line) && scanCandidate(line, back) &&
           fieldText(back.name) == fieldText(rec.name) && fieldText(back.opt) == fieldText(rec.opt) &&
           sameBits(back.bac, rec.bac) && sameBits(back.avg, rec.avg) && sameBits(back.final, rec.final);
}

}  // namespace

std::string candidateLine(const CandT& rec) {
    return fieldText(rec.name) + "," + fieldText(rec.opt) + "," + scoreText(rec.bac) + "," +
           scoreText(rec.avg) + "\n";
}

std::size_t showLines(const std::vector<CandT>& recs, const char* fileName, std::FILE* out) {
    std::size_t refused = 0;
    std::size_t n = 0;
    for (const CandT& rec : recs) {
        ++n;
        const std::string line = candidateLine(rec);
        if (entersAgain(line, rec)) {
            std::fputs(line.c_str(), out);
        } else {
            std::fprintf(stderr, "%s: record %zu cannot be written as a candidate line: %s\n", fileName, n,
                         fieldText(rec.name).c_str());
            ++refused;
        }
    }
    return refused;
}

void showContents(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out) {
    int n = 0;
    for (const CandT& rec : recs) {
        ++n;
        if (kind == SUCCESSFUL) {
            // Only a hand-made file holds a code that names no place.
            const char* place = findCode(rec.opt, places.opts.get(), places.nOptions);
            std::fprintf(out, "%d.%-60.60s %-50.50s %lf avg=%5.2lf fin=%5.2lf\n", n, rec.name,
                         place != nullptr ? place : "", rec.bac, rec.avg, rec.final);
        } else {
            std::fprintf(out, "%d.%-60.60s %-20.20s bac=%lf avg=%5.2lf fin=%5.2lf\n", n, rec.name, rec.opt,
                         rec.bac, rec.avg, rec.final);
        }
    }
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
