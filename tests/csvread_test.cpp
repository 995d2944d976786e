// Candidates from CSV: rows, header, numbers, code pages and the checks of
// each row, in process.
#include "csvread.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using Fields = std::vector<std::string>;

struct RowsCase {
    std::string text;
    char delim;
    std::vector<Fields> rows;
    std::vector<long> lines;  // where each row begins
    long openQuoteLine;       // of the last row
};

std::vector<CsvRowT> allRows(const std::string& text, char delim) {
    std::vector<CsvRowT> rows;
    CsvCursorT cursor;
    CsvRowT row;
    while (readCsvRow(text, delim, cursor, row)) {
        rows.push_back(row);
    }
    return rows;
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
    };
    for (const RowsCase& c : cases) {
        const std::vector<CsvRowT> rows = allRows(c.text, c.delim);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].fields, c.rows[i]) << c.text << " row " << i;
            EXPECT_EQ(rows[i].line, c.lines[i]) << c.text << " row " << i;
        }
        EXPECT_EQ(rows.back().openQuoteLine, c.openQuoteLine) << c.text;
    }
    EXPECT_TRUE(allRows("", ',').empty());
}

TEST(CsvRows, ARowsBytesAreItsTextWithoutTheLineEnd) {
    const std::string text = "a,\"b\nc\"\r\nd\n";
    const std::vector<CsvRowT> rows = allRows(text, ',');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text.substr(rows[0].begin, rows[0].end - rows[0].begin), "a,\"b\nc\"");
    EXPECT_EQ(text.substr(rows[1].begin, rows[1].end - rows[1].begin), "d");
}

TEST(CsvText, Utf8IsShortestFormsOfCharactersOnly) {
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
        {"1.234,5", true, false, 0},     {"", false, false, 0},         {"  ", false, false, 0},
        {"0x10", false, false, 0},       {"nan", false, false, 0},      {"inf", false, false, 0},
        {"-infinity", false, false, 0},  {"1e999", false, false, 0},    {"1e", false, false, 0},
        {"e5", false, false, 0},         {".", false, false, 0},        {"+", false, false, 0},
        {"7 8", false, false, 0},        {"7x", false, false, 0},       {"'7", false, false, 0},
    };
    for (const auto& c : cases) {
        double score = -1;
        EXPECT_EQ(parseCsvScore(c.field, c.decimalComma, score), c.ok) << '"' << c.field << '"';
        if (c.ok) {
            EXPECT_EQ(score, c.value) << c.field;
        }
    }
    double tiny = -1;
    EXPECT_TRUE(parseCsvScore("4.9406564584124654e-324", false, tiny));
    EXPECT_EQ(tiny, std::numeric_limits<double>::denorm_min());
}

