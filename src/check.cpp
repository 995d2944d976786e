// The check before a run: what in a candidate file and its places file would
// give a plausible but wrong admission. It only reads.
#include "check.hpp"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "candidateline.hpp"
#include "linereader.hpp"
#include "table.hpp"
#include "utf8.hpp"

namespace {

constexpr const char* WARNING = "warning: ";

template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// What a person sees of a record: its fields and the exact scores.
std::string recordKey(const CandT& rec) {
    std::string key = fieldText(rec.name) + '\0' + fieldText(rec.opt) + '\0';
    for (const double d : {rec.bac, rec.avg, rec.final}) {
        key += std::to_string(std::bit_cast<uint64_t>(d)) + ',';
    }
    return key;
}

struct RecordCheckT {
    std::vector<FindingT>& findings;
    std::string where;
    void warn(const std::string& what) const {
        if (!what.empty()) {
            findings.push_back({where, WARNING + what});
        }
    }
};

// Bytes that show as nothing, or as something else, where the text is
// printed or compared.
void checkBytes(const RecordCheckT& c, const std::string& text, const char* field) {
    if (text.find("\xEF\xBB\xBF") != std::string::npos) {
        c.warn(std::string("a byte order mark in the ") + field);
    }
    bool control = false;
    bool noUtf8 = false;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = 1; i < text.size(); i += n) {
        const int32_t cp = decodeUtf8(s + i, text.size() - i, n);
        noUtf8 = noUtf8 || cp < 0;
        // A tab is a blank, told at an end of the field.
        control = control || (cp >= 0 && cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F);
    }
    if (control) {
        c.warn(std::string("a control character in the ") + field);
    }
    if (noUtf8) {
        c.warn(std::string("bytes that are no UTF-8 in the ") + field);
    }
}

void checkScore(const RecordCheckT& c, const char* which, double score, const LineRulesT& rules) {
    if (std::isnan(score)) {
        c.warn(std::string("the ") + which + " score is no number");
    } else if (std::isinf(score)) {
        c.warn(std::string("the ") + which + " score is infinite");
    } else if (std::strcmp(which, "final") != 0) {
        c.warn(scoreWarning(which, score, rules));
    }
}

void checkRecord(const RecordCheckT& c, const CandT& rec, const LineRulesT& rules) {
    const std::string name = fieldText(rec.name);
    const std::string opt = fieldText(rec.opt);
    c.warn(blanksWarning(name, "name"));
    checkBytes(c, name, "name");
    c.warn(blanksWarning(opt, "options"));
    checkBytes(c, opt, "options");
    if (rules.places != nullptr) {
        int known = 0;
        const std::vector<std::string> unknown = unknownCodes(opt, *rules.places, known);
        if (known == 0) {
            c.warn("no option names a known place in " + rules.placesName);
        } else {
            for (const std::string& code : unknown) {
                c.warn(unknownCodeWarning(code, rules));
            }
        }
    }
    checkScore(c, "bac", rec.bac, rules);
    checkScore(c, "average", rec.avg, rules);
    // A final score computed from a score that is no number is no number
    // either: that was told already.
    if (!std::isfinite(rec.bac) || !std::isfinite(rec.avg)) {
        return;
    }
    checkScore(c, "final", rec.final, rules);
    if (std::isfinite(rec.final) &&
        std::bit_cast<uint64_t>(rec.final) != std::bit_cast<uint64_t>(finalScore(rec.bac, rec.avg))) {
        c.warn("the final score " + scoreText(rec.final) +
               " is not (bac + 4 * avg) / 5: made or changed by hand");
    }
}

}  // namespace

std::vector<FindingT> checkRecords(const std::vector<CandT>& recs, const std::string& fileName,
                                   const LineRulesT& rules) {
    std::vector<FindingT> findings;
    if (beyondLimit(recs.size(), rules.maxRecords)) {
        findings.push_back({fileName, WARNING + tooManyWarning(recs.size(), rules.maxRecords)});
    }
    std::map<std::string, std::size_t> records;
    std::map<std::string, std::size_t> names;
    for (std::size_t k = 0; k < recs.size(); ++k) {
        const RecordCheckT c{findings, fileName + ":" + std::to_string(k + 1)};
        const auto [copied, newRecord] = records.emplace(recordKey(recs[k]), k + 1);
        if (!newRecord) {
            // Whatever else the copy holds was told of the record it copies.
            c.warn("the same as record " + std::to_string(copied->second));
            continue;
        }
        const std::string key = nameKey(fieldText(recs[k].name).c_str());
        const auto [seen, newName] = names.emplace(key, k + 1);
        if (!newName) {
            c.warn(sameNameWarning("record " + std::to_string(seen->second)));
        }
        checkRecord(c, recs[k], rules);
    }
    return findings;
}

