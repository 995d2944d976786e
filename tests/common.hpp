// Helpers that the tests, the fuzz targets and the benchmarks share; no test
// framework here, so each of them can link it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "places.hpp"
#include "record.hpp"
#include "streams.hpp"

// The places table that `text` gives as "Places.txt", its lines kept;
// false when it does not read.
bool placesFromText(const std::string& text, PlacesT& places);

// The whole records of `bytes` (or of `recs`), each as its 112 bytes, in
// byte order: equal when two files hold the same records in any order.
std::vector<std::string> sortedRecords(const std::string& bytes);
std::vector<std::string> sortedRecords(const std::vector<CandT>& recs);

// The rows of RFC 4180 CSV with CRLF line ends and `delim` between fields,
// fields unquoted; false when the text does not end with a line end.
bool csvRows(const std::string& text, std::vector<std::vector<std::string>>& rows, char delim = ',');

// A zip of the parts given, name and bytes, as a string; and the parts of
// one, in order (empty when it is no zip).
using ZipPartsT = std::vector<std::pair<std::string, std::string>>;
std::string zipOf(const ZipPartsT& parts);
ZipPartsT partsOf(const std::string& bytes);

// The run's split, in place: `ranked` becomes the records of the
// successful file (the won codes stored, in rank order) followed by those
// of the unsuccessful file in descending name order. Returns how many are
// successful.
std::size_t splitBySeats(std::vector<CandT>& ranked, PlacesT& places);

// A stream into memory, for what a library function writes or tells: the
// text written so far.
struct MemoryStreamT {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* file;
    StreamT stream;
    explicit MemoryStreamT(const char* name = "memory");
    ~MemoryStreamT();
    MemoryStreamT(const MemoryStreamT&) = delete;
    MemoryStreamT& operator=(const MemoryStreamT&) = delete;
    std::string text() const;
};