TEST(CsvText, OneQuotePrefixBeforeAFormulaCharacterIsUndone) {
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

struct HeaderCase {
    std::string text;
    char delim;
    std::size_t fields;
    std::array<std::size_t, CSV_COLUMNS> at;
    long rowsLine;
};

TEST(CsvHeader, ColumnsAreFoundByNameAndGiveTheDelimiter) {
    const HeaderCase cases[] = {
        {"name,options,bac,avg\r\n", ',', 4, {0, 1, 2, 3}, 2},
        {"rank,name,options,bac,avg,final\r\n", ',', 6, {1, 2, 3, 4}, 2},
        {"\xEF\xBB\xBFrank,name,options,bac,avg,final\r\n", ',', 6, {1, 2, 3, 4}, 2},
        {"Name;Opt;BAC;Average\n", ';', 4, {0, 1, 2, 3}, 2},
        {"avg\tnote\t Codes \tbac\tNAME\n", '\t', 5, {4, 2, 3, 0}, 2},
        {"\"name\",\"options\",\"bac\",\"avg\"", ',', 4, {0, 1, 2, 3}, 1},
        {"\"the\nname\",name,options,bac,avg\n", ',', 5, {1, 2, 3, 4}, 3},
    };
    for (const HeaderCase& c : cases) {
        CsvTextT csv;
        csv.name = "in.csv";
        csv.text = c.text;
        ASSERT_EQ(readCsvHeader(csv).kind, StatusKindT::OK) << c.text;
        EXPECT_EQ(csv.delim, c.delim) << c.text;
        EXPECT_EQ(csv.fieldCount, c.fields) << c.text;
        EXPECT_EQ(csv.at, c.at) << c.text;
        EXPECT_EQ(csv.rows.line, c.rowsLine) << c.text;
    }
}

TEST(CsvHeader, AHeaderWithoutTheColumnsOrWithOneTwiceIsRefused) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"",
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n"},
        {"Anna,ab,7,8\n",
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n"},
        {"name,options,score,avg\n",
         "in.csv: no header naming the columns name, options, bac and avg (missing bac)\n"},
        {"name;bac\n",
         "in.csv: no header naming the columns name, options, bac and avg (missing options and avg)\n"},
        {"name,options,codes,bac,avg\n",
         "in.csv: the header names the options column twice (options and codes)\n"},
        {"name,avg,bac,opt,Average\n", "in.csv: the header names the avg column twice (avg and average)\n"},
    };
    for (const auto& c : cases) {
        CsvTextT csv;
        csv.name = "in.csv";
        csv.text = c.text;
        const StatusT s = readCsvHeader(csv);
        EXPECT_EQ(s.kind, StatusKindT::FAILED) << c.text;
        EXPECT_EQ(statusText(s), c.message) << c.text;
    }
}

TEST(CsvText, ACodePageIsConvertedAndItsMissingBytesNoted) {
    CsvTextT csv;
    csv.name = "in.csv";
    // é, the euro sign, then 0x81, which Windows-1252 does not hold.
    csv.encoding = "windows-1252";
    ASSERT_EQ(decodeCsv("J\xE9r\xF4me \x80\n\x81x\n", csv).kind, StatusKindT::OK);
    EXPECT_EQ(csv.text, "J\xC3\xA9r\xC3\xB4me \xE2\x82\xAC\n\xEF\xBF\xBDx\n");
    ASSERT_EQ(csv.badBytes.size(), 1u);
    EXPECT_EQ(csv.badBytes[0].first, 13u);
    EXPECT_EQ(csv.badBytes[0].second, 0x81);

    csv.encoding = "";
    ASSERT_EQ(decodeCsv("N\xE1v\n", csv).kind, StatusKindT::OK);
    EXPECT_EQ(csv.text, "N\xE1v\n");  // as it is, to be found no UTF-8
    EXPECT_TRUE(canDecode("windows-1252"));
    EXPECT_FALSE(canDecode("no-such-code-page"));
}

// The rows of `text` checked against `rules`, with what the report says.
struct CheckedT {
    BatchT batch;
    std::string report;
};
CheckedT checked(const std::string& text, const std::string& encoding = "", const LineRulesT& rules = {}) {
    CheckedT c;
    CsvTextT csv;
    csv.name = "in.csv";
    csv.encoding = encoding;
    EXPECT_EQ(decodeCsv(text, csv).kind, StatusKindT::OK);
    EXPECT_EQ(readCsvHeader(csv).kind, StatusKindT::OK) << text;
    c.report = captured([&](std::FILE* out) {
        ReporterT rep(out, "stderr");
        checkCsvRows(csv, rules, c.batch, rep);
    });
    return c;
}

struct RowRecord {
    const char* name;
    const char* opt;
    double bac;
    double avg;
};

void expectRecords(const std::vector<CandT>& recs, const std::vector<RowRecord>& expected,
                   const std::string& text) {
    ASSERT_EQ(recs.size(), expected.size()) << text;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const CandT want = makeCand(expected[i].name, expected[i].opt, expected[i].bac, expected[i].avg);
        EXPECT_EQ(std::memcmp(&recs[i], &want, sizeof want), 0) << text << " record " << i;
    }
}

