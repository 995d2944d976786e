// Checking candidate lines as a person typed them: why a line gives no
// candidate, and warnings for lines that give one but are probably wrong.
#include "lines.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "entry.hpp"
#include "listing.hpp"
#include "textline.hpp"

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

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Nothing but white space from `from` to the end.
bool spaceFrom(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (std::isspace(static_cast<unsigned char>(s[i])) == 0) {
            return false;
        }
    }
    return true;
}

bool blankEnds(const std::string& s) { return !s.empty() && (isBlank(s.front()) || isBlank(s.back())); }

// Names are the same candidate when they differ only in ASCII case or in
// blanks at their ends.
std::string nameKey(const char* name) {
    std::string key(name);
    const std::size_t first = key.find_first_not_of(" \t");
    const std::size_t last = key.find_last_not_of(" \t");
    key = first == std::string::npos ? "" : key.substr(first, last - first + 1);
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

const char* const ALL_MISSING = "options, bac and average score missing";

// Why a line that the entry's scan does not accept gives no candidate: the
// first field, from the left, that is missing, too long or no number.
const char* rejection(const std::string& line, const ScanT& scan) {
    const int size = static_cast<int>(line.size());
    if (scan.values == 0) {
        return "no name";
    }
    if (scan.nameEnd == size) {
        return ALL_MISSING;  // no comma after the name
    }
    if (static_cast<std::size_t>(scan.nameEnd) > NAME_CHARS) {
        return "name longer than 60 bytes";
    }
    const auto optStart = static_cast<std::size_t>(scan.nameEnd) + 1;
    if (scan.values == 1) {
        return spaceFrom(line, optStart) ? ALL_MISSING : "no options";
    }
    if (scan.optEnd == size) {
        return spaceFrom(line, optStart) ? ALL_MISSING : "bac and average score missing";
    }
    if (static_cast<std::size_t>(scan.optEnd) - optStart > OPT_CHARS) {
        return "options longer than 20 bytes";
    }
    if (scan.values == 2) {
        return spaceFrom(line, static_cast<std::size_t>(scan.optEnd) + 1) ? "bac score missing"
                                                                          : "bac score is no number";
    }
    // The character after the bac score is skipped, whatever it is: a blank
    // there leaves the comma to the average score.
    const auto bacEnd = static_cast<std::size_t>(scan.bacEnd);
    if (bacEnd < line.size() && isBlank(line[bacEnd])) {
        const std::size_t next = line.find_first_not_of(" \t", bacEnd);
        if (next != std::string::npos && line[next] == ',') {
            return "blank between the bac score and its comma";
        }
    }
    return spaceFrom(line, bacEnd + 1) ? "average score missing" : "average score is no number";
}

// Text that starts like a number: a score a decimal comma cut in two.
bool startsLikeNumber(const std::string& s, std::size_t from) {
    const std::size_t i = s.find_first_not_of(" \t", from);
    if (i == std::string::npos) {
        return false;
    }
    const auto digit = [&](std::size_t k) {
        return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])) != 0;
    };
    return digit(i) || ((s[i] == '+' || s[i] == '-' || s[i] == '.') && digit(i + 1));
}

struct CheckT {
    const std::string& source;
    const LineRulesT& rules;
    BatchT& batch;
    std::FILE* report;
    long lineNo;
    std::string typed;  // the line without its line break

    void tell(bool warning, const std::string& reason) const {
        std::fprintf(report, "%s:%ld: %s%s: %s\n", source.c_str(), lineNo, warning ? "warning: " : "",
                     reason.c_str(), typed.c_str());
    }
    void warn(const std::string& reason) const {
        // A line the person has already seen with its warning is let be.
        if (!batch.seenLines.contains(typed)) {
            tell(true, reason);
            ++batch.warnings;
        }
    }
    std::string where() const { return source + ":" + std::to_string(lineNo); }
};

void checkScore(const CheckT& c, const char* which, double score) {
    if (!(score >= c.rules.minScore && score <= c.rules.maxScore)) {
        c.warn(std::string("the ") + which + " score " + scoreText(score) + " is outside " +
               scoreText(c.rules.minScore) + " to " + scoreText(c.rules.maxScore));
    }
}

// The codes are split at blanks, as the assignment splits them.
void checkCodes(const CheckT& c, const std::string& opt) {
    const PlacesT* places = c.rules.places;
    std::size_t p = 0;
    while (places != nullptr && p < opt.size()) {
        const std::size_t start = opt.find_first_not_of(' ', p);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = std::min(opt.find(' ', start), opt.size());
        const std::string code = opt.substr(start, end - start);
        if (placeOfOption(code.c_str(), code.size(), places->opts.get(), places->nPlaces) < 0) {
            c.warn("the option " + code + " names no place in " + c.rules.placesName);
        }
        p = end;
    }
}

void checkAccepted(const CheckT& c, const std::string& line, const CandT& rec, const ScanT& scan) {
    const std::string name = rec.name;
    const std::string opt = rec.opt;
    if (blankEnds(name)) {
        c.warn("blanks at an end of the name");
    }
    const auto [seen, isNew] = c.batch.names.emplace(nameKey(rec.name), c.where());
    if (!isNew) {
        c.warn("the same name as " + seen->second);
    }
    if (blankEnds(opt)) {
        c.warn("blanks at an end of the options");
    }
    checkCodes(c, opt);
    checkScore(c, "bac", rec.bac);
    checkScore(c, "average", rec.avg);
    // The scan ignores everything after the average score and the character
    // that follows it.
    const std::size_t rest = static_cast<std::size_t>(scan.avgEnd) + 1;
    if (startsLikeNumber(line, rest)) {
        c.warn("a decimal comma may have split a score (read as bac " + scoreText(rec.bac) + ", average " +
               scoreText(rec.avg) + ")");
    } else if (!spaceFrom(line, rest)) {
        c.warn("text after the average score is ignored");
    }
}

std::string asTyped(const std::string& line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

void checkLine(CheckT& c, const std::string& line, bool tooLong) {
    c.typed = asTyped(line);
    CandT rec;
    ScanT scan;
    const bool scanned = scanCandidate(line, rec, scan);
    if (tooLong || !scanned) {
        c.tell(false, tooLong ? "line longer than 1023 characters" : rejection(line, scan));
        ++c.batch.rejected;
        return;
    }
    checkAccepted(c, line, rec, scan);
    c.batch.recs.push_back(rec);
}

}  // namespace

void knowNames(BatchT& batch, const std::vector<CandT>& recs, const std::string& fileName) {
    for (const CandT& rec : recs) {
        batch.names.emplace(nameKey(rec.name), "a candidate in " + fileName);
    }
}

bool checkLines(std::FILE* in, const std::string& source, const LineRulesT& rules, BatchT& batch,
                std::FILE* report, IoErrorT& err) {
    CheckT c{source, rules, batch, report, 0, ""};
    std::string line;
    for (;;) {
        const LineResultT got = readTextLine(in, line);
        if (got == LINE_ERROR) {
            err = ioError(source);
            return false;
        }
        if (got == LINE_END) {
            return true;
        }
        ++c.lineNo;
        if (c.lineNo == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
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
        return true;
    }
    long after = 0;
    LineResultT got = LINE_READ;
    while ((got = readTextLine(in, line)) != LINE_END && got != LINE_ERROR) {
        after += spaceFrom(line, 0) ? 0 : 1;
    }
    if (got == LINE_ERROR) {
        err = ioError(source);
        return false;
    }
    if (after > 0) {
        c.warn("end mark: " + std::to_string(after) + (after == 1 ? " line" : " lines") +
               " after it not read");
    }
    return true;
}
