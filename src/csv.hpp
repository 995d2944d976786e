// The CSV writer: any view's table as RFC 4180 text, for spreadsheets.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "table.hpp"

// How fields are separated and numbers written: a comma and a decimal
// point, or, as spreadsheets in decimal-comma locales write CSV, a
// semicolon and a decimal comma.
struct CsvStyleT {
    char delim = ',';
    bool decimalComma = false;
};
inline constexpr CsvStyleT COMMA_CSV{',', false};
inline constexpr CsvStyleT SEMICOLON_CSV{';', true};

// Whether a text field begins with a character that makes a spreadsheet
// read it as a formula (=, +, -, @, TAB, CR) or with the quote mark that
// guards one: such a field is written after a leading '.
bool takesFormulaGuard(std::string_view text);

// The text a guarded field stands for: one leading ' taken away where the
// rest is a field takesFormulaGuard guards.
std::string_view unprefixed(std::string_view field);

// One text field appended to `field`: guarded as takesFormulaGuard says,
// and the guarded text quoted where it holds the delimiter, a quote or a
// line break, so the guard stands inside the quotes.
void appendCsvText(std::string_view text, char delim, std::string& field);

// The header row of the column names, then every row: texts as
// appendCsvText writes them, counts in decimal, scores as scoreTextOf
// gives them (a decimal comma in that style), nothing for an empty cell.
// Lines end in CRLF.
void writeCsv(const TableT& table, std::FILE* out, CsvStyleT style = COMMA_CSV);
