/*
 * Checks the workbooks that admission-show writes for --xlsx, and the writer behind them, by
 * reading them back with other code. Tests that run the program hand its workbook to a Python
 * script, whose lines are taken into a BookT or compared as they stand; the expected cells come
 * from the same table shown as CSV. The fixture must have run admission over its candidates first,
 * as half of the table forms read the result of that run. The remaining tests build their own data
 * and break the run or the finished bytes: by signals, a closed pipe, a file-size limit, failing
 * writes and cuts. In each of the runs broken from outside, TMPDIR must be empty afterwards.
 */
#include "workbook.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common.hpp"
#include "support.hpp"
#include "workbookread.hpp"

namespace {

// What the test's reader says a workbook holds.
struct BookT {
    // Keyed by the first word of a line; a second line with the same word replaces the first.
    std::map<std::string, std::string> facts;  // sheets, sheet, freeze, filter
    std::map<std::string, double> widths;      // by column letter
    // Keyed by row and column, both from 1, so the header's first cell is {1, 1}. A cell is in
    // texts or in numbers, and in types either way.
    std::map<std::pair<int, int>, std::string> texts;
    std::map<std::pair<int, int>, double> numbers;
    std::map<std::pair<int, int>, std::string> types;
    std::vector<int> bold;  // per header cell, from column 1
};

// Takes two digits at a time, so "C5A0" gives the bytes C5 and A0. An odd last digit is dropped,
// and a pair that starts with no hex digit makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The access check comes first, so that without an interpreter nothing is started and the answer
// is simply false.
bool openpyxlThere() {
    TempDir dir;
    RunOptions o;
    o.program = "/usr/bin/python3";
    return access("/usr/bin/python3", X_OK) == 0 &&
           runAdmission(dir, {"-c", "import openpyxl"}, o).status == 0;
}

// What the test's reader prints of a workbook's cells, as it prints them.
std::string readCells(const TempDir& dir, const std::string& file) {
    // The output stays unparsed: the full-disk test needs only to know whether two workbooks print
    // the same.
    RunOptions o;
    o.program = "/usr/bin/python3";
    const RunResult r = runAdmission(dir, {TESTS_DIR "/xlsx_cells.py", file}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Parses the script's output line by line, the first word telling the kind of line. A script that
// failed is reported here but does not stop the test; the facts it did not print then make the
// callers' at() throw.
BookT readBook(const TempDir& dir, const std::string& file) {
    RunOptions o;
    o.program = "/usr/bin/python3";
    const RunResult r = runAdmission(dir, {TESTS_DIR "/xlsx_cells.py", file}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    BookT book;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "width") {
            std::string col;
            double width = 0;
            words >> col >> width;
            book.widths[col] = width;
        } else if (what == "bold") {
            int column = 0;
            int bold = 0;
            // The column number is only stepped over: the order of the lines gives each flag its
            // place.
            words >> column >> bold;
            book.bold.push_back(bold);
        } else if (what == "cell") {
            int row = 0;
            int column = 0;
            std::string kind;
            std::string value;
            std::string type;
            // Texts come as hex, so a blank or tab inside one cannot split it into two words here.
            words >> row >> column >> kind >> value >> type;
            if (kind == "s") {
                book.texts[{row, column}] = fromHex(value);
            } else {
                book.numbers[{row, column}] = std::strtod(value.c_str(), nullptr);
            }
            book.types[{row, column}] = type;
        } else {
            // Any other line is a fact. One without a second word is kept with an empty value, so
            // that its name is still found.
            std::string rest;
            words >> rest;
            book.facts[what] = rest;
        }
    }
    return book;
}

// A CSV text field as stored: the guard against formulas taken off.
std::string unguarded(const std::string& field) {
    // The apostrophe goes only if a guarded character follows: "'=SUM(1+1)" becomes "=SUM(1+1)"
    // and "''Quoted" becomes "'Quoted", while "'Quoted" stays as it is. The size check keeps
    // field[1] in range.
    const std::string guarded = "=+-@\t\r'";
    return field.size() > 1 && field[0] == '\'' && guarded.find(field[1]) != std::string::npos
               ? field.substr(1)
               : field;
}

// The one byte of the fixture that is no UTF-8, as a workbook shows it.
std::string asShown(std::string text) {
    // Each E9 byte becomes the three bytes of U+FFFD. This holds only while no fixture text has E9
    // as the lead byte of a real UTF-8 character. The replacement has no E9 in it, so the search
    // moves on.
    for (std::size_t at = text.find('\xE9'); at != std::string::npos; at = text.find('\xE9', at)) {
        text.replace(at, 1, "\xEF\xBF\xBD");
    }
    return text;
}

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx:
// "\xC5\xA0kola" has 6 bytes and 5 characters. Column widths are compared in characters, not
// bytes.
std::size_t chars(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1u : 0u;
    }
    return n;
}

// Counts from 0 and holds up to 25, which is Z; a wider table would need two letters.
std::string letter(std::size_t column) { return std::string(1, static_cast<char>('A' + column)); }

// The input is chosen to differ between the formats: texts that look like formulas, commas,
// quotes, a tab, an ampersand, letters of two bytes, a byte that is no UTF-8, and scores with long
// decimals.
struct WorkbookTest : testing::Test {
    TempDir dir;
    void SetUp() override {
        writeFile(dir.at("Places.txt"),
                  "3\nab,Informatics,2\ncd,=HYPERLINK(\"x\"),2\nef,\xC5\xA0kola & co,0\n");
        // A record whose final score is not a number, so that the tables meet such a value too.
        CandT noNumber = makeCand("No Number", "ab", 7, 7);
        noNumber.final = std::nan("");
        writeFile(dir.at("cands"),
                  recordBytes({makeCand("=SUM(1+1)", "ab", 9.54, 1.0 / 3 + 8),
                               makeCand("Nov\xC3\xA1k, Jan", "cd ab", 7.5, 8.25),
                               makeCand("Ann \"Nan\" Lee", "ab", 0.1 + 0.2, 9),
                               makeCand("Jos\xE9 Latin", "ef", 1e-05, 9), makeCand("'Quoted", "cd", 6, 6.125),
                               makeCand("Tab\there", "zz", 5, 5), noNumber}));
        // This run leaves cands.ok, which three of the table forms read. If it fails, the
        // assertion ends SetUp and the test body is not run.
        RunOptions o;
        o.input = "";
        ASSERT_EQ(runAdmission(dir, {"cands"}, o).status, 0);
    }
};

// Shows each table twice with the same arguments, once as CSV and once as a workbook, and takes
// the CSV as the truth for cells, widths, filter range and messages.
TEST_F(WorkbookTest, EveryTableFormReadsBackCellForCellAsItsCsv) {
    SKIP_UNLESS(openpyxlThere(), "python3 with openpyxl");
    struct Form {
        std::vector<std::string> args;
        const char* sheet;
    };
    const Form forms[] = {
        {{"cands"}, "candidates"},
        {{"--successful", "cands.ok"}, "successful"},
        {{"--summary", "cands.ok"}, "summary"},
        {{"--why", "cands"}, "why"},
        {{"--by-place", "cands.ok"}, "by-place"},
        {{"--waiting", "cands"}, "waiting"},
    };
    for (const Form& form : forms) {
        std::vector<std::string> args = form.args;
        // The format goes first, so that args[0] can be changed to --xlsx below with the rest
        // kept.
        args.insert(args.begin(), "--csv");
        RunOptions show;
        show.program = ADMISSION_SHOW_BIN;
        const RunResult csv = runAdmission(dir, args, show);
        ASSERT_EQ(csv.status, 0) << form.sheet << csv.err;
        args[0] = "--xlsx";
        // Set only after the CSV run, whose output has to arrive in csv.out and not in a file.
        show.stdoutPath = dir.at("book.xlsx");
        show.env = {"TMPDIR=" + dir.at("tmp")};
        // The directory must be there before the show starts. From the second form on it already
        // exists, and the call does nothing.
        std::filesystem::create_directories(dir.at("tmp"));
        const RunResult xlsx = runAdmission(dir, args, show);
        ASSERT_EQ(xlsx.status, 0) << form.sheet << xlsx.err;
        EXPECT_EQ(xlsx.err, csv.err);
        EXPECT_EQ(filesIn(dir.at("tmp")), std::vector<std::string>{}) << form.sheet;

        const BookT book = readBook(dir, "book.xlsx");
        const std::vector<std::vector<std::string>> rows = parseCsv(csv.out);
        // Must stop the test here, as rows[0] is read next.
        ASSERT_FALSE(rows.empty());
        const std::size_t columns = rows[0].size();
        EXPECT_EQ(book.facts.at("sheets"), "1");
        EXPECT_EQ(fromHex(book.facts.at("sheet")), form.sheet);
        // Panes frozen at A2 keep row 1, the header, in view.
        EXPECT_EQ(book.facts.at("freeze"), "A2") << form.sheet;
        // The filter spans the header and every row below it: 4 columns and 7 CSV lines, header
        // included, give A1:D7.
        EXPECT_EQ(book.facts.at("filter"), "A1:" + letter(columns - 1) + std::to_string(rows.size()))
            << form.sheet;
        EXPECT_EQ(book.bold, std::vector<int>(columns, 1)) << form.sheet;
        std::size_t filled = 0;
        // A spreadsheet shows a number in at most 11 characters, its digits
        // rounded to fit: a longer one gives no exact width.
        constexpr std::size_t SHOWN = 11;
        // The longest field of each column in characters, header included, leaving out the numbers
        // too long to be shown in full. Those only mark their column as rounded.
        std::vector<std::size_t> widest(columns, 0);
        std::vector<bool> rounded(columns, false);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), columns);
            for (std::size_t c = 0; c < columns; ++c) {
                const std::pair<int, int> at{static_cast<int>(r) + 1, static_cast<int>(c) + 1};
                const std::string field = asShown(unguarded(rows[r][c]));
                // A number field such as 0.30000000000000004 has 19 characters, more than 11, so
                // it sets no exact width. A text of that length still counts in full.
                if (book.numbers.contains(at) && chars(field) > SHOWN) {
                    rounded[c] = true;
                } else {
                    widest[c] = std::max(widest[c], chars(field));
                }
                const std::string where = std::string(form.sheet) + " " + letter(c) + std::to_string(r + 1);
                // An empty CSV field must have no cell at all in the workbook, not one with an
                // empty text.
                if (field.empty()) {
                    EXPECT_EQ(book.texts.count(at) + book.numbers.count(at), 0u) << where;
                    continue;
                }
                ++filled;
                if (book.numbers.contains(at)) {
                    char* end = nullptr;
                    const double want = std::strtod(field.c_str(), &end);
                    // strtod has to use up the whole field; if it stops earlier, the workbook
                    // holds a number where the CSV has text.
                    EXPECT_EQ(*end, '\0') << where << ": a number where the CSV has " << field;
                    // The bound is relative, for a last digit lost between decimal and binary:
                    // 8.25 may be off by 8.25e-15. For 0 it is 0, so zero must match exactly.
                    EXPECT_LE(std::fabs(book.numbers.at(at) - want), std::fabs(want) * 1e-15) << where;
                } else {
                    // Stops here when the cell is missing, since at() on the next line would
                    // throw.
                    ASSERT_EQ(book.texts.count(at), 1u) << where << " missing";
                    EXPECT_EQ(book.texts.at(at), field) << where;
                    EXPECT_EQ(book.types.at(at), "s") << where;
                }
            }
        }
        // The loop looks only at places the CSV has; equal totals show that the workbook has no
        // cells outside them.
        EXPECT_EQ(book.texts.size() + book.numbers.size(), filled) << form.sheet;
        for (std::size_t c = 0; c < columns; ++c) {
            // The cast drops any fraction of the stored width, leaving whole characters to
            // compare.
            const auto width = static_cast<std::size_t>(book.widths.at(letter(c)));
            // With a rounded number in the column the width may lie between the longest other
            // field and 11: from 5 to 11 if that field has 5 characters, but exactly 20 if it has
            // 20.
            if (rounded[c]) {
                EXPECT_GE(width, widest[c]) << form.sheet << letter(c);
                EXPECT_LE(width, std::max(widest[c], SHOWN)) << form.sheet << letter(c);
            } else {
                EXPECT_EQ(width, widest[c]) << form.sheet << letter(c);
            }
        }
    }
}

