// The CSV writer: any view's table as RFC 4180 text, for spreadsheets.
#pragma once

#include <cstdio>
#include <string_view>

#include "table.hpp"

// Whether a text field begins with a character that makes a spreadsheet
// read it as a formula (=, +, -, @, TAB, CR) or with the quote mark that
// guards one: such a field is written after a leading '.
bool takesFormulaGuard(std::string_view text);

// One text field, guarded as takesFormulaGuard says and quoted where it
// holds a comma, a quote or a line break.
void putCsvText(std::string_view text, std::FILE* out);

// The header row of the column names, then every row: texts as
// putCsvText writes them, counts in decimal, scores in the fewest digits
// that read back as the same double, nothing for an empty cell. Lines end
// in CRLF.
void writeCsv(const TableT& table, std::FILE* out);
