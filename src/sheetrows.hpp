// Candidates from the rows of a sheet, a CSV file's or a workbook's: the
// header row that names the columns (by their usual names, or as the person
// names them), and each row's cells made the fields of a candidate and
// checked by the rules of a candidate line.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linecheck.hpp"
#include "status.hpp"
#include "streams.hpp"

// The fields of a candidate, in the order of a candidate line.
enum SheetFieldT { SHEET_NAME = 0, SHEET_OPTIONS = 1, SHEET_BAC = 2, SHEET_AVG = 3 };
constexpr std::size_t SHEET_FIELDS = 4;

// Where the person said the fields stand: --column FIELD=HEADER in the order
// given (a field named twice takes both columns, joined), and what joins
// them (--join).
struct ColumnNamesT {
    std::vector<std::pair<SheetFieldT, std::string>> given;
    std::string join = " ";
};
// "FIELD=HEADER" added to `names`; false when FIELD is none of name,
// options, bac, avg or the header is empty.
bool parseColumn(const char* text, ColumnNamesT& names);

// A cell as the reader of a sheet gives it.
enum class SheetCellKindT {
    EMPTY = 0,
    TEXT = 1,
    NUMBER = 2,
    NO_VALUE = 3,  // a formula that holds no value of its own; text is the formula
    ERROR = 4,     // an error value, text is its code (#N/A)
};
struct SheetCellT {
    SheetCellKindT kind = SheetCellKindT::EMPTY;
    std::string_view text;  // alive while the row is
    double number = 0;
};

// The columns of each field found in a header row, and how many of the
// fields were found.
struct SheetColumnsT {
    std::array<std::vector<std::size_t>, SHEET_FIELDS> at;
    std::size_t found = 0;
    std::size_t cells = 0;  // of the header row
    // What no cell names: a field's name, or a header given in quotes.
    std::vector<std::string> missing;
    // The first two headers that name one field, or empty.
    std::string twice;
    SheetFieldT twiceField = SHEET_NAME;
};
// What the cells of a header row name: each field under its usual names
// (name; options, opt or codes; bac; avg or average; case and blanks at the
// ends aside), or under the headers given for it instead.
SheetColumnsT columnsOf(std::span<const std::string_view> header, const ColumnNamesT& names);
// Fails, naming `source`, where a field has no column or a header names
// two: "SOURCE: no header naming the columns ... (missing ...)".
StatusT checkColumns(const std::string& source, const SheetColumnsT& cols);

// A score as a spreadsheet writes it as text: a finite decimal number,
// whole or with a fraction, with an optional exponent and blanks around it;
// a comma is the decimal point when `decimalComma` is set. False for
// anything else (hex, nan, inf, other text, a number out of the double
// range).
bool parseSheetScore(std::string_view text, bool decimalComma, double& score);

// One sheet of candidates as it is read.
struct SheetT {
    std::string source;  // for SOURCE:ROW
    SheetColumnsT cols;
    std::string join = " ";
    bool decimalComma = false;  // in a score written as text
    bool wholeRows = false;     // every row has the cells of the header row (CSV)
    // Texts may stand after the guard a CSV writer puts before a formula
    // (CSV); a workbook's cells hold their texts as they are.
    bool guarded = false;
    std::string scratch;  // a joined name, a number as text
    std::string scratch2;
};

// Row `row` of `sheet`, of `cells`, shown as `typed`, checked as a
// candidate line with these fields would be: its record added to `batch`,
// or the row rejected, both told through `rep` as "SOURCE:ROW: ...".
// `warning`, when set, is told first of the row's warnings.
void checkSheetRow(SheetT& sheet, long row, std::span<const SheetCellT> cells, std::string_view typed,
                   const char* warning, const LineRulesT& rules, BatchT& batch, ReporterT& rep);
