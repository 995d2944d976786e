// Candidates from CSV as spreadsheets write it: RFC 4180 rows read from a
// stream one at a time, the text converted from a code page as it comes,
// the header that names the columns and gives the delimiter, and each row
// checked as the rows of every sheet are. Memory holds a row and a block of
// the source, never the whole of it.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linecheck.hpp"
#include "sheetrows.hpp"
#include "status.hpp"
#include "streams.hpp"

// The longest row read: a longer one ends the source as a quote that never
// closes does, so a source without line ends cannot fill the memory.
constexpr std::size_t CSV_ROW_LIMIT = std::size_t{1} << 20;

// One row of CSV: its fields with the quoting undone. Its views stay valid
// until the next row is read.
struct CsvRowT {
    long line = 0;  // the line where it begins, from 1
    std::vector<std::string_view> fields;
    std::string_view text;           // its bytes, without its line end
    uint64_t begin = 0;              // the offset of its first byte in the decoded text
    long openQuoteLine = 0;          // the line of a quote that never closes, or 0
    std::string_view openQuoteText;  // and that line
};

enum class CsvReadT {
    ROW = 0,
    END = 1,       // no row is left
    TOO_LONG = 2,  // no row end within CSV_ROW_LIMIT bytes; row.text is its first line
    FAILED = 3,    // the source could not be read
};

// A source of CSV as it is read, block by block: the text decoded so far
// that no row has taken yet.
struct CsvStreamT {
    std::FILE* in = nullptr;
    std::string name;      // the source, for FILE:LINE
    std::string encoding;  // the code page converted from; empty: the bytes as they are
    char delim = ',';
    std::string text;    // decoded, from the offset `base` of the whole text on
    std::size_t at = 0;  // where the next row begins in `text`
    uint64_t base = 0;
    long line = 1;  // the line of text[at]
    bool ended = false;
    int readErr = 0;  // errno of a failed read
    // Decoded offsets of bytes the code page does not hold, with the byte;
    // each shows as U+FFFD.
    std::deque<std::pair<uint64_t, unsigned char>> badBytes;
    iconv_t toUtf8 = reinterpret_cast<iconv_t>(-1);    // NOLINT(performance-no-int-to-ptr)
    iconv_t fromUtf8 = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    std::string pending;                               // bytes of a character that a block's end cut
    std::string unquoted;                              // the quoted fields of the row, their quoting undone
    std::vector<std::pair<bool, std::pair<std::size_t, std::size_t>>> spans;
    CsvStreamT() = default;
    CsvStreamT(const CsvStreamT&) = delete;
    CsvStreamT& operator=(const CsvStreamT&) = delete;
    ~CsvStreamT();
};

// Whether iconv converts from the code page `encoding` to UTF-8.
bool canDecode(const std::string& encoding);

// Whether `line` is a header that names every column of a candidate under
// its usual names, split at one of the delimiters a header may use: a CSV
// file given as candidate lines.
bool looksLikeCsvHeader(std::string_view line);

// Starts reading `in` as the CSV source `s.name`, decoded from
// `s.encoding`; a UTF-8 byte order mark at its start is skipped. Fails when
// iconv has no such code page.
StatusT startCsv(std::FILE* in, CsvStreamT& s);

// Reads the row at the cursor with the delimiter `s.delim` and moves past
// it. A quoted field holds delimiters, doubled quotes and line breaks; a
// row ends at LF or CRLF outside quotes, or at the end of the source. A
// quote that never closes takes the rest of the source (openQuoteLine).
CsvReadT readCsvRow(CsvStreamT& s, CsvRowT& row);

// Rows that are no UTF-8 where no code page was given: the import refuses
// the whole source, with one message.
struct CsvTallyT {
    long noUtf8 = 0;
    std::vector<long> noUtf8Lines;  // the first few
    bool utf8Letters = false;       // another row holds a letter beyond ASCII in UTF-8
};

// A source of candidates in CSV: the stream, its sheet, and its tally.
struct CsvSourceT {
    CsvStreamT stream;
    SheetT sheet;
    CsvTallyT tally;
    std::vector<SheetCellT> cells;  // of the row being checked
};

// Reads the header of the source `csv.stream` (started): the delimiter is
// the one of ',', ';' and TAB that splits it into the most of the fields
// `names` says where to find (columnsOf). Fails, naming the file, when
// there is no such header, it names a column twice, or it cannot be read.
StatusT readCsvHeader(CsvSourceT& csv, const ColumnNamesT& names);

// Every row after the header, checked as a line with the same fields would
// be: the record added to `batch`, or the row rejected, both told through
// `rep` as "SOURCE:LINE: ...". A row that is no UTF-8 where no code page
// was given is counted in the tally instead. An unterminated quote or a
// row longer than CSV_ROW_LIMIT ends the rows. A failed read comes back as
// its status.
StatusT checkCsvRows(CsvSourceT& csv, const LineRulesT& rules, BatchT& batch, ReporterT& rep);

// About how many rows a source holds still, from the bytes it holds and
// the rows read into memory so far, at most `most`; 0 when it is no
// regular file. Room for the records is made once, not grown by copies.
std::size_t estimatedRows(const CsvSourceT& csv, std::size_t most);

// "SOURCE:LINE: ..." for rows the tally holds that are no UTF-8: where the
// first is, how many there are, and what to do.
std::string noUtf8Message(const CsvSourceT& csv);
