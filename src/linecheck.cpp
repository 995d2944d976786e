// Checking candidate lines as a person typed them: why a line gives no
// candidate, and warnings for lines that give one but are probably wrong.
#include "linecheck.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "candidateline.hpp"
#include "helpers.hpp"
#include "linereader.hpp"
#include "listing.hpp"
#include "utf8.hpp"

void checkCodesIn(LineRulesT& rules, const PlacesT& places) {
    rules.places = &places;
    rules.codes = std::make_shared<const CodeIndexT>(places);
}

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

std::string sameNameWarning(const std::string& where) {
    std::string text;
    appendSameNameWarning(text, where);
    return text;
}

void appendSameNameWarning(std::string& to, std::string_view where) {
    to.append("the same name as ").append(where);
}

std::string blanksWarning(std::string_view text, const char* field) {
    const bool blanks = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
    return blanks ? std::string("blanks at an end of the ") + field : "";
}

std::string lostLettersWarning(std::string_view name) {
    // Each character of the name: a letter, a mark that stands for a lost
    // one (? or U+FFFD), or anything else. Beyond ASCII, what is no mark
    // counts as a letter: names hold little else there.
    if (name.find('?') == std::string_view::npos && name.find("\xEF\xBF\xBD") == std::string_view::npos) {
        return "";
    }
    enum CharKindT { OTHER, LETTER, QUESTION, REPLACEMENT };
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    std::vector<CharKindT> kinds;
    for (std::size_t i = 0, n = 1; i < name.size(); i += n) {
        const int32_t cp = decodeUtf8(s + i, name.size() - i, n);
        kinds.push_back(cp == '?'                                                         ? QUESTION
                        : cp == 0xFFFD                                                    ? REPLACEMENT
                        : cp < 0 || cp >= 0x80 || std::isalpha(static_cast<int>(cp)) != 0 ? LETTER
                                                                                          : OTHER);
    }
    // A run of marks where a letter would stand: between letters, two or
    // more beside one, or U+FFFD (which stands for nothing else) beside one.
    bool lost = false;
    bool replacement = false;
    const auto mark = [&](std::size_t k) { return kinds[k] == QUESTION || kinds[k] == REPLACEMENT; };
    for (std::size_t i = 0; i < kinds.size() && !lost;) {
        if (!mark(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool replaced = false;
        for (; end < kinds.size() && mark(end); ++end) {
            replaced = replaced || kinds[end] == REPLACEMENT;
        }
        const bool before = i > 0 && kinds[i - 1] == LETTER;
        const bool after = end < kinds.size() && kinds[end] == LETTER;
        lost = (before && after) || ((end - i > 1 || replaced) && (before || after));
        replacement = lost && replaced;
        i = end;
    }
    if (!lost) {
        return "";
    }
    return std::string(replacement ? "U+FFFD" : "?") +
           " where a letter would stand in the name: letters may have been lost in an export";
}

std::string scoreWarning(const char* which, double score, const LineRulesT& rules) {
    if (inScale(score, rules)) {
        return "";
    }
    return std::string("the ") + which + " score " + scoreText(score) + " is outside " +
           scoreText(rules.minScore) + " to " + scoreText(rules.maxScore);
}

std::string unknownCodeWarning(std::string_view code, const LineRulesT& rules) {
    std::string text;
    appendUnknownCodeWarning(text, code, rules);
    return text;
}

void appendUnknownCodeWarning(std::string& to, std::string_view code, const LineRulesT& rules) {
    to.append("the option ").append(code).append(" names no place in ").append(rules.placesName);
}

std::string tooManyWarning(std::size_t total, std::size_t maxRecords) {
    return std::to_string(total) + " candidates, more than the " + std::to_string(maxRecords) +
           " a run ranks";
}

namespace {

// A line without its line break.
std::string_view asTyped(std::string_view line) {
    return line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
}

// A zero byte would end the line in the record and in the report: the
// report shows it as a terminal does.
std::string nulShown(std::string_view typed) {
    std::string shown;
    for (const char ch : typed) {
        if (ch == '\0') {
            shown += "^@";
        } else {
            shown.push_back(ch);
        }
    }
    return shown;
}

struct CheckT {
    const std::string& source;
    const LineRulesT& rules;
    BatchT& batch;
    ReporterT& rep;
    long lineNo;
    std::string_view typed;  // the line without its line break

    // "SOURCE:LINE: [warning: ]REASON: TYPED", written whole.
    void tell(bool warning, std::string_view reason) const {
        char digits[24];
        const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, lineNo).ptr;
        std::string nul;
        if (typed.find('\0') != std::string_view::npos) {
            nul = nulShown(typed);
        }
        sayJoined(rep, {source, ":", std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits)),
                        warning ? ": warning: " : ": ", reason, ": ", nul.empty() ? typed : nul, "\n"});
    }
    void warnAlways(std::string_view reason) const {
        tell(true, reason);
        ++batch.warnings;
    }
    void warn(std::string_view reason) const {
        // A line the person has already seen with its warning is let be.
        if (!batch.seenLines.contains(typed)) {
            warnAlways(reason);
        }
    }
};

