#!/usr/bin/env python3
"""An admission as a plain script would do it, to measure the programs
against: one read of the candidate file, each record unpacked with struct, a
sort of (key, record number), the assignment, one write per file. Reads
Places.txt in the working directory; writes CANDFILE, CANDFILE.ok and
CANDFILE.ko. No listings, no sync. It is also the replay that
check-large.sh holds the runs to, for the files make_candidates.py writes:
a final score that is no number (which keeps its place in a run) and a
places file beyond plain code,name,seats lines are outside what it replays.

    plain_admission.py CANDFILE
"""
import struct
import sys
from array import array

RECORD = struct.Struct("<61s21s6sddd")


def read_places(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    table = []
    for line in lines[1:1 + int(lines[0].split()[0])]:
        fields = [x for x in line.rstrip(b"\r").split(b",") if x]
        code = fields[0] if fields else b""
        seats = int(fields[2]) if len(fields) > 2 else 0
        table.append([code, seats])
    return table


def main():
    cand = sys.argv[1]
    table = read_places("Places.txt")
    first = {}
    for i, (code, _) in enumerate(table):
        first.setdefault(code.lower(), i)
    with open(cand, "rb") as f:
        data = f.read()
    recs = [data[i:i + RECORD.size] for i in range(0, len(data), RECORD.size)]
    fields = list(RECORD.iter_unpack(data))
    single = array("f", (f[5] for f in fields))
    order = [j for _, j in sorted((-single[j], j) for j in range(len(recs)))]
    ok, ko = [], []
    for j in order:
        name, opt, _, _, avg, _ = fields[j]
        won = -1
        if avg >= 5:
            for code in opt.split(b"\0", 1)[0].split(b" "):
                i = first.get(code.lower()) if code else None
                if i is not None:
                    won = i if table[i][1] > 0 else -1
                    break
        if won < 0:
            ko.append(recs[j])
            continue
        table[won][1] -= 1
        code = table[won][0] + b"\0"
        rec = recs[j]
        ok.append(rec[:61] + code + rec[61 + len(code):])
    ko.sort(key=lambda r: r[:61].split(b"\0", 1)[0], reverse=True)
    for path, parts in ((cand, (recs[j] for j in order)), (cand + ".ok", ok), (cand + ".ko", ko)):
        with open(path, "wb") as f:
            f.write(b"".join(parts))


if __name__ == "__main__":
    main()
