// Candidates from CSV: rows read as a stream, header, numbers, code pages
// and the checks of each row, in process.
#include "csvread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "csv.hpp"
#include "support.hpp"
#include "utf8.hpp"

namespace {

using Fields = std::vector<std::string>;

// A text as the stream a source is read from; closed when done.
struct TextStreamT {
    std::string bytes;
    std::FILE* f;
    // The added NUL gives even an empty text a buffer of one byte, and the size passed leaves it
    // out, so the reader never sees it.
    explicit TextStreamT(std::string text) : bytes(std::move(text) + '\0') {
        f = fmemopen(bytes.data(), bytes.size() - 1, "r");
    }
    // The destructor body runs before the members go, so the stream is closed while its buffer
    // still exists.
    ~TextStreamT() { std::fclose(f); }
    // A copy would close the same FILE a second time and read from the other object's buffer.
    TextStreamT(const TextStreamT&) = delete;
    TextStreamT& operator=(const TextStreamT&) = delete;
};

// One row as the tests keep it, with strings of its own, so that it outlasts the reading of the
// next row.
struct ReadRowT {
    Fields fields;
    long line;
    long openQuoteLine;  // cppcheck-suppress unusedStructMember
};

// Reads up to the first result that is not a row and hands that result back in `last`, so a caller
// can tell a normal end from a row that was too long. The delimiter is set by hand, because no
// header is read here to find it.
std::vector<ReadRowT> allRows(const std::string& text, char delim, CsvReadT& last) {
    TextStreamT in(text);
    CsvStreamT s;
    s.name = "in.csv";
    s.delim = delim;
    EXPECT_TRUE((startCsv(in.f, s)).ok());
    std::vector<ReadRowT> rows;
    CsvRowT row;
    while ((last = readCsvRow(s, row)) == CsvReadT::ROW) {
        // The fields are copied because the same `row` is filled again by the next call.
        rows.push_back({Fields(row.fields.begin(), row.fields.end()), row.line, row.openQuoteLine});
    }
    return rows;
}

struct RowsCase {
    std::string text;
    char delim;
    std::vector<Fields> rows;
    // Needs one entry for each row, since expectRows reads it by the row's index; a row that holds
    // line breaks makes the next number jump.
    std::vector<long> lines;  // where each row begins
    // 0 when the row's quotes are all closed, otherwise the line on which the open quote stands.
    long openQuoteLine;       // of the last row
};

void expectRows(const RowsCase& c, const std::string& what) {
    CsvReadT last = CsvReadT::ROW;
    const std::vector<ReadRowT> rows = allRows(c.text, c.delim, last);
    EXPECT_EQ(last, CsvReadT::END) << what;
    // Fatal, because the loop below uses the same index for the rows read and the rows expected.
    ASSERT_EQ(rows.size(), c.rows.size()) << what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fields, c.rows[i]) << what << " row " << i;
        EXPECT_EQ(rows[i].line, c.lines[i]) << what << " row " << i;
    }
    if (!rows.empty()) {
        EXPECT_EQ(rows.back().openQuoteLine, c.openQuoteLine) << what;
    }
}