void checkScore(const CheckT& c, const char* which, double score) {
    const std::string warning = scoreWarning(which, score, c.rules);
    if (!warning.empty()) {
        c.warn(warning);
    }
}

void checkCodes(const CheckT& c, std::string_view opt) {
    if (!c.rules.codes) {
        return;
    }
    eachCode(opt, *c.rules.codes, [&](std::string_view code, bool known) {
        if (!known) {
            std::string& text = c.batch.said;
            text.clear();
            appendUnknownCodeWarning(text, code, c.rules);
            c.warn(text);
        }
    });
}

// The record `j` of the names: one of the file's, or of the batch.
const CandT& namedRecord(const BatchT& batch, std::size_t j) {
    const NamesSeenT& names = batch.names;
    const std::size_t known = names.known != nullptr ? names.known->size() : 0;
    return j < known ? (*names.known)[j] : batch.recs[j - known];
}

// Where record `j` of the names was met, appended to `to`.
void appendWhereMet(const BatchT& batch, std::size_t j, std::string& to) {
    const NamesSeenT& names = batch.names;
    const std::size_t known = names.known != nullptr ? names.known->size() : 0;
    if (j < known) {
        to.append(names.knownWhere);
        return;
    }
    const std::size_t b = j - known;
    const std::size_t source =
        static_cast<std::size_t>(std::upper_bound(names.sourceFrom.begin(), names.sourceFrom.end(), b) -
                                 names.sourceFrom.begin()) -
        1;
    char digits[24];
    const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, names.lines[b]).ptr;
    to.append(names.sources[source]).append(":").append(digits, static_cast<std::size_t>(digitsEnd - digits));
}

uint64_t nameHashOf(const CandT& rec) {
    return FirstSeenT::mixed(nameHash(comparedName(fieldView(rec.name))));
}

// The mixed hash of a compared name, as it was made ahead if it was.
uint64_t hashOfName(const NamesSeenT& names, std::string_view compared) {
    for (const NamesSeenT::HashedT& h : names.hashed) {
        if (h.set && h.name == compared) {
            return h.hash;
        }
    }
    return FirstSeenT::mixed(nameHash(compared));
}

// The same, kept for the row's turn.
uint64_t hashAhead(NamesSeenT& names, std::string_view compared) {
    for (const NamesSeenT::HashedT& h : names.hashed) {
        if (h.set && h.name == compared) {
            return h.hash;
        }
    }
    NamesSeenT::HashedT& h = names.hashed[names.nextHashed];
    names.nextHashed ^= 1;
    h.set = true;
    h.name.assign(compared);
    h.hash = FirstSeenT::mixed(nameHash(compared));
    return h.hash;
}

// The hash of record `j`'s name where the table needs it again, as its
// low bits were kept: the records need not be read for it.
uint64_t keptHash(const NamesSeenT& names, std::size_t j) { return names.lowHashes[j]; }

// The record about to join the batch, as far as the names go: where it
// comes from, and the first record of its name (itself when it is new).
std::size_t meetName(const CheckT& c, const CandT& rec, bool compare) {
    NamesSeenT& names = c.batch.names;
    if (names.sources.empty() || names.sources.back() != c.source) {
        names.sources.push_back(c.source);
        names.sourceFrom.push_back(c.batch.recs.size());
    }
    names.lines.push_back(c.lineNo);
    const std::size_t known = names.known != nullptr ? names.known->size() : 0;
    const std::size_t k = known + c.batch.recs.size();
    if (!compare) {
        return k;
    }
    names.first.makeRoom([&](std::size_t j) { return keptHash(names, j); });
    const std::string_view name = comparedName(fieldView(rec.name));
    const uint64_t hash = hashOfName(names, name);
    names.lowHashes.resize(k + 1);
    names.lowHashes[k] = static_cast<uint32_t>(hash);
    return names.first.firstOf(k, hash, [&](std::size_t j) {
        return sameName(comparedName(fieldView(namedRecord(c.batch, j).name)), name);
    });
}

