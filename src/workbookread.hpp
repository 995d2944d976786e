// Candidates from a spreadsheet's own file: the first sheet, or the one
// named, of an Office Open XML workbook (.xlsx) or an OpenDocument
// spreadsheet (.ods), told apart by their contents, unzipped by libzip and
// parsed by expat as a stream, so memory holds the shared strings and a
// few rows, never the sheet; each row then checked as the rows of every
// sheet are.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "linecheck.hpp"
#include "sheetrows.hpp"
#include "status.hpp"
#include "streams.hpp"

// The most rows a sheet holds, its header row included.
constexpr std::size_t SHEET_ROWS = 1048576;

// A workbook as it is read; what it holds is its reader's own.
struct WorkbookT;
struct WorkbookDeleter {
    void operator()(WorkbookT* book) const;
};
using WorkbookPtr = std::unique_ptr<WorkbookT, WorkbookDeleter>;

// Opens the workbook `name`, read from `in` (a regular file, seekable,
// that outlives the workbook), and reads its sheet up to the header row:
// the first non-empty row, whose cells name the columns as columnsOf finds
// them. `sheet` names the sheet, or is null for the first. Fails, naming
// the file, for what is no workbook, a sheet that is not there (naming
// those that are), or a header without the columns.
StatusT openWorkbook(std::FILE* in, const std::string& name, const char* sheet, const ColumnNamesT& names,
                     WorkbookPtr& book);

// Every row after the header, checked as a candidate line with those
// fields would be: the record added to `batch`, or the row rejected, both
// told through `rep` as "FILE:ROW: ...", ROW the sheet's own number. A
// text is taken as the cell holds it (no CSV writer guarded it); a number
// cell is a number; a score typed as text reads as a CSV field does,
// a decimal comma included; a formula counts by the value stored with it,
// and rejects its row when it has none; an error value rejects its row.
// Empty rows are skipped, and rows an .ods repeats are each a row.
StatusT checkWorkbookRows(WorkbookT& book, const LineRulesT& rules, BatchT& batch, ReporterT& rep);

// What keeps the .xlsx workbook `bytes`, made by this program's writer
// with `cells` cells on its sheets, from reading back whole: a part that
// does not unzip with its checksum, another that is no well-formed XML, a
// sheet cut short or another count of cells; empty when it reads whole.
std::string workbookFault(const std::string& bytes, std::size_t cells);
