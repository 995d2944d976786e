// The CSV writer: any view's table as RFC 4180 text, for spreadsheets.
#pragma once

#include <cstdio>
#include <string_view>

#include "table.hpp"

// One text field, quoted where it holds a comma, a quote or a line break.
void putCsvText(std::string_view text, std::FILE* out);

// The header row of the column names, then every row: texts as
// putCsvText writes them, counts in decimal, scores in the fewest digits
// that read back as the same double, nothing for an empty cell. Lines end
// in CRLF.
void writeCsv(const TableT& table, std::FILE* out);
