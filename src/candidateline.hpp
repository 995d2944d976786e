// The candidate line "name,options,bac,avg": its scan into a record, why a
// line gives no candidate, a record written back as a line, and the option
// codes of a record split at blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "record.hpp"

// Scans one candidate line into `rec` (zero-filled first) as the entry does.
// Fields too long for the record are stored cut, and the line is not
// accepted. Returns true when the line gives a candidate; then final is set.
bool scanCandidate(const std::string& line, CandT& rec);

// How far the scan of a line got: the values it gave, the offset just past
// each field it read (-1 for those it never reached) and the length of the
// name's and the options' texts. Each field starts one character after the
// end of the one before.
struct ScanT {
    int values = 0;
    int nameEnd = -1;
    int optEnd = -1;
    int bacEnd = -1;
    int avgEnd = -1;
    std::size_t nameLen = 0;
    std::size_t optLen = 0;
};
bool scanCandidate(const std::string& line, CandT& rec, ScanT& scan);

// Scans a candidate line as admission-add and admission-edit read it: as
// the entry does, but a name or options field that begins with a double
// quote, and whose first double quote that is not doubled is directly
// followed by a comma or the end of the line, is read as quoted: the text
// between the quotes, "" standing for ". Any other line reads as the entry
// reads it ("Quoted" Name,ab,7,8 is the name "Quoted" Name).
bool scanCandidateLine(const std::string& line, CandT& rec, ScanT& scan);

// A line starting with '@' ends the candidate lines of a source.
bool isEndMark(const std::string& line);

// Nothing but white space from `from` to the end of `s`.
bool spaceFrom(const std::string& s, std::size_t from);

// Why a line that the scan did not accept gives no candidate: the first
// field, from the left, that is missing, too long or no number.
const char* lineRejection(const std::string& line, const ScanT& scan);

// A score given apart from a line (a cell of a sheet): the number it was
// read as, or none, and then whether it was left blank or is no number.
struct ScoreGivenT {
    bool read = false;
    double value = 0;
    bool blank = false;
};
// Why a candidate given field by field gives none, by the rules of a line:
// the first field from the left that is missing, holds a line break, is too
// long or is no number; null when `rec` (zero-filled first) holds the
// candidate, its final score the entry's.
const char* givenRejection(std::string_view name, std::string_view opt, const ScoreGivenT& bac,
                           const ScoreGivenT& avg, CandT& rec);

// What follows the average score of an accepted line, past the character
// the scan skips after it.
enum class LineTailT {
    NOTHING = 0,      // white space at most
    SPLIT_SCORE = 1,  // a number: a decimal comma may have cut a score in two
    IGNORED = 2,      // other text, which the scan ignores
};
LineTailT lineTail(const std::string& line, const ScanT& scan);

// A record as the line that enters it: name,options,bac,avg and a line
// break. A name or options field that holds a comma or begins with a double
// quote, and a name that begins with @, stands in double quotes, each " in
// it doubled.
std::string candidateLine(const CandT& rec);

// Whether the line of `rec`, scanned as scanCandidateLine does, gives it
// back: the bytes behind the fields' ends and the alignment aside.
// Otherwise `why` says what stands in the way.
bool entersAgain(const CandT& rec, const char*& why);

// The option codes of a record, in order: runs of bytes other than a blank,
// within the field's first `len` bytes.
struct CodesT {
    const char* p;
    const char* end;
};
inline CodesT codesOf(const char* opt, std::size_t len) { return {opt, opt + len}; }
// The next code into `code`; false when there is none.
inline bool nextCode(CodesT& codes, std::string_view& code) {
    while (codes.p < codes.end && *codes.p == ' ') {
        ++codes.p;
    }
    const char* const start = codes.p;
    while (codes.p < codes.end && *codes.p != ' ') {
        ++codes.p;
    }
    code = std::string_view(start, static_cast<std::size_t>(codes.p - start));
    return !code.empty();
}
