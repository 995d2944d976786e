// A view as a table: named columns and rows of cells, built once by the
// view and drawn by a writer (CSV, workbook, HTML) or by the view's own text.
// Rows are made on demand, one at a time, so a table of a million records
// costs one row of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class CellKindT { NONE = 0, TEXT = 1, COUNT = 2, SCORE = 3 };

struct CellT {
    CellKindT kind = CellKindT::NONE;
    bool ranked = false;    // SCORE: a final score or cut-off, shown as the ranking compares it
    std::string_view text;  // TEXT: the bytes as stored, alive while the view's sources are
    int64_t count = 0;      // COUNT
    double score = 0;       // SCORE
};

inline CellT noCell() { return CellT{}; }
inline CellT textCell(std::string_view text) {
    CellT c;
    c.kind = CellKindT::TEXT;
    c.text = text;
    return c;
}
inline CellT countCell(int64_t n) {
    CellT c;
    c.kind = CellKindT::COUNT;
    c.count = n;
    return c;
}
inline CellT scoreCell(double d) {
    CellT c;
    c.kind = CellKindT::SCORE;
    c.score = d;
    return c;
}
// A final score or a cut-off: the ranking compares it at single precision,
// so that is what people are shown of it.
inline CellT rankedCell(double d) {
    CellT c = scoreCell(d);
    c.ranked = true;
    return c;
}
// A record's or a place's field: at most maxChars, up to its zero byte.
CellT fieldCell(const char* field, std::size_t maxChars);

struct ColumnT {
    const char* name;   // in the CSV header and the workbook
    const char* title;  // for people: the page's table heading
};

struct TableT {
    const char* sheet = "";  // the form, named so in a workbook
    std::vector<ColumnT> columns;
    std::size_t rows = 0;
    // Fills columns.size() cells for row `r` < rows.
    std::function<void(std::size_t r, CellT* cells)> row;
};

// The shortest decimal that reads back as the same double.
std::string scoreText(double d);
// The shortest decimal that reads back as the single-precision value the
// ranking compares (7.472 for 7.4719999999999995); beyond the float range,
// and for what is no number, scoreText.
std::string rankedScoreText(double d);
// A score cell's text: rankedScoreText for a ranked one, else scoreText.
std::string scoreTextOf(const CellT& cell);
// The number a score cell stands for in a workbook: the double its text
// reads as.
double scoreValueOf(const CellT& cell);

// A text up to its first line break, so that a place name that kept its
// line's newline stays on one line wherever people read it.
std::string_view firstLine(std::string_view text);

// A place's code and name as people read them: each up to a line break it
// kept, a blank between.
std::string placeLabel(const CellT& code, const CellT& name);

// How many characters `text` shows: a UTF-8 sequence is one, and so is a
// byte that is no UTF-8.
std::size_t textChars(std::string_view text);

// How many digits `n` takes in decimal.
int decimalDigits(uint64_t n);

// `text` left-aligned in `width` characters (as textChars counts them),
// cut to that many characters where it is longer.
void putPaddedText(std::string_view text, std::size_t width, std::FILE* out);