TEST_F(WorkbookTest, RefusedWhereItCannotGo) {
    RunOptions show;
    show.program = ADMISSION_SHOW_BIN;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--xlsx", "--csv", "cands"},
                                               {"--xlsx", "--html", "cands"},
                                               {"--xlsx", "--lines", "cands"},
                                               {"--xlsx", "--bom", "cands"}}) {
        const RunResult r = runAdmission(dir, args, show);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
    }
    // Comes after the loop, so the refusals above are checked even where script is missing.
    SKIP_UNLESS(access("/usr/bin/script", X_OK) == 0, "/usr/bin/script");
    // On a terminal a workbook is only noise.
    RunOptions o;
    // script runs the command on a terminal of its own; with -e it ends with the command's status.
    // The message goes to that terminal too, so it is looked for in tty.out.
    o.program = "/usr/bin/script";
    const RunResult tty =
        runAdmission(dir, {"-qec", std::string(ADMISSION_SHOW_BIN) + " --xlsx cands", "/dev/null"}, o);
    EXPECT_EQ(tty.status, 2);
    EXPECT_NE(tty.out.find("--xlsx writes a workbook"), std::string::npos) << tty.out;
}

// Times one undisturbed run, then ends the same show in other ways, looking into TMPDIR after
// each.
TEST(Workbook, NothingIsLeftInTmpdirHoweverTheShowEnds) {
    TempDir dir;
    const std::string tmp = dir.root + "/tmp";
    std::filesystem::create_directory(tmp);
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,2000\n");
    std::vector<CandT> recs;
    // So many rows make a run long enough to be hit midway and a workbook larger than the limit
    // set below.
    for (int i = 0; i < 20000; ++i) {
        recs.push_back(makeCand(("Candidate " + std::to_string(i)).c_str(), "ab", i % 10, (i * 7) % 10));
    }
    writeFile(dir.at("cands"), recordBytes(recs));
    RunOptions plain;
    plain.program = ADMISSION_SHOW_BIN;
    plain.env = {"TMPDIR=" + tmp};
    plain.stdoutPath = "/dev/null";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runAdmission(dir, {"--xlsx", "cands"}, plain).status, 0);
    // Taken from a run on this machine, so the signals below fall within the run whether it is
    // fast or slow.
    const long runMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();

    RunOptions closedPipe = plain;
    // Output to /dev/null would never break, so the path is cleared for the closed pipe to take
    // its place.
    closedPipe.stdoutPath.clear();
    closedPipe.stdoutToClosedPipe = true;
    EXPECT_EQ(runAdmission(dir, {"--xlsx", "cands"}, closedPipe).signal, SIGPIPE);
    EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << "SIGPIPE";

    RunOptions limited = plain;
    // 102400 bytes, less than the workbook needs. Passing the limit also raises SIGXFSZ, which by
    // default ends the process; status 1 with a message needs the show to outlive it.
    limited.fileSizeLimit = 100L * 1024;
    const RunResult r = runAdmission(dir, {"--xlsx", "cands"}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(tmp + "/admission-show-") && r.err.ends_with(".xlsx: File too large\n"))
        << r.err;
    EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << "file-size limit";

    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int k = 1; k <= 6; ++k) {
            RunOptions o = plain;
            o.killSignal = sig;
            // Spreads six signals evenly over the run: if it takes 700 ms, they come after 100,
            // 200 and so on up to 600 ms.
            o.killAfterMicros = runMicros * k / 7;
            // The result is not checked, because a run quicker than the timed one may finish
            // before its signal. Only the empty directory counts.
            runAdmission(dir, {"--xlsx", "cands"}, o);
            EXPECT_EQ(filesIn(tmp), std::vector<std::string>{})
                << strsignal(sig) << " after " << o.killAfterMicros << " us";
        }
    }
}

