// The lines of the numbered listings, byte for byte as printf writes them
// from their formats, without printf's cost per call.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "places.hpp"
#include "record.hpp"

// Column widths of the formats: the name, the options, the place name.
constexpr std::size_t NAME_WIDTH = 60;
constexpr std::size_t OPT_WIDTH = 20;
constexpr std::size_t PLACE_WIDTH = 50;
// The most a score takes with six decimals: a sign, every integer digit of
// the largest double, the point and the decimals.
constexpr std::size_t SCORE_CHARS = std::size_t{1} + (DBL_MAX_10_EXP + 1) + 1 + 6;
// The longest line: a number of ten digits and a sign, the point, the name,
// a blank, the wider middle column, " bac=" and three scores, two of them
// behind " avg=" and " fin=", and the line break.
constexpr std::size_t LINE_BYTES =
    11 + 1 + NAME_WIDTH + 1 + PLACE_WIDTH + 5 + SCORE_CHARS + 2 * (5 + SCORE_CHARS) + 1;

// Lines gathered to be written out together: a few kilobytes, which the
// stream copies with vector moves (larger blocks take a string instruction
// that steps byte by byte). Appending to lines that have no room for the
// longest line (see `lineFits`) appends nothing.
struct LinesT {
    char bytes[3 * LINE_BYTES];
    std::size_t size = 0;
};

inline bool lineFits(const LinesT& lines) { return sizeof lines.bytes - lines.size >= LINE_BYTES; }

// A line's number as "%d" writes it, kept as digits and counted up in
// place: the listings number their lines 1, 2, 3 and so on.
struct LineNumberT {
    char digits[16];  // the number's characters, then scratch
    std::size_t size;
};
LineNumberT lineNumber(long long n);  // n from 0 to below 10^15
// The next number, for a number that is not negative.
void nextLineNumber(LineNumberT& number);

// One line at a time, as the listings below write them in blocks: the
// window the tests hold to printf.
// "%d.%-60.60s %-20.20s bac=%lf avg=%5.2lf fin=%5.2lf\n" of the number,
// the record's name, options and scores.
void appendNormalLine(LinesT& lines, const LineNumberT& number, const CandT& rec);

// "%d.%-60.60s %-50.50s %lf avg=%5.2lf fin=%5.2lf\n" with the name of
// `place` in the middle, blank when there is none.
void appendSuccessfulLine(LinesT& lines, const LineNumberT& number, const CandT& rec, const PlaceT* place);

// The numbered listing of `recs` written to `out` in blocks, numbered on
// from `before`: successful lines with the places of `places`, or normal
// lines when it is null.
void writeNumberedLines(std::span<const CandT> recs, const PlacesT* places, std::FILE* out,
                        std::size_t before = 0);
