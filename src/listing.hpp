// Every view of a file of records: the numbered listings the run prints, the
// CSV export and summary by place of admission-show, and the candidate lines
// that enter the records again. All write to `out`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "places.hpp"
#include "record.hpp"

// What a listing line shows: the place won, or the options typed.
enum class KindT { SUCCESSFUL = 0, NORMAL = 1 };

// The numbered listing, one line per record.
void showContents(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out);

// RFC 4180 CSV: a header line, then rank, name, options (or code and place
// for KindT::SUCCESSFUL) and the scores with enough digits to read back the same
// doubles.
void showCsv(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out);

// What a successful file says of each place.
struct PlaceTallyT {
    int32_t admitted;  // records that hold the place's code
    double cutOff;     // the lowest final score among them, when there are any
};
struct PlacesHeldT {
    std::vector<int32_t> placeOf;    // per record: the place its code names exactly, or -1
    std::vector<PlaceTallyT> tally;  // per place, in table order
    int unknown;                     // records whose code names no place
};
PlacesHeldT tallyPlaces(const std::vector<CandT>& recs, const PlacesT& places);

// The numbers of the records with a place (placeOf >= 0), grouped by place
// in table order and in their own order within a place.
std::vector<std::size_t> groupByPlace(const std::vector<int32_t>& placeOf);

// For every place in table order: code, name, seats, how many records of
// the successful file hold it, and the lowest final score among them.
// Records whose code names no place are counted on the error stream.
void showSummary(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out);

// For every place in table order, a heading with its code, name, seats,
// admitted and cut-off, then the records of the successful file that hold
// it, in their order. CSV: one row per record, ranked within its place.
// Records whose code names no place are counted on the error stream.
void showByPlace(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out);

// A place's code and name as two CSV fields.
void putPlaceFields(const PlaceT& place, std::FILE* out);

// A field of at most maxChars up to its first line break, so that a place
// name that kept its line's newline stays on one line of a report.
void putFirstLine(const char* text, std::size_t maxChars, std::FILE* out);

// One CSV field, quoted where it holds a comma, a quote or a line break.
void putCsvField(const char* text, std::size_t len, std::FILE* out);
// The shortest decimal that reads back as the same double.
std::string scoreText(double d);
void putScore(double d, std::FILE* out);

// Every record as its candidate line. A record that no line enters again
// with the same name, options and scores (a comma or line break in a field,
// an empty field, a name starting with '@', a final score the entry would
// not compute) is named on the error stream instead; returns how many were.
std::size_t showLines(const std::vector<CandT>& recs, const char* fileName, std::FILE* out);