namespace {

// A seats field as "%u" reads it: after white space an optional sign and
// digits. Told when the signed field cannot hold what it says.
void checkSeats(std::vector<FindingT>& findings, const std::string& where, const std::string& field,
                const PlaceT& place) {
    std::size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])) != 0) {
        ++i;
    }
    const bool minus = i < field.size() && field[i] == '-';
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        ++i;
    }
    std::size_t end = i;
    while (end < field.size() && std::isdigit(static_cast<unsigned char>(field[end])) != 0) {
        ++end;
    }
    const std::size_t first = std::min(field.find_first_not_of('0', i), end);
    const std::string digits = field.substr(first, end - first);  // no leading zeros
    const std::string effect =
        place.seats > 0 ? "read as " + std::to_string(place.seats) + (place.seats == 1 ? " seat" : " seats")
                        : std::string("the place has no seats");
    if (minus && !digits.empty()) {
        findings.push_back({where, "seats -" + field.substr(i, end - i) + " below 0: " + effect});
    } else if (!minus && (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))) {
        findings.push_back({where, "seats " + field.substr(i, end - i) + " above 2147483647: " + effect});
    }
}

void checkPlaceLine(std::vector<FindingT>& findings, const std::string& fileName, long lineNo,
                    const std::string& line, const PlacesT& places, int32_t i) {
    const std::string where = fileName + ":" + std::to_string(lineNo);
    if (spaceFrom(line, 0)) {
        findings.push_back({where, "an empty place line: the place has no code, no name and no seats"});
        return;
    }
    std::string fields[3];
    const int n = splitAtCommas(line, fields, 3);
    const PlaceT& place = placeAt(places, i);
    const std::size_t codeLen = strnlen(place.code, sizeof place.code);
    if (codeLen == 0) {
        return;  // an oversized field left the place empty, and the reader said so
    }
    if (n < 3) {
        findings.push_back({where, n == 2 ? "no seats field: the name keeps the line break and the place "
                                            "has no seats"
                                          : "no name and no seats field: the place has no seats"});
    } else {
        checkSeats(findings, where, fields[2], place);
    }
    const int32_t first = placeOfOption(place.code, codeLen, places.entries.get(), i);
    if (first >= 0 && std::memchr(place.code, '\n', codeLen) == nullptr) {
        // Place lines follow the count line one to a line.
        findings.push_back({where, "the code " + std::string(place.code, codeLen) + " is the one of line " +
                                       std::to_string(first + 2) +
                                       ", ignoring case: this place is never used"});
    }
}

}  // namespace

StatusT checkPlacesText(std::FILE* in, const std::string& fileName, const PlacesT& places,
                        std::vector<FindingT>& findings) {
    const std::size_t start = findings.size();
    std::string line;
    LineResultT got = readTextLine(in, line);
    long lineNo = 1;
    int32_t placeLines = 0;
    long after = 0;
    while (got != LINE_END && got != LINE_ERROR) {
        got = readTextLine(in, line);
        if (got == LINE_END || got == LINE_ERROR) {
            break;
        }
        ++lineNo;
        if (placeLines < places.nPlaces) {
            // The reader told of a line too long for a place.
            if (got != LINE_TOO_LONG) {
                checkPlaceLine(findings, fileName, lineNo, line, places, placeLines);
            }
            ++placeLines;
        } else if (!spaceFrom(line, 0)) {
            ++after;
        }
    }
    if (got == LINE_ERROR) {
        return lastSystemError(fileName);
    }
    // The count line is line 1: its findings come first.
    const auto at = findings.begin() + static_cast<std::ptrdiff_t>(start);
    const std::string count = "the count " + std::to_string(places.nPlaces);
    if (after > 0) {
        const long lines = places.nPlaces + after;
        findings.insert(at, {fileName + ":1",
                             count + " is lower than the " + std::to_string(lines) +
                                 (lines == 1 ? " place line that follows" : " place lines that follow") +
                                 (after == 1 ? std::string(": the last is never read")
                                             : ": the last " + std::to_string(after) + " are never read")});
    } else if (placeLines < places.nPlaces) {
        const int32_t empty = places.nPlaces - placeLines;
        findings.insert(at,
                        {fileName + ":1",
                         count + " is higher than the " + std::to_string(placeLines) +
                             (placeLines == 1 ? " place line there is: " : " place lines there are: ") +
                             std::to_string(empty) + (empty == 1 ? " place is empty" : " places are empty")});
    }
    return STATUS_OK;
}

std::vector<FindingT> tieNotes(const ReplayT& replay, const std::string& fileName, const PlacesT& places) {
    std::vector<FindingT> notes;
    for (std::size_t k = 0; k < replay.ranked.size(); ++k) {
        if (!tiedAtCutOff(replay, k)) {
            continue;
        }
        const int32_t i = replay.outcomes[k].place;
        const PlaceT& p = placeAt(places, i);
        const std::string record = std::to_string(replay.from[k] + 1);
        const std::string last = std::to_string(replay.from[replay.last[static_cast<std::size_t>(i)]] + 1);
        char score[400];
        std::snprintf(score, sizeof score, "%.2f", replay.ranked[k].final);
        notes.push_back({fileName + ":" + record,
                         "note: tied with record " + last + ", the last admitted to " +
                             std::string(firstLine(fieldCell(p.code, sizeof p.code - 1).text)) + " " +
                             std::string(firstLine(fieldCell(p.name, sizeof p.name - 1).text)) +
                             ", at the final score " + score +
                             ": equal scores are taken in file order, so record " + record + " is refused"});
    }
    return notes;
}

void putFindings(const std::vector<FindingT>& findings, std::FILE* out) {
    for (const FindingT& f : findings) {
        std::fprintf(out, "%s: %s\n", f.where.c_str(), f.what.c_str());
    }
}
