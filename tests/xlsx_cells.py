"""Prints what a workbook holds, one fact a line, for the tests to compare
with the CSV of the same view: the sheet, its frozen panes, its filter, the
column widths, the header's boldness and every cell that is there (texts
in hex, numbers as Python reads them)."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("sheets", len(book.worksheets))
sheet = book.worksheets[0]
print("sheet", sheet.title.encode().hex())
print("freeze", sheet.freeze_panes)
print("filter", sheet.auto_filter.ref)
for letter, dim in sorted(sheet.column_dimensions.items()):
    print("width", letter, repr(dim.width))
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        if cell.row == 1:
            print("bold", cell.column, 1 if cell.font.b else 0)
        if isinstance(cell.value, str):
            print("cell", cell.row, cell.column, "s", cell.value.encode().hex(), cell.data_type)
        else:
            print("cell", cell.row, cell.column, "n", repr(float(cell.value)), cell.data_type)
