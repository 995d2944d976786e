// Checking candidate lines as a person typed them: why a line gives no
// candidate, and warnings for lines that give one but are probably wrong.
// Every accepted line gives exactly the record the entry makes of it.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "candidateline.hpp"
#include "filelayer.hpp"
#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "seen.hpp"
#include "streams.hpp"

// What the lines are checked against.
struct LineRulesT {
    double minScore = 0;
    double maxScore = 10;
    const PlacesT* places = nullptr;          // set with `codes` by checkCodesIn
    std::shared_ptr<const CodeIndexT> codes;  // option codes are looked up when set
    std::string placesName;
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // what a run ranks: more is a warning; 0 no limit
};

// Option codes looked up in `places` from now on.
void checkCodesIn(LineRulesT& rules, const PlacesT& places);

// "MIN,MAX", two numbers with MIN <= MAX, into the rules; false for
// anything else.
bool parseScale(const char* text, LineRulesT& rules);

// Every name met so far, as names are compared, and where it was first met:
// the records a file holds already, then those of the batch.
struct NamesSeenT {
    const std::vector<CandT>* known = nullptr;  // the file's records
    std::string knownWhere;                     // "a candidate in FILE"
    std::vector<std::string> sources;           // of the batch's records
    std::vector<std::size_t> sourceFrom;        // the first record of the batch from each
    std::vector<long> lines;                    // where each record of the batch stands
    FirstSeenT first;                           // by number: the file's records, then the batch's
    // The low bits of each name's hash, by number, for the table to grow
    // without reading the records again; 0 for a record not looked up.
    std::vector<uint32_t> lowHashes;
    // The last two names hashed where they were fetched ahead (as names
    // are compared), so the row's turn finds its hash made.
    struct HashedT {
        bool set = false;
        std::string name;
        uint64_t hash = 0;
    };
    HashedT hashed[2];
    unsigned nextHashed = 0;
};

// What a file read as lines may be instead, seen in its first line.
struct OtherFormT {
    const char* reason;  // "a CSV header: give --csv to read the file as CSV"
    const char* option;  // that reads it: "--csv"
    std::size_t shown;   // how much of the line is worth showing, at most to a NUL byte
};

// The lines of one or more sources, checked in turn.
struct BatchT {
    std::vector<CandT> recs;  // the accepted lines, in order
    int rejected = 0;
    int warnings = 0;
    NamesSeenT names;
    // Lines as typed (without their line break) whose warnings are not told
    // again: those the file held before an edit.
    std::set<std::string, std::less<>> seenLines;
    // When set, an accepted line that is an exact copy of an earlier one
    // gets that warning alone, told even for a line in seenLines: the copy
    // would be a second record of the same person.
    bool tellCopies = false;
    std::map<std::string, long> lineOfText;  // each accepted text, where first met
    // When set, a first line that this says begins another form (a CSV
    // header, a workbook) is rejected and ends its source, and `sawOtherForm`
    // keeps which.
    const OtherFormT* (*otherForm)(std::string_view line) = nullptr;
    const OtherFormT* sawOtherForm = nullptr;
    // A warning's text and where a name was met, as they are built: their
    // room is kept from row to row.
    std::string said;
    std::string saidWhere;
};

// The warnings a record's fields call for, shared by the lines and by the
// check of a whole file; each is empty when the field is sound.
// "the same name as WHERE".
std::string sameNameWarning(const std::string& where);
void appendSameNameWarning(std::string& to, std::string_view where);
// Blanks (or tabs) at an end of `text`, the `field` ("name", "options").
std::string blanksWarning(std::string_view text, const char* field);
// A ? or U+FFFD where a letter would stand in a name (between letters, or a
// run of them touching one): letters lost in an export to a code page.
std::string lostLettersWarning(std::string_view name);
// Whether a score is within the rules' scale: no number is.
inline bool inScale(double score, const LineRulesT& rules) {
    return score >= rules.minScore && score <= rules.maxScore;
}
// A score outside the rules' scale (or no number at all).
std::string scoreWarning(const char* which, double score, const LineRulesT& rules);
// Each option code of `opt`, split at blanks as the assignment splits them,
// handed in turn to `take` with whether it names a place.
template <typename TakeT>
void eachCode(std::string_view opt, const CodeIndexT& index, TakeT take) {
    CodesT codes = codesOf(opt.data(), opt.size());
    std::string_view code;
    while (nextCode(codes, code)) {
        take(code, index.placeOf(code.data(), code.size()) >= 0);
    }
}
std::string unknownCodeWarning(std::string_view code, const LineRulesT& rules);
void appendUnknownCodeWarning(std::string& to, std::string_view code, const LineRulesT& rules);
// A file of `total` candidates, more than a run with `maxRecords` ranks.
std::string tooManyWarning(std::size_t total, std::size_t maxRecords);

// The names of the records already in `fileName`, for the warning about a
// candidate entered twice, with room for about `coming` records of the
// batch made once, not grown by copies.
void knowNames(BatchT& batch, const std::vector<CandT>& recs, const std::string& fileName,
               std::size_t coming = 0);

// Fetches ahead where the name of a row about to be checked is looked up,
// and the record of that name where it is known already, so that the
// other checks of the row wait less for the memory.
void prefetchName(BatchT& batch, std::string_view name);
// The same for the name of the row after it, as far as the table shows
// without waiting for it.
void prefetchNextName(BatchT& batch, std::string_view name);

// Reads and checks the lines of `in` up to its end or a line starting with
// '@'. Blank lines, and a UTF-8 byte order mark at the start, are skipped.
// Accepted lines are added to `batch`; rejected lines and warnings are
// told through `rep` as "SOURCE:LINE: reason: the line as typed" and
// "SOURCE:LINE: warning: ...". A failed read comes back as its status.
StatusT checkLines(std::FILE* in, const std::string& source, const LineRulesT& rules, BatchT& batch,
                   ReporterT& rep);

// A candidate given field by field elsewhere (a row of a sheet) at `lineNo`
// of `source`, shown in reports as `typed`: rejected for `reason`, or, when
// it is null, `rec` accepted into `batch` with the warnings a line gets,
// after `warning` when that is set.
void checkGiven(const std::string& source, long lineNo, std::string_view typed, const char* reason,
                const CandT& rec, const char* warning, const LineRulesT& rules, BatchT& batch,
                ReporterT& rep);
