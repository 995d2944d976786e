// Candidates from CSV as spreadsheets write it: RFC 4180 rows, the header
// that names the columns and gives the delimiter, the text converted from a
// code page, and each row checked as a candidate line with those fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "linecheck.hpp"
#include "status.hpp"

// One row of CSV: its fields with the quoting undone.
struct CsvRowT {
    long line = 0;  // the line where it begins, from 1
    std::vector<std::string> fields;
    std::size_t begin = 0;  // its bytes in the text, without its line end
    std::size_t end = 0;
    long openQuoteLine = 0;       // the line of a quote that never closes, or 0
    std::size_t openQuoteAt = 0;  // and its offset
};

// Where the reading of a text stands: an offset and its line, from 1.
struct CsvCursorT {
    std::size_t at = 0;
    long line = 1;
};

// Reads the row at the cursor of `text` and moves the cursor past it. A
// quoted field holds delimiters, doubled quotes and line breaks; a row ends
// at LF or CRLF outside quotes, or at the end of the text. A quote that
// never closes takes the rest of the text. False at the end of the text.
bool readCsvRow(std::string_view text, char delim, CsvCursorT& cursor, CsvRowT& row);

// Whether `bytes` is UTF-8: shortest forms only, no surrogates, nothing
// beyond U+10FFFF.
bool isUtf8(std::string_view bytes);

// A score as a spreadsheet writes it: a finite decimal number, whole or
// with a fraction, with an optional exponent and blanks around it; a comma
// is the decimal point when `decimalComma` is set. False for anything
// else (hex, nan, inf, other text, a number out of the double range).
bool parseCsvScore(std::string_view field, bool decimalComma, double& score);

// A text field as stored: one leading ' is taken away where the rest is
// a field the CSV writer guards with it (takesFormulaGuard).
std::string unprefixed(std::string_view field);

// The columns a candidate needs, in the order of a candidate line.
enum CsvColumnT { CSV_NAME = 0, CSV_OPTIONS = 1, CSV_BAC = 2, CSV_AVG = 3 };
constexpr std::size_t CSV_COLUMNS = 4;

// A source of CSV, decoded and its header read.
struct CsvTextT {
    std::string name;  // the source, for FILE:LINE
    std::string text;  // UTF-8 where the source was
    // Offsets in `text` of bytes the code page does not hold, with the byte.
    std::vector<std::pair<std::size_t, unsigned char>> badBytes;
    std::string encoding;  // the code page it was converted from, or empty
    char delim = ',';
    std::size_t fieldCount = 0;                 // fields of the header row
    std::array<std::size_t, CSV_COLUMNS> at{};  // field index of each column
    CsvCursorT rows;                            // where the rows after the header begin
};

// Whether iconv converts from the code page `encoding` to UTF-8.
bool canDecode(const std::string& encoding);

// The text of `csv` from `bytes`, converted from the code page
// `csv.encoding` to UTF-8 with iconv; a byte that the code page does not
// hold becomes U+FFFD and is noted. An empty encoding keeps the bytes as
// they are. Fails when iconv has no such code page.
StatusT decodeCsv(std::string bytes, CsvTextT& csv);

// The whole of `in` (the source `csv.name`), decoded and its header read:
// what admission-add --csv does with each source before the candidate file
// is touched.
StatusT readCsvSource(std::FILE* in, CsvTextT& csv);

// Reads the header of a decoded text (a UTF-8 byte order mark skipped): the
// delimiter is the one of ',', ';' and TAB that splits it into the four
// columns, found by name ignoring case and surrounding blanks: name;
// options, opt or codes; bac; avg or average. Fails, naming the file, when
// there is no such header or it names a column twice.
StatusT readCsvHeader(CsvTextT& csv);

// Every row after the header, checked as a line with the same fields would
// be: the record added to `batch`, or the row rejected, both told through
// `rep` as "SOURCE:LINE: ...". An unterminated quote ends the rows.
void checkCsvRows(const CsvTextT& csv, const LineRulesT& rules, BatchT& batch, ReporterT& rep);