TEST(CsvRows, QuotingAsRfc4180HasIt) {
    const RowsCase cases[] = {
        {"a,b,c\r\nd,e,f\r\n", ',', {{"a", "b", "c"}, {"d", "e", "f"}}, {1, 2}, 0},
        {"a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}, {1, 2}, 0},
        {"\"Novák, Jan\";ab at;7,5\n", ';', {{"Novák, Jan", "ab at", "7,5"}}, {1}, 0},
        {"\"say \"\"hi\"\"\",x\n", ',', {{"say \"hi\"", "x"}}, {1}, 0},
        {"\"two\nlines\",x\r\nnext,y\n", ',', {{"two\nlines", "x"}, {"next", "y"}}, {1, 3}, 0},
        {"\"crlf\r\nkept\",x\n", ',', {{"crlf\r\nkept", "x"}}, {1}, 0},
        {",,\n", ',', {{"", "", ""}}, {1}, 0},
        {"\"\",\"\"\n", ',', {{"", ""}}, {1}, 0},
        {"a\tb,c\td\n", '\t', {{"a", "b,c", "d"}}, {1}, 0},
        {"ab\"c,d\n", ',', {{"ab\"c", "d"}}, {1}, 0},  // a quote inside a field stands
        {"\"ab\"c,d\n", ',', {{"abc", "d"}}, {1}, 0},  // text after a closing quote too
        {"a\rb,c\n", ',', {{"a\rb", "c"}}, {1}, 0},    // a lone CR ends no row
        {"\n\na,b\n", ',', {{""}, {""}, {"a", "b"}}, {1, 2, 3}, 0},
        {"a,b\n\"open,c\nd,e\n", ',', {{"a", "b"}, {"open,c\nd,e\n"}}, {1, 2}, 2},
        {"a,\"x\ny\",\"never\nz", ',', {{"a", "x\ny", "never\nz"}}, {1}, 2},
        // Rows read eight bytes at a time until a quote is met.
        {"a,\r\n\r\nb\r", ',', {{"a", ""}, {""}, {"b\r"}}, {1, 2, 3}, 0},  // a CR at the very end stays
        {"0123456789,abcdefghijklmno,\"q,r\",x\nlong enough;field,y\n",
         ',',
         {{"0123456789", "abcdefghijklmno", "q,r", "x"}, {"long enough;field", "y"}},
         {1, 2},
         0},
        {"12345678;a;b;\"c\";d\n", ';', {{"12345678", "a", "b", "c", "d"}}, {1}, 0},
    };
    for (const RowsCase& c : cases) {
        expectRows(c, c.text);
    }
    CsvReadT last = CsvReadT::ROW;
    // An empty text has no row, unlike a lone line feed, which gives one row with one empty field.
    EXPECT_TRUE(allRows("", ',', last).empty());
    EXPECT_EQ(last, CsvReadT::END);
}

// The source is read a block at a time: a row, a CRLF or a doubled quote
// that a block's end cuts reads as it would whole.
TEST(CsvRows, ABlocksEndCutsNothing) {
    constexpr std::size_t BLOCK = 1 << 16;
    // These lengths move the pair under test across the border: its two bytes stand at offsets at
    // - 1 and at. With `at` equal to BLOCK, the CR is the last byte of the first block and the LF
    // the first byte of the second.
    for (const std::size_t at : {BLOCK - 2, BLOCK - 1, BLOCK, BLOCK + 1}) {
        const std::string first(at - 1, 'x');
        RowsCase crlf{first + "\r\nnext,\"a\"\"b\"\r\n", ',', {{first}, {"next", "a\"b"}}, {1, 2}, 0};
        expectRows(crlf, "CRLF at " + std::to_string(at));
        // The opening quote takes one byte, so two fewer letters than `at` put the doubled quote
        // at the same two offsets as the CRLF above.
        RowsCase quotes{"\"" + std::string(at - 2, 'q') + "\"\"z\",y\n",
                        ',',
                        {{std::string(at - 2, 'q') + "\"z", "y"}},
                        {1},
                        0};
        expectRows(quotes, "doubled quote at " + std::to_string(at));
    }
}

// Rows without a quote are searched a word of eight bytes at a time for
// the delimiter, the line feed and the quote: each is found wherever it
// stands in a word, at whatever place the row begins, among bytes that
// differ from them by one bit, and up to the text's end.
TEST(CsvRows, EachByteThatEndsAFieldIsFoundAtEveryPlaceOfAWord) {
    // The length is given because the bytes include a NUL, at which a plain C string would end.
    const std::string nearMisses(
        "\x0b\x8a\x2d\x2b\xa2\x3a\x08\x21\xac\xbb\x89\x23\x3c\x2a\xa3\x8b\xff\x01\x00"
        "\x0c\x0e\x2e\x29\x89\x3f\x39\x19",
        27);
    for (const char delim : {',', ';', '\t'}) {
        // The tested row begins at offset 0, or at before + 1 because of the line feed: 3 bytes
        // before it make it begin at 4. From 0 to 8 these offsets cover all eight places in a
        // word.
        for (std::size_t before = 0; before <= 8; ++before) {
            // A row of `before` bytes and its line feed shifts where the next begins.
            const std::string first = before == 0 ? "" : std::string(before, 'p') + "\n";
            const std::vector<Fields> firstRow =
                before == 0 ? std::vector<Fields>{} : std::vector<Fields>{{std::string(before, 'p')}};
            // Up to 17 bytes, so that a field can fill two whole words and reach into a third.
            for (std::size_t at = 0; at <= 17; ++at) {
                std::string f;
                for (std::size_t i = 0; i < at; ++i) {
                    // Starting at `before` changes which byte stands at a given place of the field
                    // from one pass to the next.
                    f.push_back(nearMisses[(i + before) % nearMisses.size()]);
                }
                const std::string d(1, delim);
                const struct {
                    const char* what;
                    std::string text;
                    std::vector<Fields> rows;
                } cases[] = {
                    {"a delimiter", f + d + "y\n", {{f, "y"}}},
                    {"a line feed", f + "\nz", {{f}, {"z"}}},
                    {"a CR LF", f + "\r\n", {{f}}},
                    {"the text's end", f, {{f}}},
                    {"a delimiter at the text's end", f + d, {{f, ""}}},
                    {"a quoted field after", f + d + "\"q" + d + "r\"\n", {{f, "q" + d + "r"}}},
                    {"a quote inside the field", f + "x\"" + d + "\n", {{f + "x\"", ""}}},
                };
                // In the case of a quote inside the field, the x keeps the quote from being the
                // field's first byte even when f is empty, so it stands as text and the delimiter
                // after it still counts.
                for (const auto& c : cases) {
                    // Happens for the text's end with `at` 0: the reader gives no row there, while
                    // the case would expect one with an empty field.
                    if (c.text.empty()) {
                        continue;  // no row at all
                    }
                    // `lines` starts empty and is filled below, once the shifting row and the rows
                    // of the case are joined.
                    RowsCase rows{first + c.text, delim, firstRow, {}, 0};
                    rows.rows.insert(rows.rows.end(), c.rows.begin(), c.rows.end());
                    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
                        // No field in these cases holds a line feed, so each row takes exactly one
                        // line.
                        rows.lines.push_back(static_cast<long>(r) + 1);
                    }
                    expectRows(rows, std::string(c.what) + " at " + std::to_string(at) + " after " +
                                         std::to_string(before) + " bytes, delimiter " +
                                         std::to_string(delim));
                }
            }
        }
    }
}

