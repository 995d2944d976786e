// Every view of a file of records: the numbered listings the run prints, and
// the CSV export and summary by place of admission-show. All write to `out`.
#pragma once

#include <cstddef>
#include <cstdio>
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
void putScore(double d, std::FILE* out);
