// The check before a run: what in a candidate file and its places file would
// give a plausible but wrong admission. It only reads.
#include "check.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "candidateline.hpp"
#include "helpers.hpp"
#include "seen.hpp"
#include "table.hpp"
#include "utf8.hpp"

namespace {

// Looks through candidate records, place lines and the outcome of a replay for things that would
// mislead, and words each as a location followed by a message. Findings on records go straight to
// the output in blocks and are only counted, while those on places and ties are gathered in lists
// that putFindings writes in the same form. A record is first compared with the earlier ones
// through hash tables: a full copy gets a single warning, and any other record has its name and
// then its fields checked. The place checks need the places already read, since they compare each
// line's text with the place made of it.
constexpr const char* WARNING = "warning: ";

// What a person sees of a record: its fields and the exact scores.
uint64_t recordHash(const CandT& rec) {
    // Must cover just what sameRecord compares, so that equal records get equal hashes; the align
    // bytes are in neither. The 0xFF between the two texts marks where the name ends, so that "ab"
    // with "c" and "a" with "bc" are hashed differently.
    uint64_t h = hashBytes(HASH_START, fieldView(rec.name), asIs);
    h = hashBytes(h ^ 0xFF, fieldView(rec.opt), asIs);
    for (const double d : {rec.bac, rec.avg, rec.final}) {
        h = (h ^ std::bit_cast<uint64_t>(d)) * 0x100000001b3ULL;
        // Folds the high bits into the low ones, which the multiplication alone does not reach.
        h ^= h >> 29;
    }
    return h;
}

// Scores are compared by bits, as they are hashed. Two records with the same NaN are therefore
// copies, which == would deny, and 0.0 and -0.0 differ, which == would not see.
bool sameRecord(const CandT& a, const CandT& b) {
    return fieldView(a.name) == fieldView(b.name) && fieldView(a.opt) == fieldView(b.opt) &&
           std::bit_cast<uint64_t>(a.bac) == std::bit_cast<uint64_t>(b.bac) &&
           std::bit_cast<uint64_t>(a.avg) == std::bit_cast<uint64_t>(b.avg) &&
           std::bit_cast<uint64_t>(a.final) == std::bit_cast<uint64_t>(b.final);
}

// The name as names are compared.
std::string_view comparedName(const CandT& rec) { return ::comparedName(fieldView(rec.name)); }

// The findings of the records as putFindings writes them, gathered in
// blocks: a file of a million records may have as many findings.
struct FoundT {
    // Not owned: the stream must stay open until this object is destroyed, since the last block is
    // written then.
    std::FILE* out;
    std::string block;
    std::size_t count = 0;
    static constexpr std::size_t BLOCK = std::size_t{1} << 16;
    // A block is written only after the finding that fills it, so it can grow past BLOCK by one
    // finding. The extra 512 bytes leave room for that without a new allocation in the usual case.
    explicit FoundT(std::FILE* stream) : out(stream) { block.reserve(BLOCK + 512); }
    // A copy would write the pending block a second time from its own destructor.
    FoundT(const FoundT&) = delete;
    FoundT& operator=(const FoundT&) = delete;
    ~FoundT() { flush(); }
    void flush() {
        std::fwrite(block.data(), 1, block.size(), out);
        block.clear();
    }
    // "WHERE[:N]: LEADWHAT\n", N where it is not 0.
    void add(std::string_view where, std::size_t number, std::string_view lead, std::string_view what) {
        block += where;
        if (number != 0) {
            // Room for the 20 digits of the largest 64-bit number. to_chars writes no terminating
            // zero, so the digits are appended by their range.
            char digits[24];
            char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
            block += ':';
            block.append(digits, end);
        }
        block += ": ";
        block += lead;
        block += what;
        block += '\n';
        ++count;
        if (block.size() >= BLOCK) {
            flush();
        }
    }
};

// Where a record's findings are told, "FILE:N".
struct RecordCheckT {
    FoundT& found;
    const std::string& fileName;
    std::size_t number;
    void warn(std::string_view what) const {
        // An empty text means nothing was found, which lets callers pass on the result of a
        // wording function without testing it.
        if (!what.empty()) {
            found.add(fileName, number, WARNING, what);
        }
    }
};

// Bytes that show as nothing, or as something else, where the text is
// printed or compared.
void checkBytes(const RecordCheckT& c, std::string_view text, const char* field) {
    // Printable ASCII alone holds none of it.
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= ' ' && ch <= '~'; })) {
        return;
    }
    if (text.find(BYTE_ORDER_MARK) != std::string_view::npos) {
        c.warn(std::string("a byte order mark in the ") + field);
    }
    // Flags gathered over the whole field, so that many bad bytes still give one warning of each
    // sort.
    bool control = false;
    bool noUtf8 = false;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = 1; i < text.size(); i += n) {
        // Sets n to the length of the step and gives a negative value for bytes that do not
        // decode. Those count as no UTF-8 only, never as a control character.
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

// A score that is no number or infinite, and one outside the scale where
// the scale applies to it.
void checkScore(const RecordCheckT& c, const char* which, double score, const LineRulesT& rules,
                bool scaled) {
    // NaN and infinity are sorted out first, so the scale is applied to finite scores only and a
    // score gets at most one warning.
    if (std::isnan(score)) {
        c.warn(std::string("the ") + which + " score is no number");
    } else if (std::isinf(score)) {
        c.warn(std::string("the ") + which + " score is infinite");
    } else if (scaled && !inScale(score, rules)) {
        c.warn(scoreWarning(which, score, rules));
    }
}

void checkCodes(const RecordCheckT& c, std::string_view opt, const LineRulesT& rules) {
    // Needs rules.codes to be set, which the caller tests.
    int known = 0;
    // A field of OPT_CHARS bytes holds fewer codes.
    std::string_view unknown[OPT_CHARS];
    std::size_t nUnknown = 0;
    eachCode(opt, *rules.codes, [&](std::string_view code, bool isKnown) {
        if (isKnown) {
            ++known;
        } else if (nUnknown < std::size(unknown)) {
            unknown[nUnknown++] = code;
        }
    });
    // When no code is known, one warning stands for all of them, and empty options end here too.
    // The unknown codes are named one by one only beside a known one: with A and B known, "A X B"
    // gives a single warning, for X.
    if (known == 0) {
        c.warn("no option names a known place in " + rules.placesName);
        return;
    }
    for (std::size_t i = 0; i < nUnknown; ++i) {
        c.warn(unknownCodeWarning(unknown[i], rules));
    }
}

void checkStoredRecord(const RecordCheckT& c, const CandT& rec, const LineRulesT& rules) {
    const std::string_view name = fieldView(rec.name);
    const std::string_view opt = fieldView(rec.opt);
    // The warnings of a record come out in the order of these calls: name, options, then scores.
    c.warn(blanksWarning(name, "name"));
    checkBytes(c, name, "name");
    c.warn(lostLettersWarning(name));
    c.warn(blanksWarning(opt, "options"));
    checkBytes(c, opt, "options");
    // Without a set of known codes the options are still checked for blanks and bytes, but not for
    // what they name.
    if (rules.codes) {
        checkCodes(c, opt, rules);
    }
    checkScore(c, "bac", rec.bac, rules, true);
    checkScore(c, "average", rec.avg, rules, true);
    // A final score computed from a score that is no number is no number
    // either: that was told already.
    if (!std::isfinite(rec.bac) || !std::isfinite(rec.avg)) {
        return;
    }
    // The final score is not held to the scale, since it follows from two scores that were.
    checkScore(c, "final", rec.final, rules, false);
    // The comparison is exact to the last bit, so it holds only for a final score computed as
    // finalScore does it. With bac 8 and average 9 that is (8 + 36) / 5 = 8.8, and a stored 8.9 is
    // told. A final score that is not finite was told just above.
    if (std::isfinite(rec.final) &&
        std::bit_cast<uint64_t>(rec.final) != std::bit_cast<uint64_t>(finalScore(rec.bac, rec.avg))) {
        c.warn("the final score " + scoreText(rec.final) +
               " is not (bac + 4 * avg) / 5: made or changed by hand");
    }
}

}  // namespace

