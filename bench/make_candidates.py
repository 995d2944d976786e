#!/usr/bin/env python3
"""Writes Places.txt and a candidate file of N records for the large-run
benchmarks and checks, the same for the same N and seed: names with
repeats, one to four options (codes in other letter case and unknown ones
among them), scores typed with four decimals, the final score as the entry
computes it. Eight places share seats for about half of the candidates; Ar
has none, and IN repeats the code in, so it never takes anybody.

    make_candidates.py N CANDFILE [SEED]
"""
import random
import struct
import sys

RECORD = struct.Struct("<61s21s6sddd")
CODES = [b"in", b"ph", b"ma", b"ch", b"bi", b"ar", b"ec", b"la"]
TYPED = CODES + [b"IN", b"Ph", b"zz"]


def main():
    n = int(sys.argv[1])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
    with open("Places.txt", "w") as f:
        f.write("%d\n" % (len(CODES) + 1))
        for code in CODES:
            seats = 0 if code == b"ar" else n * 7 // 100
            f.write("%s,Place %s,%d\n" % (code.decode(), code.decode(), seats))
        f.write("IN,Evening classes,%d\n" % (n // 10))
    out = bytearray()
    for _ in range(n):
        name = b"Candidate %06d" % rng.randrange(n)
        opt = b" ".join(rng.choice(TYPED) for _ in range(rng.randint(1, 4)))
        bac = rng.randrange(100001) / 10000.0
        avg = rng.randrange(100001) / 10000.0
        out += RECORD.pack(name, opt, b"", bac, avg, (bac + avg * 4) / 5)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