// A row that the end of a block cuts anywhere, before or after a field's
// end, its line end or a quote, reads as it would whole.
TEST(CsvRows, ARowCutByABlocksEndReadsAsWhole) {
    constexpr std::size_t BLOCK = 1 << 16;
    // The byte after the head stands at offset `at`, so over these 19 lengths it moves from nine
    // bytes before the first byte of the second block to nine bytes after it. In the last case the
    // long field ends at offset at - 6, which brings the short fields that follow onto the border.
    for (std::size_t at = BLOCK - 9; at <= BLOCK + 9; ++at) {
        const std::string head(at, 'h');
        const struct {
            const char* what;
            std::string text;
            std::vector<Fields> rows;
        } cases[] = {
            {"a delimiter", head + ",b,c\nlast,row\n", {{head, "b", "c"}, {"last", "row"}}},
            {"a line feed", head + "\nlast,row", {{head}, {"last", "row"}}},
            {"a CR LF", head + "\r\nlast,row\r\n", {{head}, {"last", "row"}}},
            {"a quote", head + ",\"q,\"\"r\",s\nlast\n", {{head, "q,\"r", "s"}, {"last"}}},
            {"fields", "a," + head.substr(8) + ",bcdefgh,i\n", {{"a", head.substr(8), "bcdefgh", "i"}}},
        };
        for (const auto& c : cases) {
            RowsCase rows{c.text, ',', c.rows, {}, 0};
            for (std::size_t r = 0; r < rows.rows.size(); ++r) {
                // The quoted field here holds a delimiter and a quote but no line feed, so rows
                // and lines count alike.
                rows.lines.push_back(static_cast<long>(r) + 1);
            }
            expectRows(rows, std::string(c.what) + " at " + std::to_string(at));
        }
    }
}

TEST(CsvRows, ARowLongerThanTheLimitEndsTheSource) {
    // The first length is just over the limit; the second is far beyond it and shows that the
    // memory held does not grow with the row.
    for (const std::size_t length : {CSV_ROW_LIMIT + 10, 16 * CSV_ROW_LIMIT}) {
        const std::string huge(length, 'x');
        TextStreamT in("a,b\n" + huge + ",c\nd,e\n");
        CsvStreamT s;
        ASSERT_TRUE((startCsv(in.f, s)).ok());
        CsvRowT row;
        // The row before the long one still has to be read as usual.
        ASSERT_EQ(readCsvRow(s, row), CsvReadT::ROW);
        EXPECT_EQ(readCsvRow(s, row), CsvReadT::TOO_LONG) << length;
        // The number is that of the line where the long row begins, so a report can point to it.
        EXPECT_EQ(row.line, 2);
        // Compared inside EXPECT_TRUE, so that a failure does not print the huge text.
        EXPECT_TRUE(row.text == huge.substr(0, 1023));  // what a report shows of it
        // Memory held about a row's worth, not the source.
        EXPECT_LE(s.text.capacity(), 4 * CSV_ROW_LIMIT) << length;
    }
}