std::size_t checkRecords(std::span<const CandT> recs, const std::string& fileName, const LineRulesT& rules,
                         std::FILE* out) {
    FoundT found(out);
    // Told of the file as a whole, hence the number 0, which leaves out the record number.
    if (beyondLimit(recs.size(), rules.maxRecords)) {
        found.add(fileName, 0, WARNING, tooManyWarning(recs.size(), rules.maxRecords));
    }
    FirstSeenT records(recs.size());
    FirstSeenT names(recs.size());
    // The tables are far larger than the caches: each record's slots are
    // fetched while the records before it are checked, and halfway there
    // the record that holds a name's first slot, which a repeated name is
    // compared with.
    constexpr std::size_t AHEAD = 16;
    constexpr std::size_t HALFWAY = AHEAD / 2;
    // Rings of hashes for the records ahead: record j uses slot j % 16, so a slot is free again
    // once its record has been reached.
    uint64_t recordHashes[AHEAD] = {};
    uint64_t nameHashes[AHEAD] = {};
    const auto prepare = [&](std::size_t j) {
        recordHashes[j % AHEAD] = FirstSeenT::mixed(recordHash(recs[j]));
        nameHashes[j % AHEAD] = FirstSeenT::mixed(nameHash(comparedName(recs[j])));
        records.prefetch(recordHashes[j % AHEAD]);
        names.prefetch(nameHashes[j % AHEAD]);
    };
    // Fills the rings for the first 16 records, because the main loop prepares only those from 16
    // on.
    for (std::size_t j = 0; j < AHEAD && j < recs.size(); ++j) {
        prepare(j);
    }
    for (std::size_t k = 0; k < recs.size(); ++k) {
        const RecordCheckT c{found, fileName, k + 1};
        const CandT& rec = recs[k];
        // Both hashes are read before prepare runs, because record k + 16 shares the slot of
        // record k: at k = 0, prepare(16) overwrites slot 0.
        const uint64_t recordHashK = recordHashes[k % AHEAD];
        const uint64_t nameHashK = nameHashes[k % AHEAD];
        if (k + AHEAD < recs.size()) {
            prepare(k + AHEAD);
        }
        if (k + HALFWAY < recs.size()) {
            // The hash of record k + 8 has been in the ring since step k - 8 or the first filling.
            // Only a position below k is used, which also keeps the address within the records.
            const std::size_t first = names.firstHeld(nameHashes[(k + HALFWAY) % AHEAD]);
            if (first < k) {
                __builtin_prefetch(&recs[first]);
            }
        }
        // The hash only narrows the search; sameRecord decides, so two different records with
        // equal hashes are not taken for copies. A result of k means that no earlier record is the
        // same.
        const std::size_t copied =
            records.firstOf(k, recordHashK, [&](std::size_t j) { return sameRecord(recs[j], rec); });
        if (copied != k) {
            // Whatever else the copy holds was told of the record it copies.
            c.warn("the same as record " + std::to_string(copied + 1));
            // Leaves before the name is entered, so a copy gets no second warning for its name,
            // and a later record of that name is told of the original.
            continue;
        }
        const std::string_view name = comparedName(rec);
        const std::size_t seen =
            names.firstOf(k, nameHashK, [&](std::size_t j) { return sameName(comparedName(recs[j]), name); });
        // Unlike a copy, a record that shares only its name still has its fields checked below.
        if (seen != k) {
            c.warn(sameNameWarning("record " + std::to_string(seen + 1)));
        }
        checkStoredRecord(c, rec, rules);
    }
    // The findings still in the block are written when `found` is destroyed on return. The count
    // includes the warning about too many records.
    return found.count;
}

