// Read-only views of a candidate file for admission-show: CSV export and the
// summary of a successful file by place.
#pragma once

#include <cstdio>

#include "candidates.hpp"
#include "places.hpp"
#include "status.hpp"

// RFC 4180 CSV of every whole record of `f`, to `out`: a header line, then
// rank, name, options (or code and place for SUCCESSFUL) and the scores with
// enough digits to read back the same doubles.
StatusT showCsv(std::FILE* f, const char* fileName, const PlacesT& places, KindT kind, std::FILE* out);

// For every place in table order: code, name, seats, how many records of the
// successful file `f` hold it, and the lowest final score among them.
StatusT showSummary(std::FILE* f, const char* fileName, const PlacesT& places, bool csv, std::FILE* out);

// One CSV field, quoted where it holds a comma, a quote or a line break.
void putCsvField(const char* text, std::size_t len, std::FILE* out);
