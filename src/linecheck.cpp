// Checking candidate lines as a person typed them: why a line gives no
// candidate, and warnings for lines that give one but are probably wrong.
#include "linecheck.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "candidateline.hpp"
#include "helpers.hpp"
#include "linereader.hpp"
#include "listing.hpp"

bool parseScale(const char* text, LineRulesT& rules) {
    char* end = nullptr;
    errno = 0;
    const double min = std::strtod(text, &end);
    if (end == text || *end != ',') {
        return false;
    }
    const char* const second = end + 1;
    const double max = std::strtod(second, &end);
    if (end == second || *end != '\0' || errno != 0 || !std::isfinite(min) || !std::isfinite(max) ||
        min > max) {
        return false;
    }
    rules.minScore = min;
    rules.maxScore = max;
    return true;
}

std::string nameKey(const char* name) { return lowered(trimmed(name)); }

std::string sameNameWarning(const std::string& where) { return "the same name as " + where; }

std::string blanksWarning(const std::string& text, const char* field) {
    const bool blanks = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
    return blanks ? std::string("blanks at an end of the ") + field : "";
}

std::string scoreWarning(const char* which, double score, const LineRulesT& rules) {
    if (score >= rules.minScore && score <= rules.maxScore) {
        return "";
    }
    return std::string("the ") + which + " score " + scoreText(score) + " is outside " +
           scoreText(rules.minScore) + " to " + scoreText(rules.maxScore);
}

std::vector<std::string> unknownCodes(const std::string& opt, const PlacesT& places, int& known) {
    std::vector<std::string> unknown;
    known = 0;
    CodesT codes = codesOf(opt.data(), opt.size());
    std::string_view code;
    while (nextCode(codes, code)) {
        if (placeOfOption(code.data(), code.size(), places) < 0) {
            unknown.emplace_back(code);
        } else {
            ++known;
        }
    }
    return unknown;
}

std::string unknownCodeWarning(const std::string& code, const LineRulesT& rules) {
    return "the option " + code + " names no place in " + rules.placesName;
}

std::string tooManyWarning(std::size_t total, std::size_t maxRecords) {
    return std::to_string(total) + " candidates, more than the " + std::to_string(maxRecords) +
           " a run ranks";
}

namespace {

struct CheckT {
    const std::string& source;
    const LineRulesT& rules;
    BatchT& batch;
    ReporterT& rep;
    long lineNo;
    std::string typed;  // the line without its line break