namespace {

// A seats field as "%u" reads it: after white space an optional sign and
// digits. Told when the signed field cannot hold what it says.
void checkSeats(std::vector<FindingT>& findings, const std::string& where, const std::string& field,
                const PlaceT& place) {
    std::size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for a negative char, which a byte above
    // 127 can be.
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
    // The search for a digit other than 0 can run past the digits or find nothing, and the clamp
    // to `end` then leaves no digits. So "-0" and "000" give no finding.
    const std::size_t first = std::min(field.find_first_not_of('0', i), end);
    const std::string digits = field.substr(first, end - first);  // no leading zeros
    const std::string effect =
        place.seats > 0 ? "read as " + std::to_string(place.seats) + (place.seats == 1 ? " seat" : " seats")
                        : std::string("the place has no seats");
    // With the zeros gone, length decides first, and two texts of 10 digits compare as their
    // numbers do. "2147483648" is told and "0002147483647" is not, while "-5" is told as below 0.
    // The message shows the digits as typed, with their zeros.
    if (minus && !digits.empty()) {
        findings.push_back({where, "seats -" + field.substr(i, end - i) + " below 0: " + effect});
    } else if (!minus && (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))) {
        findings.push_back({where, "seats " + field.substr(i, end - i) + " above 2147483647: " + effect});
    }
}

