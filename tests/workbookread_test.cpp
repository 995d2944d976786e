// admission-add --xlsx: workbooks made by openpyxl, by hand and by the
// suite itself read into the records they hold, their rows checked as CSV
// rows are, and what is no workbook refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

const char* const PYTHON = "/usr/bin/python3";

RunResult add(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_ADD_BIN;
    return runAdmission(dir, args, o);
}

// Has the script write a workbook of the given kind into dir. The result is returned as well as
// checked, so that callers can stop: their next step needs the file.
bool pythonMakes(const TempDir& dir, const std::string& kind, const std::string& out) {
    RunOptions o;
    o.program = PYTHON;
    const RunResult r = runAdmission(dir, {TESTS_DIR "/workbooks.py", kind, out}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0;
}

// Looks for the interpreter first, so that nothing is run where there is none.
bool openpyxlThere() {
    TempDir dir;
    RunOptions o;
    o.program = PYTHON;
    return access(PYTHON, X_OK) == 0 && runAdmission(dir, {"-c", "import openpyxl"}, o).status == 0;
}

// Scores as people type them, up to 15 significant digits.
double typed(std::mt19937_64& bits) {
    // Scales a whole number by a power of two from -30 to 9, then keeps 1 to 15 digits: 12345
    // scaled by -10 is 12.0556640625, and with 3 digits it becomes 12.1. Going through text gives
    // the double that a typed score would give. Fifteen digits with point and exponent fit into
    // the 32 bytes.
    char text[32];
    const double d = std::ldexp(static_cast<double>(bits() % 1000000007), static_cast<int>(bits() % 40) - 30);
    std::snprintf(text, sizeof text, "%.*g", 1 + static_cast<int>(bits() % 15), d);
    return std::strtod(text, nullptr);
}

// Goes the full circle: records to a workbook with admission-show, back to records with
// admission-add, then both files compared byte for byte. There is no Places.txt here, so options
// such as "=x" are not checked against codes.
TEST(AddWorkbook, TheSuitesOwnWorkbookGivesItsRecordsBackBitForBit) {
    // Texts that a spreadsheet or a guard against formulas could alter: formula signs, a leading
    // apostrophe, blanks, a tab, quotes, and digits whose zeros must stay.
    const char* const names[] = {"Nov\xC3\xA1k, Jan",
                                 "say \"hi\"",
                                 "=SUM(1+1)",
                                 "'=quoted",
                                 "@home",
                                 " blanks ",
                                 "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99",
                                 "007",
                                 "-Minus",
                                 "\tTab first"};
    const char* const options[] = {"ab", "ab cd ef", "=x", "a,b", "'+x"};
    // A fixed seed gives the same scores on each run, so a failure can be repeated.
    std::mt19937_64 bits(20261225);
    std::vector<CandT> recs;
    for (std::size_t i = 0; i < 60; ++i) {
        // The number at the end keeps names apart when the ten texts come round again; equal names
        // would bring warnings.
        const std::string name = std::string(names[i % std::size(names)]) + std::to_string(i);
        recs.push_back(makeCand(name.c_str(), options[i % std::size(options)], typed(bits), typed(bits)));
    }
    recs.push_back(makeCand("Everyday", "ab", 7.36, 7.5));
    // The ends of the range: a score usually written with an exponent, and a whole number that
    // uses all 15 digits.
    recs.push_back(makeCand("Tiny", "ab", 1e-05, 123456789012345.0));
    TempDir dir;
    writeFile(dir.at("F"), recordBytes(recs));
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    o.stdoutPath = dir.at("f.xlsx");
    o.env = {"TMPDIR=" + dir.root};
    ASSERT_EQ(runAdmission(dir, {"--xlsx", "F"}, o).status, 0);
    const RunResult added = add(dir, {"--xlsx", "--new", "G", "f.xlsx"});
    EXPECT_EQ(added.status, 0) << added.err;
    // Compared inside EXPECT_TRUE, so a failure does not print the binary records.
    EXPECT_TRUE(readFile(dir.at("G")) == readFile(dir.at("F")));
}

TEST(AddWorkbook, OpenpyxlsWorkbookGivesItsRowsTheirChecks) {
    SKIP_UNLESS(openpyxlThere(), "python3 with openpyxl");
    TempDir dir;
    ASSERT_TRUE(pythonMakes(dir, "openpyxl", "book.xlsx"));
    // Two columns are given for the name and joined with ", ", so a surname and a given name
    // become one name such as "Far, Down". No column is given for avg, so the sheet's own header
    // has to name it.
    const std::vector<std::string> columns = {"--column", "name=Surname", "--column", "name=Given name",
                                              "--join",   ", ",           "--column", "options=Programme",
                                              "--column", "bac=Bac score"};
    std::vector<std::string> args = {"--xlsx", "--new", "--sheet", "Applicants"};
    args.insert(args.end(), columns.begin(), columns.end());
    args.insert(args.end(), {"cands", "book.xlsx"});
    const RunResult r = add(dir, args);
    // Status 3 goes with rows rejected while others were added. Each message carries the row's
    // number in the sheet and its content as a CSV line.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "Places.txt: No such file or directory (option codes are not checked)\n"
              "book.xlsx:5: the bac cell is a formula without a stored value: Formula,F,,in,=E2*1,6\n"
              "book.xlsx:6: the bac cell holds the error #N/A: Error,E,,in,#N/A,6\n"
              "3 added, 2 rejected, 0 warnings\n");
    // The accepted rows only, in the order of the sheet.
    const std::vector<CandT> want = {makeCand("Nov\xC3\xA1k, Jan", "in ma", 7.36, 7.5),
                                     makeCand("Cher", "ma", 7.25, 8), makeCand("Far, Down", "in", 5, 5)};
    EXPECT_TRUE(readFile(dir.at("cands")) == recordBytes(want));

    // The first sheet holds no such columns; a sheet not there is named.
    const RunResult first = add(dir, {"--xlsx", "--new", "other", "book.xlsx"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(
        first.err,
        "book.xlsx: no header naming the columns name, options, bac and avg (missing name, options, bac "
        "and avg)\n");
    const RunResult none = add(dir, {"--xlsx", "--new", "--sheet", "Nope", "other", "book.xlsx"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "book.xlsx: no sheet named \"Nope\" (the sheets are \"Notes\" and \"Applicants\")\n");
    // Neither failed run may leave behind the file that --new was to make.
    EXPECT_FALSE(fileExists(dir.at("other")));
}

// Workbooks written by hand to the letter of their formats: strings inline
// and rich, cells and rows that skip numbers, repeated rows and cells, a
// million empty rows, paragraphs, spans, spaces and a note.
TEST(AddWorkbook, WhatTheFormatsAllowIsRead) {
    // Needs Python but not openpyxl, so this still runs where the test above is skipped.
    SKIP_UNLESS(access(PYTHON, X_OK) == 0, "python3");
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,9\n");
    ASSERT_TRUE(pythonMakes(dir, "parts", "parts.xlsx"));
    ASSERT_TRUE(pythonMakes(dir, "ods", "sheet.ods"));
    const RunResult xlsx = add(dir, {"--xlsx", "--new", "X", "parts.xlsx"});
    EXPECT_EQ(xlsx.status, 3);
    EXPECT_EQ(
        xlsx.err,
        "parts.xlsx:9: bac score is no number: True,,ab,TRUE,5\n"
        "parts.xlsx:10: the name cell holds the error #REF! (a shared string that is not there): #REF! (a "
        "shared string that is not there),,ab,5,5\n"
        "2 added, 2 rejected, 0 warnings\n");
    EXPECT_TRUE(readFile(dir.at("X")) ==
                recordBytes({makeCand("Nov\xC3\xA1k, Jan", "ab", 7.36, 7.5),
                             makeCand("\xE6\x9C\xA8\xE6\x9D\x91", "ab", 6.5, 8.36)}));

    // The sheet is named because the rows wanted are not on the first one. Row numbers in the
    // messages count the empty rows too, hence 1000006 for a row after the million.
    const RunResult ods = add(dir, {"--xlsx", "--new", "--sheet", "Second", "Y", "sheet.ods"});
    EXPECT_EQ(ods.status, 3);
    EXPECT_EQ(ods.err,
              "sheet.ods:4: warning: the same name as sheet.ods:3: Twin,ab,,,6,6\n"
              "sheet.ods:5: warning: the same name as sheet.ods:3: Twin,ab,,,6,6\n"
              "sheet.ods:1000006: the bac cell is a formula without a stored value: NoValue,ab,,,=[.E2]*2,5\n"
              "sheet.ods:1000007: the bac cell holds the error #N/A: Error,ab,,,#N/A,5\n"
              "sheet.ods:1000008: a line break in the name: \"Two\nLines\",ab,,,\"7,25\",5\n"
              "4 added, 3 rejected, 2 warnings\n");
    // One row repeated three times gives three equal records: the same name brings a warning for
    // the second and third but rejects neither.
    const CandT twin = makeCand("Twin", "ab", 6, 6);
    EXPECT_TRUE(readFile(dir.at("Y")) ==
                recordBytes({makeCand("Nov\xC3\xA1k,  Jan", "ab", 7.36, 7.5), twin, twin, twin}));
}

TEST(AddWorkbook, CountsThatAskForBillionsCostWhatASheetHolds) {
    SKIP_UNLESS(access(PYTHON, X_OK) == 0, "python3");
    SKIP_UNLESS(access("/usr/bin/time", X_OK) == 0, "GNU time");
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,9\n");
    ASSERT_TRUE(pythonMakes(dir, "bombs", "b.ods"));
    RunOptions o;
    o.program = "/usr/bin/time";
    // GNU time adds its "peak" line, the largest resident size in KiB, to standard error after the
    // program's messages, and ends with the program's own status.
    const RunResult r =
        runAdmission(dir, {"-f", "peak %M", ADMISSION_ADD_BIN, "--xlsx", "--new", "X", "b.ods"}, o);
    EXPECT_EQ(r.status, 3);
    // The rejected name may be very long, so a failure prints only the first 200 bytes.
    EXPECT_TRUE(r.err.starts_with("b.ods:2: name longer than 60 bytes: A   ")) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("\n1 added, 1 rejected, 0 warnings\n"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_TRUE(readFile(dir.at("X")) == recordBytes({makeCand("Ann", "ab", 5, 6)}));
    // Searches from the end, since time writes last; the 5 steps over "peak " to the number.
    const long peakKiB = std::stol(r.err.substr(r.err.rfind("peak ") + 5));
    // 64 << 10 is 65536 KiB, that is 64 MiB, however large the repeat counts in the file are.
    EXPECT_LE(peakKiB, 64L << 10) << peakKiB << " KiB";
}

TEST(AddWorkbook, WhatIsNoWorkbookIsRefusedBeforeAnythingIsAdded) {
    TempDir dir;
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 7, 8)}));
    const std::string before = readFile(dir.at("cands"));
    writeFile(dir.at("rows.csv"), "name,options,bac,avg\nBo,ab,5,6\n");
    // Opening a fifo to read normally waits for a writer, and here there is none: the refusal must
    // come without such a wait.
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    // Status 1 stands for input that cannot be read as a workbook, status 2 for options that do
    // not go together. The first case names no file and so means standard input, as "-" does.
    const CommandCase cases[] = {
        {{"--xlsx", "cands"}, 1, "stdin: a workbook is read from a file: give its name\n"},
        {{"--xlsx", "cands", "-"}, 1, "stdin: a workbook is read from a file: give its name\n"},
        {{"--xlsx", "cands", "fifo"}, 1, "fifo: Not a regular file\n"},
        {{"--xlsx", "cands", "rows.csv"}, 1, "rows.csv: no workbook (.xlsx or .ods): Not a zip archive\n"},
        {{"--xlsx", "--csv", "cands", "rows.csv"}, 2, ADMISSION_ADD_BIN ": --csv or --xlsx, not both\n"},
        {{"--sheet", "A", "cands", "rows.csv"}, 2, ADMISSION_ADD_BIN ": --sheet is for --xlsx\n"},
        {{"--encoding", "windows-1252", "--xlsx", "cands", "rows.csv"},
         2,
         ADMISSION_ADD_BIN ": --encoding is for --csv\n"},
        {{"--column", "name=X", "cands", "rows.csv"},
         2,
         ADMISSION_ADD_BIN ": --column is for --csv and --xlsx\n"},
    };
    for (const CommandCase& c : cases) {
        const RunResult r = add(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Checked after each case: a refused run must leave the existing records as they were,
        // byte for byte.
        EXPECT_EQ(readFile(dir.at("cands")), before) << c.err;
    }
}

}  // namespace