// Each write of the show failing in turn as on a full disk (the library's
// own files, the workbook, the output): the show fails, saying why, with
// nothing on its output, or gives the workbook whole, as a spreadsheet
// reads it without faults. The library leaves some of those writes
// unchecked, so a workbook cut short once came out with status 0.
TEST(Workbook, AFullDiskFailsTheShowAndNeverCutsTheWorkbook) {
    SKIP_UNLESS(straceWorks(), "strace");
    SKIP_UNLESS(openpyxlThere(), "openpyxl");
    TempDir dir;
    const std::string tmp = dir.root + "/tmp";
    std::filesystem::create_directory(tmp);
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,2000\n");
    std::vector<CandT> recs;
    // Kept small, as the show is run again for each of its writes.
    for (int i = 0; i < 1000; ++i) {
        recs.push_back(makeCand(("Candidate " + std::to_string(i)).c_str(), "ab", i % 10, (i * 7) % 10));
    }
    writeFile(dir.at("cands"), recordBytes(recs));
    RunOptions o;
    o.program = "strace";
    // LeakSanitizer cannot work under ptrace; the rest of ASan can.
    o.env = {"TMPDIR=" + tmp, "ASAN_OPTIONS=detect_leaks=0"};
    // A run without faults lists its writes in a file. strace's own output goes there too, so
    // whole.out is the workbook and whole.err the show's messages.
    const RunResult whole = runAdmission(
        dir, {"-qq", "-o", dir.at("writes"), "-e", "trace=write", ADMISSION_SHOW_BIN, "--xlsx", "cands"}, o);
    ASSERT_EQ(whole.status, 0) << whole.err;
    writeFile(dir.at("whole.xlsx"), whole.out);
    const std::string cells = readCells(dir, "whole.xlsx");
    std::istringstream trace(readFile(dir.at("writes")));
    int writes = 0;
    for (std::string line; std::getline(trace, line);) {
        // Counts only the lines of write calls; strace also prints others, such as signals.
        writes += line.starts_with("write(") ? 1 : 0;
    }
    // Without this, a trace with no write lines would leave the loop below empty and the test
    // would pass having tried nothing.
    ASSERT_GT(writes, 10);
    int failed = 0;
    // Starts at 1 as strace's when= does: when=3 fails the third write and lets the others
    // through. This relies on the show making its writes in the same order each time.
    for (int k = 1; k <= writes; ++k) {
        const RunResult r = runAdmission(
            dir,
            {"-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
             "inject=write:error=ENOSPC:when=" + std::to_string(k), ADMISSION_SHOW_BIN, "--xlsx", "cands"},
            o);
        // Success is allowed only if the cells read back as from the undisturbed run. They are
        // compared as printed, not byte by byte.
        if (r.status == 0) {
            writeFile(dir.at("faulted.xlsx"), r.out);
            EXPECT_EQ(readCells(dir, "faulted.xlsx"), cells) << "write " << k;
        } else {
            ++failed;
            EXPECT_EQ(r.status, 1) << "write " << k;
            // Only a failed write of the output itself leaves some of it.
            EXPECT_TRUE(r.out.empty() || r.err.starts_with("stdout: "))
                << "write " << k << ": " << r.out.size() << " bytes out, " << r.err;
            EXPECT_NE(r.err, "") << "write " << k;
        }
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << "write " << k;
    }
    // Shows that the faults really reach the show: of 40 writes at least 21 must fail it.
    EXPECT_GT(failed, writes / 2);
}