TEST(CsvCandidates, SpreadsheetExportsGiveTheRecordsTheyHold) {
    const struct {
        std::string text;
        std::string encoding;
        std::vector<RowRecord> recs;
    } cases[] = {
        // A decimal-comma locale's export, with a byte order mark.
        {"\xEF\xBB\xBFname;options;bac;avg\r\n\"Nov\xC3\xA1k, Jan\";ab at;7,5;8,25\r\n",
         "",
         {{"Nov\xC3\xA1k, Jan", "ab at", 7.5, 8.25}}},
        // Tabs, the columns in another order, and a column of its own.
        {"avg\tremark\tbac\tname\toptions\n9.54\tlate, but fine\t5.22\tTomas Vrielek\tab at eb et\n",
         "",
         {{"Tomas Vrielek", "ab at eb et", 5.22, 9.54}}},
        // What admission-show --csv writes, prefix and quotes undone.
        {"rank,name,options,bac,avg,final\r\n1,\"'=SUM(1+1)\",ab,1e-05,7,5.6\r\n"
         "2,\"@home, \"\"Al\"\"\",cd,9,8,8.2\r\n",
         "",
         {{"=SUM(1+1)", "ab", 1e-05, 7}, {"@home, \"Al\"", "cd", 9, 8}}},
        // A legacy export.
        {"name,options,bac,avg\r\nJ\xE9r\xF4me,ab,6,7\r\n",
         "windows-1252",
         {{"J\xC3\xA9r\xC3\xB4me", "ab", 6, 7}}},
    };
    for (const auto& c : cases) {
        const CheckedT got = checked(c.text, c.encoding);
        EXPECT_EQ(got.report, "") << c.text;
        EXPECT_EQ(got.batch.rejected, 0) << c.text;
        expectRecords(got.batch.recs, c.recs, c.text);
    }
}

TEST(CsvCandidates, RowsAreRejectedAsTheirLinesWouldBe) {
    const std::string n61(61, 'n');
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
        {"Nov\xE1k,ab,7,8",
         "in.csv:2: no UTF-8 text: save the file as CSV UTF-8, or give --encoding NAME: Nov\xE1k,ab,7,8\n"},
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
        EXPECT_EQ(got.batch.recs.size(), quoteTookTheRest ? 0u : 1u) << c.row;
    }
}

TEST(CsvCandidates, ABytesTheCodePageLacksRejectsItsRowOnly) {
    const CheckedT got = checked("name,options,bac,avg\r\nA\x81,ab,6,7\r\nB\xE9,ab,6,8\r\n", "windows-1252");
    EXPECT_EQ(got.report, "in.csv:2: the byte 0x81 is no character of windows-1252: A\xEF\xBF\xBD,ab,6,7\n");
    EXPECT_EQ(got.batch.rejected, 1);
    expectRecords(got.batch.recs, {{"B\xC3\xA9", "ab", 6, 8}}, "B");
}

TEST(CsvCandidates, WarningsAreThoseOfALineAndRowsAreNumberedByTheirFirstLine) {
    LineRulesT rules;
    const PlacesT places = placesFrom("1\nab,Informatics,2\n");
    rules.places = &places;
    rules.placesName = "Places.txt";
    const std::string text =
        "name,options,bac,avg\n\"Two\nlines\",ab,1,\"2\"\n\n Ann ,ab xy,11,5\nann,ab,5,6\n";
    const CheckedT got = checked(text, "", rules);
    EXPECT_EQ(got.report,
              "in.csv:2: a line break in the name: \"Two\nlines\",ab,1,\"2\"\n"
              "in.csv:5: warning: blanks at an end of the name:  Ann ,ab xy,11,5\n"
              "in.csv:5: warning: the option xy names no place in Places.txt:  Ann ,ab xy,11,5\n"
              "in.csv:5: warning: the bac score 11 is outside 0 to 10:  Ann ,ab xy,11,5\n"
              "in.csv:6: warning: the same name as in.csv:5: ann,ab,5,6\n");
    EXPECT_EQ(got.batch.rejected, 1);
    EXPECT_EQ(got.batch.warnings, 4);
    expectRecords(got.batch.recs, {{" Ann ", "ab xy", 11, 5}, {"ann", "ab", 5, 6}}, text);
}

}  // namespace
