// Every view of a file of records: the numbered listings the run prints, the
// CSV export and summary by place of admission-show, and the candidate lines
// that enter the records again. All write to `out`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "places.hpp"
#include "record.hpp"

// What a listing line shows: the place won, or the options typed.
enum KindT { SUCCESSFUL = 0, NORMAL = 1 };

// The numbered listing, one line per record.
void showContents(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out);

// RFC 4180 CSV: a header line, then rank, name, options (or code and place
// for SUCCESSFUL) and the scores with enough digits to read back the same
// doubles.
void showCsv(const std::vector<CandT>& recs, const PlacesT& places, KindT kind, std::FILE* out);

// For every place in table order: code, name, seats, how many records of
// the successful file hold it, and the lowest final score among them.
// Records whose code names no place are counted on the error stream.
void showSummary(const std::vector<CandT>& recs, const char* fileName, const PlacesT& places, bool csv,
                 std::FILE* out);

// One CSV field, quoted where it holds a comma, a quote or a line break.
void putCsvField(const char* text, std::size_t len, std::FILE* out);
// The shortest decimal that reads back as the same double.
std::string scoreText(double d);
void putScore(double d, std::FILE* out);

// A record as the line that enters it: name,options,bac,avg and a line break.
std::string candidateLine(const CandT& rec);
// Every record as its candidate line. A record that no line enters again
// with the same name, options and scores (a comma or line break in a field,
// an empty field, a name starting with '@', a final score the entry would
// not compute) is named on the error stream instead; returns how many were.
std::size_t showLines(const std::vector<CandT>& recs, const char* fileName, std::FILE* out);
