"""Reads a CSV written by a spreadsheet that quotes every text cell, and
writes its cells again for the tests as RFC 4180 CSV with CRLF line ends,
each field marked: "s:" and its text, or "n:" and the number of an unquoted
field."""
import csv
import io
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, quoting=csv.QUOTE_NONNUMERIC))
out = io.TextIOWrapper(sys.stdout.buffer, encoding="utf-8", newline="")
writer = csv.writer(out, lineterminator="\r\n")
for row in rows:
    writer.writerow(["s:" + v if isinstance(v, str) else "n:" + repr(v) for v in row])
out.flush()