void checkPlaceLine(std::vector<FindingT>& findings, const std::string& where, const PlaceLineT& line,
                    const PlacesT& places, int32_t i) {
    const auto find = [&](const std::string& what) { findings.push_back({where, what}); };
    // A line that is too long or blank gets this one finding, since its fields would say nothing
    // more.
    if (line.tooLong) {
        find("a line longer than 1023 characters: the place is ignored");
        return;
    }
    if (line.blank) {
        find("an empty place line: the place has no code, no name and no seats");
        return;
    }
    // Capped, so that a line with too many fields goes through the checks of a complete one. The
    // test for too many fields needs the uncapped number.
    const int n = std::min(line.nFields, PLACE_FIELDS);
    const std::string& code = line.fields[0];
    const std::string& name = line.fields[1];
    const std::string& seats = line.fields[2];
    constexpr std::size_t CODE_BYTES = sizeof(PlaceT::code) - 1;
    constexpr std::size_t NAME_BYTES = sizeof(PlaceT::name) - 1;
    // A cut code or name would be another place: the run leaves it empty.
    const bool ignored = code.size() > CODE_BYTES || (n > 1 && name.size() > NAME_BYTES);
    if (code.size() > CODE_BYTES) {
        find("the code " + code + " is longer than " + std::to_string(CODE_BYTES) +
             " bytes: the place is ignored");
    }
    if (n > 1 && name.size() > NAME_BYTES) {
        find("a name of " + std::to_string(name.size()) + " bytes, longer than " +
             std::to_string(NAME_BYTES) + ": the place is ignored");
    }
    // Shows how the line was taken apart: from the fields A1, Paris, south and 20, the name is
    // Paris and the seats are "south", which is then told as no number too.
    if (line.nFields > PLACE_FIELDS) {
        find("more than three fields, a comma in the name?: the name is read as " + name + ", the seats as " +
             seats + ", and the rest of the line is ignored");
    }
    if (n < 3) {
        find(n == 2 ? "no seats field: the name keeps the line break and the place has no seats"
                    : "no name and no seats field: the place has no seats");
    } else if (!line.seatsRead) {
        find("the seats field " + std::string(firstLine(seats)) + " is no number: the place has no seats");
    } else if (!ignored) {
        // Left out for an ignored place: it is empty, and having no seats would be blamed on the
        // seats field.
        checkSeats(findings, where, seats, placeAt(places, i));
    }
    // An ignored place has no code left to compare with the others.
    if (ignored) {
        return;
    }
    const PlaceT& place = placeAt(places, i);
    const std::size_t codeLen = strnlen(place.code, sizeof place.code);
    const int32_t first = placeOfOption(place.code, codeLen, places, i);
    if (first >= 0 && std::memchr(place.code, '\n', codeLen) == nullptr) {
        // Place lines follow the count line one to a line.
        find("the code " + std::string(place.code, codeLen) + " is the one of line " +
             std::to_string(first + 2) + ", ignoring case: this place is never used");
    }
}

}  // namespace

