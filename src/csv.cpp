// The CSV writer: any view's table as RFC 4180 text, for spreadsheets.
#include "csv.hpp"

#include <vector>

bool takesFormulaGuard(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
}

void putCsvText(std::string_view text, std::FILE* out) {
    if (takesFormulaGuard(text)) {
        // A spreadsheet would run it as a formula; the quote mark is
        // removed again by whoever reads the field back.
        std::fputc('\'', out);
    }
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        std::fwrite(text.data(), 1, text.size(), out);
        return;
    }
    std::fputc('"', out);
    for (const char c : text) {
        if (c == '"') {
            std::fputc('"', out);
        }
        std::fputc(c, out);
    }
    std::fputc('"', out);
}

namespace {

void putCell(const CellT& cell, std::FILE* out) {
    switch (cell.kind) {
        case CellKindT::NONE:
            break;
        case CellKindT::TEXT:
            putCsvText(cell.text, out);
            break;
        case CellKindT::COUNT:
            std::fprintf(out, "%lld", static_cast<long long>(cell.count));
            break;
        case CellKindT::SCORE:
            std::fputs(scoreText(cell.score).c_str(), out);
            break;
    }
}

}  // namespace

void writeCsv(const TableT& table, std::FILE* out) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        std::fputs(c > 0 ? "," : "", out);
        putCsvText(table.columns[c].name, out);
    }
    std::fputs("\r\n", out);
    std::vector<CellT> cells(table.columns.size());
    for (std::size_t r = 0; r < table.rows; ++r) {
        table.row(r, cells.data());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            std::fputs(c > 0 ? "," : "", out);
            putCell(cells[c], out);
        }
        std::fputs("\r\n", out);
    }
}