    void tell(bool warning, const std::string& reason) const {
        say(rep, "%s:%ld: %s%s: %s\n", source.c_str(), lineNo, warning ? "warning: " : "", reason.c_str(),
            typed.c_str());
    }
    void warnAlways(const std::string& reason) const {
        tell(true, reason);
        ++batch.warnings;
    }
    void warn(const std::string& reason) const {
        // A line the person has already seen with its warning is let be.
        if (!batch.seenLines.contains(typed)) {
            warnAlways(reason);
        }
    }
    std::string where() const { return source + ":" + std::to_string(lineNo); }
};

void checkScore(const CheckT& c, const char* which, double score) {
    const std::string warning = scoreWarning(which, score, c.rules);
    if (!warning.empty()) {
        c.warn(warning);
    }
}

void checkCodes(const CheckT& c, const std::string& opt) {
    if (c.rules.places == nullptr) {
        return;
    }
    int known = 0;
    for (const std::string& code : unknownCodes(opt, *c.rules.places, known)) {
        c.warn(unknownCodeWarning(code, c.rules));
    }
}

// The warnings of an accepted candidate, wherever its fields came from.
void checkRecord(const CheckT& c, const CandT& rec) {
    const std::string name = rec.name;
    const std::string opt = rec.opt;
    if (const std::string w = blanksWarning(name, "name"); !w.empty()) {
        c.warn(w);
    }
    const auto [seen, isNew] = c.batch.names.emplace(nameKey(rec.name), c.where());
    if (!isNew) {
        c.warn(sameNameWarning(seen->second));
    }
    if (const std::string w = blanksWarning(opt, "options"); !w.empty()) {
        c.warn(w);
    }
    checkCodes(c, opt);
    checkScore(c, "bac", rec.bac);
    checkScore(c, "average", rec.avg);
}

void checkAccepted(const CheckT& c, const std::string& line, const CandT& rec, const ScanT& scan) {
    checkRecord(c, rec);
    const LineTailT tail = lineTail(line, scan);
    if (tail == LineTailT::SPLIT_SCORE) {
        c.warn("a decimal comma may have split a score (read as bac " + scoreText(rec.bac) + ", average " +
               scoreText(rec.avg) + ")");
    } else if (tail == LineTailT::IGNORED) {
        c.warn("text after the average score is ignored");
    }
}

std::string asTyped(const std::string& line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

// A zero byte would end the line in the record and in the report: the
// report shows it as a terminal does.
std::string nulShown(const std::string& typed) {
    std::string shown;
    for (const char ch : typed) {
        shown += ch == '\0' ? std::string("^@") : std::string(1, ch);
    }
    return shown;
}

void checkLine(CheckT& c, const std::string& line, bool tooLong) {
    c.typed = asTyped(line);
    CandT rec;
    ScanT scan;
    const bool nul = line.find('\0') != std::string::npos;
    if (nul || tooLong || !scanCandidateLine(line, rec, scan)) {
        if (nul) {
            c.typed = nulShown(c.typed);
        }
        c.tell(false, nul       ? "the line holds a NUL byte"
                      : tooLong ? "line longer than 1023 characters"
                                : lineRejection(line, scan));
        ++c.batch.rejected;
        return;
    }
    if (c.batch.tellCopies) {
        const auto [first, isNew] = c.batch.lineOfText.emplace(c.typed, c.lineNo);
        if (!isNew) {
            c.warnAlways("line " + std::to_string(c.lineNo) + " is the same as line " +
                         std::to_string(first->second));
            c.batch.recs.push_back(rec);
            return;
        }
    }
    checkAccepted(c, line, rec, scan);
    c.batch.recs.push_back(rec);
}

}  // namespace

void checkGiven(const std::string& source, long lineNo, const std::string& typed, const char* reason,
                const CandT& rec, const LineRulesT& rules, BatchT& batch, ReporterT& rep) {
    const CheckT c{source, rules, batch, rep, lineNo, nulShown(typed)};
    if (reason != nullptr) {
        c.tell(false, reason);
        ++batch.rejected;
        return;
    }
    checkRecord(c, rec);
    batch.recs.push_back(rec);
}

void knowNames(BatchT& batch, const std::vector<CandT>& recs, const std::string& fileName) {
    for (const CandT& rec : recs) {
        batch.names.emplace(nameKey(rec.name), "a candidate in " + fileName);
    }
}

StatusT checkLines(std::FILE* in, const std::string& source, const LineRulesT& rules, BatchT& batch,
                   ReporterT& rep) {
    CheckT c{source, rules, batch, rep, 0, ""};
    std::string line;
    for (;;) {
        const LineResultT got = readTextLine(in, line, LINE_MAX_CHARS, NUL_KEPT);
        if (got == LINE_ERROR) {
            return lastSystemError(source);
        }
        if (got == LINE_END) {
            return StatusKindT::OK;
        }
        ++c.lineNo;
        if (c.lineNo == 1) {
            skipByteOrderMark(line);
        }
        if (isEndMark(line)) {
            c.typed = asTyped(line);
            break;
        }
        if (!spaceFrom(line, 0)) {
            checkLine(c, line, got == LINE_TOO_LONG);
        }
    }
    // Lines after the end mark are lost, as in the entry; say so when a file
    // holds some. A person at a terminal ends with the mark itself.
    const int fd = fileno(in);
    if (fd >= 0 && isatty(fd) != 0) {
        return StatusKindT::OK;
    }
    long after = 0;
    LineResultT got = LINE_READ;
    while ((got = readTextLine(in, line, LINE_MAX_CHARS, NUL_KEPT)) != LINE_END && got != LINE_ERROR) {
        after += spaceFrom(line, 0) ? 0 : 1;
    }
    if (got == LINE_ERROR) {
        return lastSystemError(source);
    }
    if (after > 0) {
        c.warn("end mark: " + std::to_string(after) + (after == 1 ? " line" : " lines") +
               " after it not read");
    }
    return StatusKindT::OK;
}
