// The workbook writer: any view's table as an .xlsx workbook of one sheet.
#pragma once

#include <cstddef>
#include <cstdio>

#include "filelayer.hpp"
#include "status.hpp"
#include "table.hpp"

// Writes `table` as a workbook to `out`: one sheet named after the form,
// the header row bold and frozen with a filter over the table, texts as
// text (never a formula, bytes that are no UTF-8 as U+FFFD), counts and
// finite scores as numbers (a ranked one as the number of its text), no
// cell for an empty field, each column as wide as the longest cell a
// spreadsheet shows, in characters. The workbook is built in a private
// directory of `files` (a zip cannot be written to a pipe), with the
// library's own files, read and removed, and only then copied to `out`. Fails with the file's or the
// library's reason, for more rows than a sheet holds (SHEET_ROWS), and for
// a workbook that does not read back whole: the library leaves unchecked
// some writes of its own files, which a full disk cuts short.
StatusT writeWorkbook(const TableT& table, FileLayerT& files, std::FILE* out);
