// Helpers that the tests, the fuzz targets and the benchmarks share; no test
// framework here, so each of them can link it.
#pragma once

#include <string>
#include <vector>

#include "places.hpp"
#include "record.hpp"

// The places table that `text` gives as "Places.txt"; false when it does
// not read.
bool placesFromText(const std::string& text, PlacesT& places);

// The whole records of `bytes` (or of `recs`), each as its 112 bytes, in
// byte order: equal when two files hold the same records in any order.
std::vector<std::string> sortedRecords(const std::string& bytes);
std::vector<std::string> sortedRecords(const std::vector<CandT>& recs);

// The rows of RFC 4180 CSV with CRLF line ends and `delim` between fields,
// fields unquoted; false when the text does not end with a line end.
bool csvRows(const std::string& text, std::vector<std::vector<std::string>>& rows, char delim = ',');
