"""Reads a CSV as a person's script would, with Python's csv module (a byte
order mark skipped, the delimiter given as the second argument), and writes
its rows again for the tests as RFC 4180 CSV with `,`, every field quoted and
CRLF line ends."""
import csv
import io
import sys

with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2]))
out = io.TextIOWrapper(sys.stdout.buffer, encoding="utf-8", newline="")
writer = csv.writer(out, lineterminator="\r\n", quoting=csv.QUOTE_ALL)
writer.writerows(rows)
out.flush()