// `capacity` is checked rather than `size`, since it shows what the buffer once grew to. At 16
// times the limit, a reader that kept the whole row would go well past the 4 allowed.
TEST(CsvText, Utf8IsShortestFormsOfCharactersOnly) {
    // The last case is a complete two-byte character followed by one more continuation byte, so a
    // check that looks only at how a character starts would miss it.
    const struct {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"plain ASCII", true},
        {"Nov\xC3\xA1k \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // á, the euro sign, an emoji
        {"Nov\xE1k", false},                                   // Windows-1252 á
        {"\xC3", false},                                       // cut short
        {"\xC0\xAF", false},                                   // overlong /
        {"\xE0\x80\xAF", false},                               // overlong /
        {"\xED\xA0\x80", false},                               // a surrogate
        {"\xF4\x90\x80\x80", false},                           // beyond U+10FFFF
        {"\x80", false},                                       // a continuation alone
        {"\xC3\xA1\xA1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

TEST(CsvText, ScoresAreFiniteDecimalNumbersOnly) {
    // The two ends of the range differ: 1e-400 is too small for a double and reads as 0, while
    // 1e999 is too large and is refused. With a decimal comma a point is still accepted as the
    // decimal sign, but 1.234,5 has both and is refused, so no thousands separators are taken.
    const struct {
        const char* field;
        bool decimalComma;
        bool ok;
        double value;
    } cases[] = {
        {"7", false, true, 7},           {"9.54", false, true, 9.54},   {"1e-05", false, true, 1e-05},
        {"-2.5E+3", false, true, -2500}, {" 8.25 ", false, true, 8.25}, {".5", false, true, 0.5},
        {"5.", false, true, 5},          {"7,5", true, true, 7.5},      {"7,5", false, false, 0},
        {"7.5", true, true, 7.5},  // a point stays a point
        {"+6,25", true, true, 6.25},     {"-0", false, true, -0.0},     {"1e-400", false, true, 0},
        {"1.234,5", true, false, 0},     {"", false, false, 0},         {"  ", false, false, 0},
        {"0x10", false, false, 0},       {"nan", false, false, 0},      {"inf", false, false, 0},
        {"-infinity", false, false, 0},  {"1e999", false, false, 0},    {"1e", false, false, 0},
        {"e5", false, false, 0},         {".", false, false, 0},        {"+", false, false, 0},
        {"7 8", false, false, 0},        {"7x", false, false, 0},       {"'7", false, false, 0},
    };
    for (const auto& c : cases) {
        double score = -1;
        EXPECT_EQ(parseSheetScore(c.field, c.decimalComma, score), c.ok) << '"' << c.field << '"';
        // For a refused field only the result is checked; what `score` then holds is left open.
        if (c.ok) {
            EXPECT_EQ(score, c.value) << c.field;
            // -0.0 compares equal to 0.0, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(score), std::signbit(c.value)) << c.field;
        }
    }
    double tiny = -1;
    // The smallest positive double: a score in the range below normal numbers must be read and not
    // refused as an underflow.
    EXPECT_TRUE(parseSheetScore("4.9406564584124654e-324", false, tiny));
    EXPECT_EQ(tiny, std::numeric_limits<double>::denorm_min());
    // Every digit counts, as strtod counts them.
    const std::string long_ = "0." + std::string(200, '3');
    EXPECT_TRUE(parseSheetScore(long_, false, tiny));
    // 200 digits are far more than a double holds, so a reader that cut the text short or rounded
    // twice could differ from strtod here.
    EXPECT_EQ(tiny, std::strtod(long_.c_str(), nullptr));
}

// Scores as spreadsheets write them, read to the last bit as strtod reads
// them: short ones, long ones, with a comma, a sign or an exponent.
TEST(CsvText, ScoresReadAsStrtodReadsThem) {
    // The fixed seed gives the same texts on every run, and the standard fixes this generator's
    // output, so a failure can be repeated.
    std::mt19937_64 random(20261225);
    for (int n = 0; n < 200000; ++n) {
        const std::size_t digits = 1 + random() % 18;
        std::string text = random() % 4 == 0 ? "-" : "";
        // Can equal `digits`, which the loop below never reaches, so some texts are whole numbers;
        // 0 gives a text that begins with the point.
        const std::size_t point = random() % (digits + 1);
        for (std::size_t d = 0; d < digits; ++d) {
            text += d == point ? "." : "";
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 8 == 0) {
            // The exponent runs from -20 to 19.
            text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
        }
        const double want = std::strtod(text.c_str(), nullptr);
        double got = -1;
        ASSERT_TRUE(parseSheetScore(text, false, got)) << text;
        // Bits are compared because equality of doubles would take -0 for 0, and texts such as
        // -0.0 do come up.
        ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text;
        // The same number written with a comma must give the same bits; a text without a point
        // goes through unchanged and is read again in comma mode.
        std::replace(text.begin(), text.end(), '.', ',');
        ASSERT_TRUE(parseSheetScore(text, true, got)) << text;
        ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text;
    }
}

TEST(CsvText, OneQuotePrefixBeforeAFormulaCharacterIsUndone) {
    // A quote is a prefix only before =, +, -, @, a tab, a CR or another quote, and just one is
    // taken off: '''=x gives ''=x. In 'abc it belongs to the name and stays. Since a quote also
    // guards a quote, a stored 'x can be written as ''x and come back whole.
    const struct {
        const char* field;
        const char* stored;
    } cases[] = {
        {"'=SUM(1+1)", "=SUM(1+1)"},
        {"'+1", "+1"},
        {"'-x", "-x"},
        {"'@home", "@home"},
        {"'\tx", "\tx"},
        {"'\rx", "\rx"},
        {"''x", "'x"},
        {"'''=x", "''=x"},
        {"'abc", "'abc"},
        {"'", "'"},
        {"=x", "=x"},
        {"O'Brien", "O'Brien"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unprefixed(c.field), c.stored) << c.field;
    }
}

// A source whose header is read, from a text that outlives it.
struct SourceT {
    // Declared before `csv`, which reads from its stream, so it is built first and destroyed last.
    TextStreamT in;
    CsvSourceT csv;
    StatusT header;
    explicit SourceT(const std::string& text, const std::string& encoding = "",
                     const ColumnNamesT& names = {})
        : in(text) {
        csv.stream.name = "in.csv";
        csv.stream.encoding = encoding;
        header = startCsv(in.f, csv.stream);
        // If the source cannot be started, its status stays in `header` and no header is read, so
        // a test needs to look at one status only.
        if (header.ok()) {
            header = readCsvHeader(csv, names);
        }
    }
};

std::vector<std::size_t> firstColumns(const SheetColumnsT& cols) {
    std::vector<std::size_t> at;
    for (const std::vector<std::size_t>& f : cols.at) {
        // 99 stands for a column that was not found; the headers tested here have at most six
        // fields, so it cannot be a real position.
        at.push_back(f.empty() ? 99 : f[0]);
    }
    return at;
}

TEST(CsvHeader, ColumnsAreFoundByNameAndGiveTheDelimiter) {
    // `at` lists the positions of name, options, bac and avg in that order. For the tab case, NAME
    // is field 4, Codes field 2, bac field 3 and avg field 0, hence {4, 2, 3, 0}: case and blanks
    // around a name do not matter, and other names for a column are known.
    const struct {
        std::string text;
        char delim;
        std::size_t fields;
        std::vector<std::size_t> at;
        long rowsLine;
    } cases[] = {
        {"name,options,bac,avg\r\n", ',', 4, {0, 1, 2, 3}, 2},
        {"rank,name,options,bac,avg,final\r\n", ',', 6, {1, 2, 3, 4}, 2},
        {"\xEF\xBB\xBFrank,name,options,bac,avg,final\r\n", ',', 6, {1, 2, 3, 4}, 2},
        {"Name;Opt;BAC;Average\n", ';', 4, {0, 1, 2, 3}, 2},
        {"avg\tnote\t Codes \tbac\tNAME\n", '\t', 5, {4, 2, 3, 0}, 2},
        {"\"name\",\"options\",\"bac\",\"avg\"", ',', 4, {0, 1, 2, 3}, 1},
        {"\"the\nname\",name,options,bac,avg\n", ',', 5, {1, 2, 3, 4}, 3},
    };
    for (const auto& c : cases) {
        const SourceT source(c.text);
        ASSERT_TRUE((source.header).ok()) << c.text;
        EXPECT_EQ(source.csv.stream.delim, c.delim) << c.text;
        EXPECT_EQ(source.csv.sheet.cols.cells, c.fields) << c.text;
        EXPECT_EQ(firstColumns(source.csv.sheet.cols), c.at) << c.text;
        // This is the line the first data row would begin on: 2 after a header of one line, 3 when
        // a quoted column name holds a line feed, and still 1 when the header has no line end.
        EXPECT_EQ(source.csv.stream.line, c.rowsLine) << c.text;
    }
}

TEST(CsvHeader, AHeaderWithoutTheColumnsOrWithOneTwiceIsRefused) {
    // A first row of data counts as a header that lacks all four columns, so a file without a
    // header is refused instead of losing its first candidate. Two names for the same column, such
    // as options and codes, are refused as well, since either could be meant.
    const struct {
        std::string text;
        std::vector<std::string> columns;
        std::string message;
    } cases[] = {
        {"",
         {},
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n"},
        {"Anna,ab,7,8\n",
         {},
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n"},
        {"name,options,score,avg\n",
         {},
         "in.csv: no header naming the columns name, options, bac and avg (missing bac)\n"},
        {"name;bac\n",
         {},
         "in.csv: no header naming the columns name, options, bac and avg (missing options and avg)\n"},
        {"name,options,codes,bac,avg\n",
         {},
         "in.csv: the header names the options column twice (options and codes)\n"},
        {"name,avg,bac,opt,Average\n",
         {},
         "in.csv: the header names the avg column twice (avg and average)\n"},
        {"Surname,options,Bac score,avg\n",
         {"name=Surname", "name=Given name", "bac=Bac score"},
         "in.csv: no header naming the columns name, options, bac and avg (missing \"Given name\")\n"},
        {"Name,options,bac,avg,Bac\n",
         {"bac=Bac"},
         "in.csv: the header names the bac column twice (bac and bac)\n"},
        // A row longer than any header: no header at all.
        {std::string(CSV_ROW_LIMIT + 1, ',') + "name,options,bac,avg\n",
         {},
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n"},
    };
    for (const auto& c : cases) {
        ColumnNamesT names;
        for (const std::string& column : c.columns) {
            // Each call adds to the same `names`, which is how two name= entries come to ask for
            // two columns.
            ASSERT_TRUE(parseColumn(column.c_str(), names)) << column;
        }
        const SourceT source(c.text, "", names);
        EXPECT_EQ(source.header.kind, StatusKindT::FAILED) << c.message;
        // Only the first 40 bytes are shown on failure, because one of the texts is longer than a
        // whole row may be.
        EXPECT_EQ(statusText(source.header), c.message) << c.text.substr(0, 40);
    }
    ColumnNamesT names;
    // In turn: a column that is not known, no equals sign, nothing after it, and nothing before
    // it.
    for (const char* bad : {"surname=X", "name", "name=", "=X"}) {
        EXPECT_FALSE(parseColumn(bad, names)) << bad;
    }
}

// The rows of `text` checked against `rules`, with what the report says.
struct CheckedT {
    BatchT batch;
    std::string report;
    CsvTallyT tally;
    // Stays empty unless rows that are no UTF-8 were counted.
    std::string noUtf8;
};
// Runs header and rows through the same steps for each test and keeps the results past the end of
// the source, which lives only inside this function. With the default rules no places table is set
// up for the option codes.
CheckedT checked(const std::string& text, const std::string& encoding = "", const LineRulesT& rules = {},
                 const ColumnNamesT& names = {}) {
    CheckedT c;
    SourceT source(text, encoding, names);
    EXPECT_TRUE((source.header).ok()) << text;
    // The reporter writes to the stream that `captured` provides, so the warnings and rejections
    // come back as one string in the order they were told.
    c.report = captured([&](std::FILE* out) {
        ReporterT rep(out, "stderr");
        EXPECT_TRUE((checkCsvRows(source.csv, rules, c.batch, rep)).ok());
    });
    c.tally = source.csv.tally;
    if (c.tally.noUtf8 > 0) {
        // Asked for while the source still exists, as the message is made from what it has
        // gathered.
        c.noUtf8 = noUtf8Message(source.csv);
    }
    return c;
}

struct RowRecord {
    const char* name;
    const char* opt;
    double bac;
    double avg;
};

// An ASSERT in here leaves only this function, not the test that called it.
void expectRecords(const std::vector<CandT>& recs, const std::vector<RowRecord>& expected,
                   const std::string& text) {
    ASSERT_EQ(recs.size(), expected.size()) << text;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const CandT want = makeCand(expected[i].name, expected[i].opt, expected[i].bac, expected[i].avg);
        // All bytes of the record are compared, so unused bytes after a short name or option have
        // to match those makeCand leaves, and the scores have to match to the last bit.
        EXPECT_EQ(std::memcmp(&recs[i], &want, sizeof want), 0) << text << " record " << i;
    }
}

TEST(CsvCandidates, SpreadsheetExportsGiveTheRecordsTheyHold) {
    // In the first case the semicolon is the delimiter, which leaves the comma free as the decimal
    // sign: 7,5 reads as 7.5.
    const struct {
        std::string text;
        std::string encoding;
        std::vector<std::string> columns;
        std::vector<RowRecord> recs;
    } cases[] = {
        // A decimal-comma locale's export, with a byte order mark.
        {"\xEF\xBB\xBFname;options;bac;avg\r\n\"Nov\xC3\xA1k, Jan\";ab at;7,5;8,25\r\n",
         "",
         {},
         {{"Nov\xC3\xA1k, Jan", "ab at", 7.5, 8.25}}},
        // Tabs, the columns in another order, and a column of its own.
        {"avg\tremark\tbac\tname\toptions\n9.54\tlate, but fine\t5.22\tTomas Vrielek\tab at eb et\n",
         "",
         {},
         {{"Tomas Vrielek", "ab at eb et", 5.22, 9.54}}},
        // What admission-show --csv writes, prefix and quotes undone.
        {"rank,name,options,bac,avg,final\r\n1,\"'=SUM(1+1)\",ab,1e-05,7,5.6\r\n"
         "2,\"@home, \"\"Al\"\"\",cd,9,8,8.2\r\n",
         "",
         {},
         {{"=SUM(1+1)", "ab", 1e-05, 7}, {"@home, \"Al\"", "cd", 9, 8}}},
        // A legacy export.
        {"name,options,bac,avg\r\nJ\xE9r\xF4me,ab,6,7\r\n",
         "windows-1252",
         {},
         {{"J\xC3\xA9r\xC3\xB4me", "ab", 6, 7}}},
        // Columns as an office names them, a name in two of them.
        {"Surname,Given name,Programme,Bac score,Average\nNov\xC3\xA1k,Jan,ab,7,8\nCher,,cd,6,5\n",
         "",
         {"name=Surname", "name=Given name", "options=Programme", "bac=Bac score"},
         {{"Nov\xC3\xA1k, Jan", "ab", 7, 8}, {"Cher", "cd", 6, 5}}},
    };
    for (const auto& c : cases) {
        ColumnNamesT names;
        // Put between the parts of a name that is spread over two columns: Novák and Jan give
        // "Novák, Jan". Cher has no second part and comes out without a trailing comma.
        names.join = ", ";
        for (const std::string& column : c.columns) {
            ASSERT_TRUE(parseColumn(column.c_str(), names)) << column;
        }
        const CheckedT got = checked(c.text, c.encoding, {}, names);
        // An empty report means there was no warning either, not just no rejection.
        EXPECT_EQ(got.report, "") << c.text;
        EXPECT_EQ(got.batch.rejected, 0) << c.text;
        expectRecords(got.batch.recs, c.recs, c.text);
    }
}

TEST(CsvCandidates, RowsAreRejectedAsTheirLinesWouldBe) {
    // One byte more than a name may have.
    const std::string n61(61, 'n');
    // Each report gives the line, the reason and the row as it was written. The first case is what
    // a decimal comma does in a comma-separated file: 7,5 falls into two fields, making 5 where
    // the header has 4. The NUL case passes its length of 12, as the literal would otherwise end
    // at the NUL, and the report shows that byte as ^@.
    const struct {
        std::string row;
        std::string report;
    } cases[] = {
        {"Anna,ab,7,5,8.2", "in.csv:2: 5 fields where the header has 4: Anna,ab,7,5,8.2\n"},
        {"Anna,ab,7", "in.csv:2: 3 fields where the header has 4: Anna,ab,7\n"},
        {",ab,7,8", "in.csv:2: no name: ,ab,7,8\n"},
        {n61 + ",ab,7,8", "in.csv:2: name longer than 60 bytes: " + n61 + ",ab,7,8\n"},
        {"\"An\nna\",ab,7,8", "in.csv:2: a line break in the name: \"An\nna\",ab,7,8\n"},
        {"Anna,,7,8", "in.csv:2: no options: Anna,,7,8\n"},
        {"Anna,ab cd ef gh ij kl mno,7,8",
         "in.csv:2: options longer than 20 bytes: Anna,ab cd ef gh ij kl mno,7,8\n"},
        {"Anna,\"ab\rcd\",7,8", "in.csv:2: a line break in the options: Anna,\"ab\rcd\",7,8\n"},
        {"Anna,ab,,8", "in.csv:2: bac score missing: Anna,ab,,8\n"},
        {"Anna,ab,nan,8", "in.csv:2: bac score is no number: Anna,ab,nan,8\n"},
        {"Anna,ab,7,inf", "in.csv:2: average score is no number: Anna,ab,7,inf\n"},
        {"Anna,ab,7, ", "in.csv:2: average score missing: Anna,ab,7, \n"},
        {"Anna,ab,0x7,8", "in.csv:2: bac score is no number: Anna,ab,0x7,8\n"},
        {"Anna,\"ab,7,8\nBo,cd,1,2", "in.csv:2: a quote that is never closed: Anna,\"ab,7,8\n"},
        {std::string("An\0na,ab,7,8", 12), "in.csv:2: the row holds a NUL byte: An^@na,ab,7,8\n"},
    };
    for (const auto& c : cases) {
        const std::string text = "name,options,bac,avg\n" + c.row + "\nLast,ab,5,6\n";
        const CheckedT got = checked(text);
        EXPECT_EQ(got.report, c.report) << c.row;
        EXPECT_EQ(got.batch.rejected, 1) << c.row;
        // The row after is read, unless a quote took it.
        const bool quoteTookTheRest = c.row.find("ab,7,8\nBo") != std::string::npos;
        // The quote left open runs to the end of the text, so it takes Bo and Last into the same
        // single row: one rejection and no record. The report still shows only the first line of
        // that row.
        EXPECT_EQ(got.batch.recs.size(), quoteTookTheRest ? 0u : 1u) << c.row;
    }
}

TEST(CsvCandidates, ABytesTheCodePageLacksRejectsItsRowOnly) {
    // windows-1252 assigns no character to 0x81, so it is shown as U+FFFD and the row is rejected,
    // while 0xE9 in the next row becomes the two bytes of é.
    const CheckedT got = checked("name,options,bac,avg\r\nA\x81,ab,6,7\r\nB\xE9,ab,6,8\r\n", "windows-1252");
    EXPECT_EQ(got.report, "in.csv:2: the byte 0x81 is no character of windows-1252: A\xEF\xBF\xBD,ab,6,7\n");
    EXPECT_EQ(got.batch.rejected, 1);
    expectRecords(got.batch.recs, {{"B\xC3\xA9", "ab", 6, 8}}, "B");
}

// Without a code page, rows that are no UTF-8 are counted, not told one by
// one: the source is refused whole, with advice that fits it.
TEST(CsvCandidates, RowsThatAreNoUtf8AreToldOnceForTheSource) {
    const CheckedT legacy =
        checked("name,options,bac,avg\nAnna,ab,7,8\nJ\xE9r\xF4me,ab,6,7\nZo\xEB,cd,5,6\n");
    // The report is empty although two rows were rejected: such rows go into the tally, and the
    // one message below is made from it.
    EXPECT_EQ(legacy.report, "");
    EXPECT_EQ(legacy.tally.noUtf8, 2);
    EXPECT_EQ(legacy.batch.rejected, 2);
    EXPECT_EQ(
        legacy.noUtf8,
        "in.csv:3: no UTF-8 text here and in 1 more rows: nothing added; save the file as CSV UTF-8, or "
        "give the code page it was saved in (--encoding windows-1252)\n");

    const CheckedT mixed = checked("name,options,bac,avg\nNov\xC3\xA1k,ab,7,8\nJ\xE9r\xF4me,ab,6,7\n");
    EXPECT_EQ(mixed.tally.noUtf8, 1);
    EXPECT_EQ(mixed.noUtf8,
              "in.csv:3: bytes that are no UTF-8 here of a file that is UTF-8 elsewhere (line 3): nothing "
              "added; correct those lines\n");
    EXPECT_EQ(mixed.noUtf8.find("--encoding"), std::string::npos);
}

TEST(CsvCandidates, ARowThatWasUtf8BeforeItsConversionIsWarnedAbout) {
    const CheckedT got =
        checked("name,options,bac,avg\nJ\xE9r\xF4me,ab,6,7\nNov\xC3\xA1k,ab,7,8\n", "windows-1252");
    EXPECT_EQ(
        got.report,
        "in.csv:3: warning: this row is UTF-8 already, and converted from the code page its letters are "
        "garbled: Nov\xC3\x83\xC2\xA1k,ab,7,8\n");
    EXPECT_EQ(got.batch.warnings, 1);
    // The row is only warned about, so its garbled record is kept with the other.
    EXPECT_EQ(got.batch.recs.size(), 2u);
}

TEST(CsvCandidates, WarningsAreThoseOfALineAndRowsAreNumberedByTheirFirstLine) {
    LineRulesT rules;
    const PlacesT places = placesFrom("1\nab,Informatics,2\n");
    checkCodesIn(rules, places);
    rules.placesName = "Places.txt";
    const std::string text =
        "name,options,bac,avg\n\"Two\nlines\",ab,1,\"2\"\n\n Ann ,ab xy,11,5\nann,ab,5,6\nIoana "
        "??giewnik,ab,5,6\n";
    const CheckedT got = checked(text, "", rules);
    EXPECT_EQ(got.report,
              "in.csv:2: a line break in the name: \"Two\nlines\",ab,1,\"2\"\n"
              "in.csv:5: warning: blanks at an end of the name:  Ann ,ab xy,11,5\n"
              "in.csv:5: warning: the option xy names no place in Places.txt:  Ann ,ab xy,11,5\n"
              "in.csv:5: warning: the bac score 11 is outside 0 to 10:  Ann ,ab xy,11,5\n"
              "in.csv:6: warning: the same name as in.csv:5: ann,ab,5,6\n"
              "in.csv:7: warning: ? where a letter would stand in the name: letters may have been lost in an "
              "export: Ioana ??giewnik,ab,5,6\n");
    EXPECT_EQ(got.batch.rejected, 1);
    EXPECT_EQ(got.batch.warnings, 5);
    // Warnings change nothing in the record: the blanks around Ann, the unknown option xy and the
    // score of 11 are stored as they came.
    expectRecords(got.batch.recs,
                  {{" Ann ", "ab xy", 11, 5}, {"ann", "ab", 5, 6}, {"Ioana ??giewnik", "ab", 5, 6}}, text);
}

// A name is fetched a row ahead from where it stands in the text: found
// again however the row around it is written, the column, quotes, a CR,
// blanks, the guard against formulas, rows between, a name of many words.
TEST(CsvCandidates, ARepeatedNameIsFoundWhereverItStands) {
    const struct {
        std::string text;
        std::vector<long> repeats;  // the lines that repeat line 2's name
    } cases[] = {
        {"name,options,bac,avg\r\nAnn Lee,ab,5,5\r\nANN LEE,ab,5,5\r\nAnn Le,ab,5,5\r\n", {3}},
        {"options,bac,avg,name\r\nab,5,5,Ann Lee\r\nab,5,5,ann lee\r\nab,5,5,Ann Lee\r\n", {3, 4}},
        {"options;name;bac;avg\nab;Ann;5;5\nab;\"ann\";5;5\nab;\"A\"\"nn\";5;5\nab; ANN ;5;5\n", {3, 5}},
        {"name,options,bac,avg\n'=Ann,ab,5,5\n=ann,ab,5,5\n'=ANN,ab,5,5\n", {3, 4}},
        {"name,options,bac,avg\nAnna-Maria Lee Longname,ab,5,5\n\nno,,5,5\n  \nANNA-MARIA LEE "
         "LONGNAME,ab,1,1\n",
         {6}},
        {"name,options,bac,avg\n@nn,ab,5,5\n`nn,ab,5,5\n@NN,ab,5,5\n[nn,ab,5,5\n{nn,ab,5,5\n", {4}},
        {"name,options,bac,avg\nAnn,ab,5,5\nann", {}},  // the last row rejected, its name never met
    };
    for (const auto& c : cases) {
        const CheckedT got = checked(c.text);
        std::vector<long> repeats;
        for (std::size_t at = 0;
             (at = got.report.find(": warning: the same name as in.csv:2: ", at)) != std::string::npos;
             ++at) {
            const std::size_t start = got.report.rfind('\n', at);
            // The first line of the report has no line feed before it, so it starts at 0.
            const std::size_t from =
                (start == std::string::npos ? 0 : start + 1) + std::string("in.csv:").size();
            repeats.push_back(std::stol(got.report.substr(from, at - from)));
        }
        EXPECT_EQ(repeats, c.repeats) << c.text << "\n" << got.report;
    }
}

TEST(LostLetters, AreAMarkBetweenLettersOrARunOfThemBesideOne) {
    const struct {
        const char* name;
        bool warned;
    } cases[] = {
        {"Ioana ??giewnik", true},
        {"Ren?e Dupont", true},
        {"Jan Nov?k", true},
        {"Zo\xEF\xBF\xBD Lee", true},
        {"M\xC3\xBC?ller", true},
        {"Who? Me", false},
        {"Anna ?", false},
        {"?", false},
        {"A (?) B", false},
        {"Jan Nov\xC3\xA1k", false},
        {"???", false},
        {"x??", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!lostLettersWarning(c.name).empty(), c.warned) << c.name;
    }
    // The message names the mark that was found, so U+FFFD is not reported as a question mark.
    EXPECT_EQ(lostLettersWarning("Zo\xEF\xBF\xBD"),
              "U+FFFD where a letter would stand in the name: letters may have been lost in an export");
}

}  // namespace