void checkPlaceLines(const PlacesT& places, const std::string& fileName, std::vector<FindingT>& findings) {
    // The list may already hold findings of the caller. A position is remembered rather than an
    // iterator, because the additions below can move the list in memory.
    const std::size_t start = findings.size();
    for (std::size_t i = 0; i < places.lines.size(); ++i) {
        checkPlaceLine(findings, fileName + ":" + std::to_string(i + 2), places.lines[i], places,
                       static_cast<int32_t>(i));
    }
    const auto placeLines = static_cast<int32_t>(places.lines.size());
    const long after = places.linesAfter;
    // The count line is line 1: its findings come first.
    const auto at = findings.begin() + static_cast<std::ptrdiff_t>(start);
    const std::string count = "the count " + std::to_string(places.counted);
    if (after > 0) {
        // A count of 3 with 2 lines after gives "the count 3 is lower than the 5 place lines that
        // follow: the last 2 are never read".
        const long lines = places.counted + after;
        findings.insert(at, {fileName + ":1",
                             count + " is lower than the " + std::to_string(lines) +
                                 (lines == 1 ? " place line that follows" : " place lines that follow") +
                                 (after == 1 ? std::string(": the last is never read")
                                             : ": the last " + std::to_string(after) + " are never read")});
    } else if (placeLines < places.counted) {
        // A count of 5 over 3 lines leaves 2 places empty. When the count fits the lines, neither
        // case applies and nothing is told.
        const int32_t empty = places.counted - placeLines;
        findings.insert(at,
                        {fileName + ":1",
                         count + " is higher than the " + std::to_string(placeLines) +
                             (placeLines == 1 ? " place line there is: " : " place lines there are: ") +
                             std::to_string(empty) + (empty == 1 ? " place is empty" : " places are empty")});
    }
}

// Goes through the outcomes by rank, so the notes come in rank order. `recs` must be in file order
// here, because every access goes through replay.from.
std::vector<FindingT> tieNotes(const ReplayT& replay, std::span<const CandT> recs,
                               const std::string& fileName, const PlacesT& places) {
    std::vector<FindingT> notes;
    for (std::size_t k = 0; k < replay.outcomes.size(); ++k) {
        if (!tiedAtCutOff(replay, k, recs)) {
            continue;
        }
        const int32_t i = replay.outcomes[k].place;
        const PlaceT& p = placeAt(places, i);
        const std::string record = std::to_string(replay.from[k] + 1);
        // `last` holds a rank for each place, which `from` turns into a position in the file; 1 is
        // added because records are numbered from 1. The rank itself would name a different record
        // wherever the file is not sorted.
        const std::string last = std::to_string(replay.from[replay.last[static_cast<std::size_t>(i)]] + 1);
        // The largest double has 309 digits before the point; with a sign, the point, two decimals
        // and the final zero that makes 314 characters, so no score is cut.
        char score[400];
        std::snprintf(score, sizeof score, "%.2f", recs[replay.from[k]].final);
        std::string what = "note: tied with record " + last + ", the last admitted to ";
        what += placeLabel(fieldCell(p.code, sizeof p.code - 1), fieldCell(p.name, sizeof p.name - 1));
        what += ", at the final score ";
        what += score;
        what += ": equal scores are taken in file order, so record ";
        what += record;
        what += " is refused";
        std::string where = fileName;
        where += ':';
        where += record;
        notes.push_back({where, what});
    }
    return notes;
}

// `where` already carries its number, so the lines look like those that FoundT writes for records.
void putFindings(const std::vector<FindingT>& findings, std::FILE* out) {
    for (const FindingT& f : findings) {
        std::fprintf(out, "%s: %s\n", f.where.c_str(), f.what.c_str());
    }
}