// A workbook as the writer makes it reads back whole; with a cut of the
// kinds a lost write leaves, or one made by hand, it does not.
TEST(Workbook, ACutWorkbookIsToldFromAWholeOne) {
    TableT t;
    t.sheet = "why";
    t.columns = {{"name", "Name"}, {"count", "Count"}, {"final", "Final"}};
    t.rows = 300;
    const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 300; ++i) {
            v.push_back("Candidate " + std::to_string(i));
        }
        return v;
    }();
    // Called by the writer for a row number from 0; fills one cell for each column. Every seventh
    // row, from row 0 on, has no final score, so the count of cells must allow for gaps.
    t.row = [&](std::size_t r, CellT* cells) {
        cells[0] = textCell(names[r]);
        cells[1] = countCell(static_cast<int64_t>(r));
        cells[2] = r % 7 == 0 ? noCell() : scoreCell(static_cast<double>(r) / 7);
    };
    // 3 header cells and 900 below, less the 43 empty ones in rows 0, 7 up to 294: 860.
    const std::size_t cells = 3 + 300 * 3 - (300 + 6) / 7;
    StatusT status;
    const std::string book = captured([&](std::FILE* f) { status = writeWorkbook(t, systemFiles(), f); });
    ASSERT_TRUE(status.ok()) << statusText(status);
    const ZipPartsT parts = partsOf(book);
    // Changes one named part in a copy of all the parts and zips them again, so the archive itself
    // stays sound and only the content is cut. A name that matches no part is reported, as the
    // case would otherwise test an uncut workbook.
    const auto cut = [&](const char* part, const std::function<void(std::string&)>& change) {
        ZipPartsT changed = parts;
        bool found = false;
        for (auto& [name, bytes] : changed) {
            if (name == part) {
                change(bytes);
                found = true;
            }
        }
        EXPECT_TRUE(found) << part;
        return zipOf(changed);
    };
    const char* const SHEET = "xl/worksheets/sheet1.xml";
    EXPECT_EQ(workbookFault(book, cells), "");
    // Unpacking and zipping again must not be a fault in itself, or the cut cases below would
    // prove nothing.
    EXPECT_EQ(workbookFault(zipOf(parts), cells), "");
    // The first case leaves the workbook whole and expects one cell less. In the others the bytes
    // are cut: half the archive gone, 4096 bytes out of the middle of the sheet, all that follows
    // "</sheetData>" (12 characters, kept), the 16 bytes before it, or half of a small part.
    const struct {
        const char* what;
        std::string bytes;
        std::size_t cells;
    } cases[] = {
        {"a cell too few written", book, cells - 1},
        {"no zip", book.substr(0, book.size() / 2), cells},
        {"a hole in the sheet", cut(SHEET, [](std::string& b) { b.erase(b.size() / 2, 4096); }), cells},
        {"the sheet's end lost", cut(SHEET, [](std::string& b) { b.resize(b.find("</sheetData>") + 12); }),
         cells},
        {"the last cell cut", cut(SHEET, [](std::string& b) { b.erase(b.rfind("</sheetData>") - 16, 16); }),
         cells},
        {"a small part cut", cut("xl/workbook.xml", [](std::string& b) { b.resize(b.size() / 2); }), cells},
    };
    for (const auto& c : cases) {
        EXPECT_NE(workbookFault(c.bytes, c.cells), "") << c.what;
    }
}

// The row count alone must decide: nothing may be drawn or written before the refusal.
TEST(Workbook, MoreRowsThanASheetHoldsAreRefused) {
    TableT t;
    t.sheet = "why";
    t.columns = {{"rank", "Rank"}};
    t.rows = SHEET_ROWS;  // one more with the header
    // Reports a failure if the writer asks for even one row.
    t.row = [](std::size_t, CellT*) { FAIL() << "no row is drawn"; };
    std::string out;
    StatusT status;
    out = captured([&](std::FILE* f) { status = writeWorkbook(t, systemFiles(), f); });
    EXPECT_EQ(status.kind, StatusKindT::FAILED);
    EXPECT_EQ(statusText(status), "1048576 rows are more than a sheet holds (1048575 below its header)\n");
    EXPECT_EQ(out, "");
}

}  // namespace
