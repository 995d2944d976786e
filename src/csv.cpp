// The CSV writer: any view's table as RFC 4180 text, for spreadsheets.
#include "csv.hpp"

#include <algorithm>
#include <vector>

// Only the first byte counts: "-5" is guarded, "a=b" and an empty text are not.
bool takesFormulaGuard(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
}

// "'=1" gives "=1", but "'tis" stays whole, as "tis" would need no guard. "''x" gives "'x": a text
// with its own leading quote mark survives the round trip.
std::string_view unprefixed(std::string_view field) {
    return field.starts_with('\'') && takesFormulaGuard(field.substr(1)) ? field.substr(1) : field;
}

void appendCsvText(std::string_view text, char delim, std::string& field) {
    // A spreadsheet would run it as a formula; the quote mark is removed
    // again by whoever reads the field back.
    const bool guarded = takesFormulaGuard(text);
    // The closing zero ends the list for find_first_of, which reads it as a C string; delim itself
    // must therefore not be zero.
    const char specials[] = {delim, '"', '\r', '\n', '\0'};
    if (text.find_first_of(specials) == std::string_view::npos) {
        field.append(guarded ? "'" : "");
        field.append(text);
        return;
    }
    field.push_back('"');
    field.append(guarded ? "'" : "");
    for (const char c : text) {
        // A quote inside a quoted field is doubled, so a"b is written as "a""b".
        if (c == '"') {
            field.push_back('"');
        }
        field.push_back(c);
    }
    field.push_back('"');
}

namespace {

void appendCell(const CellT& cell, CsvStyleT style, std::string& line) {
    switch (cell.kind) {
        // Nothing is added, but writeCsv still writes the delimiter, so later cells keep their
        // columns.
        case CellKindT::NONE:
            break;
        case CellKindT::TEXT:
            appendCsvText(cell.text, style.delim, line);
            break;
        case CellKindT::COUNT:
            line += std::to_string(cell.count);
            break;
        case CellKindT::SCORE: {
            std::string number = scoreTextOf(cell);
            // 12.5 becomes 12,5. Numbers are not quoted, so this style needs a delimiter other
            // than the comma.
            if (style.decimalComma) {
                std::replace(number.begin(), number.end(), '.', ',');
            }
            line += number;
            break;
        }
    }
}

}  // namespace

void writeCsv(const TableT& table, std::FILE* out, CsvStyleT style) {
    std::string line;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        line += c > 0 ? std::string(1, style.delim) : "";
        appendCsvText(table.columns[c].name, style.delim, line);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::vector<CellT> cells(table.columns.size());
    for (std::size_t r = 0; r < table.rows; ++r) {
        // One array of cells serves all rows, so the table's row function has to set each cell, or
        // a value of the row before could remain.
        table.row(r, cells.data());
        line.clear();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) {
                line.push_back(style.delim);
            }
            appendCell(cells[c], style, line);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
}