// The warnings of an accepted candidate, wherever its fields came from.
void checkRecord(const CheckT& c, const CandT& rec) {
    const std::string_view name = fieldView(rec.name);
    const std::string_view opt = fieldView(rec.opt);
    if (const std::string w = blanksWarning(name, "name"); !w.empty()) {
        c.warn(w);
    }
    const NamesSeenT& names = c.batch.names;
    const std::size_t k = (names.known != nullptr ? names.known->size() : 0) + c.batch.recs.size();
    if (const std::size_t first = meetName(c, rec, true); first != k) {
        std::string& where = c.batch.saidWhere;
        where.clear();
        appendWhereMet(c.batch, first, where);
        std::string& text = c.batch.said;
        text.clear();
        appendSameNameWarning(text, where);
        c.warn(text);
    }
    if (const std::string w = lostLettersWarning(name); !w.empty()) {
        c.warn(w);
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

void checkLine(CheckT& c, const std::string& line, bool tooLong) {
    c.typed = asTyped(line);  // alive while `line` is
    CandT rec;
    ScanT scan;
    const bool nul = line.find('\0') != std::string::npos;
    if (nul || tooLong || !scanCandidateLine(line, rec, scan)) {
        c.tell(false, nul       ? "the line holds a NUL byte"
                      : tooLong ? "line longer than 1023 characters"
                                : lineRejection(line, scan));
        ++c.batch.rejected;
        return;
    }
    if (c.batch.tellCopies) {
        const auto [first, isNew] = c.batch.lineOfText.emplace(std::string(c.typed), c.lineNo);
        if (!isNew) {
            c.warnAlways("line " + std::to_string(c.lineNo) + " is the same as line " +
                         std::to_string(first->second));
            meetName(c, rec, false);
            c.batch.recs.push_back(rec);
            return;
        }
    }
    checkAccepted(c, line, rec, scan);
    c.batch.recs.push_back(rec);
}

}  // namespace

void checkGiven(const std::string& source, long lineNo, std::string_view typed, const char* reason,
                const CandT& rec, const char* warning, const LineRulesT& rules, BatchT& batch,
                ReporterT& rep) {
    const CheckT c{source, rules, batch, rep, lineNo, typed};
    if (reason != nullptr) {
        c.tell(false, reason);
        ++batch.rejected;
        return;
    }
    if (warning != nullptr) {
        c.warn(warning);
    }
    checkRecord(c, rec);
    batch.recs.push_back(rec);
}

void prefetchName(BatchT& batch, std::string_view name) {
    NamesSeenT& names = batch.names;
    const uint64_t hash = hashAhead(names, comparedName(name));
    if (const std::size_t j = names.first.firstHeld(hash); j != SIZE_MAX) {
        // The name, on one or two lines, and where a warning says it stands.
        const char* met = namedRecord(batch, j).name;
        __builtin_prefetch(met);
        __builtin_prefetch(met + NAME_CHARS);
        const std::size_t known = names.known != nullptr ? names.known->size() : 0;
        if (j >= known && j - known < names.lines.size()) {
            __builtin_prefetch(&names.lines[j - known]);
        }
    } else {
        names.first.prefetch(hash);
    }
}

void prefetchNextName(BatchT& batch, std::string_view name) {
    batch.names.first.prefetch(hashAhead(batch.names, comparedName(name)));
}

void knowNames(BatchT& batch, const std::vector<CandT>& recs, const std::string& fileName,
               std::size_t coming) {
    NamesSeenT& names = batch.names;
    names.known = &recs;
    names.knownWhere = "a candidate in " + fileName;
    names.first = FirstSeenT(recs.size() + coming);
    names.lowHashes.reserve(recs.size() + coming);
    names.lowHashes.resize(recs.size());
    names.lines.reserve(coming);
    batch.recs.reserve(coming);
    for (std::size_t k = 0; k < recs.size(); ++k) {
        const uint64_t hash = nameHashOf(recs[k]);
        names.lowHashes[k] = static_cast<uint32_t>(hash);
        names.first.firstOf(k, hash, [&](std::size_t j) {
            return sameName(comparedName(fieldView(recs[j].name)), comparedName(fieldView(recs[k].name)));
        });
    }
}

StatusT checkLines(std::FILE* in, const std::string& source, const LineRulesT& rules, BatchT& batch,
                   ReporterT& rep) {
    CheckT c{source, rules, batch, rep, 0, ""};
    std::string line;
    std::string markLine;
    bool seenLine = false;  // a line that is not blank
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
            markLine = asTyped(line);
            c.typed = markLine;
            break;
        }
        if (spaceFrom(line, 0)) {
            continue;
        }
        // Its rows would be lines with the fields in other places, or none.
        if (const OtherFormT* other =
                batch.otherForm != nullptr && !seenLine ? batch.otherForm(line) : nullptr;
            other != nullptr) {
            const std::string_view typed = asTyped(line);
            c.typed = typed.substr(0, std::min(other->shown, typed.find('\0')));
            c.tell(false, other->reason);
            ++batch.rejected;
            batch.sawOtherForm = other;
            return StatusKindT::OK;
        }
        seenLine = true;
        checkLine(c, line, got == LINE_TOO_LONG);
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
