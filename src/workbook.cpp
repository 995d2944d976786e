// The workbook writer: any view's table as an .xlsx workbook of one sheet.
#include "workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "process.hpp"
#include "utf8.hpp"
#include "workbookread.hpp"

namespace {

// A text as the workbook may hold it: well-formed UTF-8 only.
std::string validUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t len = 1;
        if (decodeUtf8(s + at, text.size() - at, len) < 0) {
            valid += "\xEF\xBF\xBD";
        } else {
            valid.append(text.data() + at, len);
        }
        at += len;
    }
    return valid;
}

// What a cell shows, as text: for a score that no number cell holds (not
// finite).
std::string shownText(const CellT& cell) {
    switch (cell.kind) {
        case CellKindT::NONE:
            return "";
        case CellKindT::TEXT:
            return validUtf8(cell.text);
        case CellKindT::COUNT:
            return std::to_string(cell.count);
        case CellKindT::SCORE:
            return scoreTextOf(cell);
    }
    return "";
}

// How many characters a spreadsheet shows of a cell in its general format:
// a number in at most 11, its digits rounded to fit.
std::size_t shownChars(const CellT& cell) {
    constexpr std::size_t MOST = 11;
    const std::string text = shownText(cell);
    if (cell.kind != CellKindT::SCORE || !std::isfinite(cell.score) || text.size() <= MOST) {
        return textChars(text);
    }
    char buf[40];
    for (int precision = 10; precision > 1; --precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, scoreValueOf(cell));
        if (std::strlen(buf) <= MOST) {
            break;
        }
    }
    return std::strlen(buf);
}

// `cells` counts the cells written.
StatusT fillWorkbook(const TableT& table, const char* path, const std::string& tmpdir, std::size_t& cells) {
    std::vector<char> dir(tmpdir.begin(), tmpdir.end());
    dir.push_back('\0');
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = dir.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path, &options);
    if (book == nullptr) {
        return failure(std::string("Cannot make a workbook in ") + path + "\n", StatusKindT::FAILED);
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, table.sheet);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const std::size_t columns = table.columns.size();
    std::vector<std::size_t> widths(columns);
    std::vector<CellT> row(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        widths[c] = textChars(table.columns[c].name);
    }
    for (std::size_t r = 0; r < table.rows; ++r) {
        table.row(r, row.data());
        for (std::size_t c = 0; c < columns; ++c) {
            widths[c] = std::max(widths[c], shownChars(row[c]));
        }
    }
    cells = 0;
    lxw_error err = LXW_NO_ERROR;
    for (std::size_t c = 0; c < columns && err == LXW_NO_ERROR; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        err = worksheet_set_column(sheet, col, col, static_cast<double>(widths[c]), nullptr);
    }
    for (std::size_t c = 0; c < columns && err == LXW_NO_ERROR; ++c) {
        err = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), table.columns[c].name, bold);
        ++cells;
    }
    for (std::size_t r = 0; r < table.rows && err == LXW_NO_ERROR; ++r) {
        table.row(r, row.data());
        const auto at = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < columns && err == LXW_NO_ERROR; ++c) {
            const CellT& cell = row[c];
            const auto col = static_cast<lxw_col_t>(c);
            const bool number =
                cell.kind == CellKindT::COUNT || (cell.kind == CellKindT::SCORE && std::isfinite(cell.score));
            if (number) {
                err = worksheet_write_number(
                    sheet, at, col,
                    cell.kind == CellKindT::COUNT ? static_cast<double>(cell.count) : scoreValueOf(cell),
                    nullptr);
                ++cells;
            } else if (const std::string text = shownText(cell); !text.empty()) {
                err = worksheet_write_string(sheet, at, col, text.c_str(), nullptr);
                ++cells;
            }
        }
    }
    if (err == LXW_NO_ERROR) {
        worksheet_freeze_panes(sheet, 1, 0);
        err = worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows),
                                   static_cast<lxw_col_t>(columns > 0 ? columns - 1 : 0));
    }
    const lxw_error closed = workbook_close(book);
    err = err != LXW_NO_ERROR ? err : closed;
    if (err != LXW_NO_ERROR) {
        return failure(std::string("Cannot write the workbook: ") + lxw_strerror(err) + "\n",
                       StatusKindT::FAILED);
    }
    return StatusT{};
}

}  // namespace

StatusT writeWorkbook(const TableT& table, FileLayerT& files, std::FILE* out) {
    if (table.rows + 1 > SHEET_ROWS) {
        return failure(std::to_string(table.rows) + " rows are more than a sheet holds (" +
                           std::to_string(SHEET_ROWS - 1) + " below its header)\n",
                       StatusKindT::FAILED);
    }
    // The library's own files go beside the workbook, so whatever ends the
    // program finds them all in one directory to remove.
    PrivateT file;
    StatusT status = files.makePrivateDir("admission-show", "workbook.xlsx", "", file);
    std::size_t cells = 0;
    if (status.ok()) {
        wentPastFileSizeLimit();
        status = fillWorkbook(table, file.path.c_str(), file.dir, cells);
    }
    // The library does not check every write of its own files: a file-size
    // limit or a full disk cuts them short, and the workbook with them.
    if (status.ok() && wentPastFileSizeLimit()) {
        status = systemError(file.path, EFBIG);
    }
    std::string bytes;
    if (status.ok()) {
        status = files.readPrivate(file, bytes);
    }
    if (status.ok()) {
        if (const std::string cut = workbookFault(bytes, cells); !cut.empty()) {
            status = failure("Cannot write the workbook: it does not read back whole (" + cut +
                                 "), as when " + tmpDir() + " is full\n",
                             StatusKindT::FAILED);
        }
    }
    // Gone before the copy: a pipe closed meanwhile ends the program.
    const StatusT removed = files.removePrivate(file);
    if (status.ok()) {
        status = removed;
    }
    if (status.ok()) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    return status;
}
