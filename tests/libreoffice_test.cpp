// What LibreOffice makes of the tables: the workbook of --why and its CSV,
// opened headless and written back as CSV, cell for cell as the program
// wrote them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "csv.hpp"
#include "support.hpp"

namespace {

const char* const PYTHON = "/usr/bin/python3";
const char* const SOFFICE = "/usr/bin/soffice";

// Written back as UTF-8 with `,` and `"`, every text cell quoted, so a
// field's quotes tell a text from a number.
const char* const TO_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true";
// Read as UTF-8 with `,` and `"` from the first line; LibreOffice's own
// default is a Western code page.
const char* const FROM_UTF8_CSV = "--infilter=Text - txt - csv (StarCalc):44,34,76,1";
// The same with `;`, numbers read as a German locale (1031) writes them,
// with a decimal comma.
const char* const FROM_DECIMAL_COMMA_CSV = "--infilter=Text - txt - csv (StarCalc):59,34,76,1,,1031";

// A cell as LibreOffice wrote it: a text, or a number where its field was
// not quoted.
struct CellT {
    bool number = false;
    std::string text;
    double value = 0;
};
using SheetT = std::vector<std::vector<CellT>>;

SheetT officeCells(const TempDir& dir, const std::string& path) {
    RunOptions o;
    o.program = PYTHON;
    const RunResult r = runAdmission(dir, {TESTS_DIR "/csv_cells.py", path}, o);
    EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    SheetT sheet;
    for (const std::vector<std::string>& fields : parseCsv(r.out)) {
        std::vector<CellT> row;
        for (const std::string& field : fields) {
            CellT cell;
            cell.number = field.starts_with("n:");
            cell.text = field.substr(2);
            cell.value = cell.number ? std::strtod(cell.text.c_str(), nullptr) : 0;
            row.push_back(cell);
        }
        sheet.push_back(row);
    }
    return sheet;
}

// Runs soffice on `file` in dir.work and gives the file it wrote, CSV
// unless `to` says what else (and `extension` its name's). A private
// profile, no home and no display, as in CI; timeout ends soffice and its
// children should one hang.
std::string converted(const TempDir& dir, const std::string& file, const std::vector<std::string>& filters,
                      const char* to = TO_CSV, const char* extension = ".csv") {
    std::vector<std::string> args = {"-u", "HOME", "-u", "DISPLAY"};
    args.insert(args.end(), {"/usr/bin/timeout", "-k", "10", "150"});
    args.insert(args.end(), {SOFFICE, "-env:UserInstallation=file://" + dir.root + "/profile", "--headless",
                             "--norestore"});
    args.insert(args.end(), filters.begin(), filters.end());
    args.insert(args.end(), {"--convert-to", to, "--outdir", dir.root + "/out", file});
    RunOptions o;
    o.program = "/usr/bin/env";
    o.timeoutSeconds = 200;  // timeout's own limit comes first
    const RunResult r = runAdmission(dir, args, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string stem = std::filesystem::path(file).stem().string();
    return dir.root + "/out/" + stem + extension;
}

bool officeThere() {
    return access(SOFFICE, X_OK) == 0 && access("/usr/bin/timeout", X_OK) == 0 && access(PYTHON, X_OK) == 0;
}

// A field that reads as a number, with a decimal comma where `comma` says.
bool numeric(std::string field, double& value, bool comma = false) {
    if (comma) {
        std::replace(field.begin(), field.end(), ',', '.');
    }
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return !field.empty() && *end == '\0';
}

// How the cells of a table got to LibreOffice.
enum class ByWayOf { WORKBOOK, CSV, DECIMAL_COMMA_CSV };

// Compares what LibreOffice wrote with the program's CSV, cell for cell:
// texts byte for byte, numbers to the 15 significant digits LibreOffice
// writes. A workbook holds each text as stored, so a guarded field stands
// for the text without its guard (the one ' that admission-add --csv
// takes off too), and only the rank and the final score
// are numbers. A CSV has no types: its fields are texts as written, and a
// spreadsheet reads any field that reads as a number as one (a name 007
// too).
void expectSameTable(const SheetT& office, const std::vector<std::vector<std::string>>& csv, ByWayOf way,
                     const std::string& what) {
    ASSERT_EQ(office.size(), csv.size()) << what;
    ASSERT_FALSE(csv.empty());
    const std::vector<std::string>& header = csv[0];
    for (std::size_t r = 0; r < csv.size(); ++r) {
        ASSERT_EQ(office[r].size(), csv[r].size()) << what << " row " << r + 1;
        for (std::size_t c = 0; c < csv[r].size(); ++c) {
            const std::string where = what + " row " + std::to_string(r + 1) + " " + header[c];
            const std::string& field = csv[r][c];
            const CellT& cell = office[r][c];
            double want = 0;
            const bool number =
                r > 0 && (way == ByWayOf::WORKBOOK ? header[c] == "rank" || header[c] == "final"
                                                   : numeric(field, want, way == ByWayOf::DECIMAL_COMMA_CSV));
            EXPECT_EQ(cell.number, number) << where << ": " << field;
            if (cell.number) {
                EXPECT_TRUE(numeric(field, want, way == ByWayOf::DECIMAL_COMMA_CSV))
                    << where << ": a number where the CSV has " << field;
                EXPECT_LE(std::fabs(cell.value - want), std::fabs(want) * 1e-14) << where;
            } else {
                EXPECT_EQ(cell.text, way == ByWayOf::WORKBOOK ? unprefixed(field) : field) << where;
            }
        }
    }
}

struct LibreOfficeTest : testing::Test {
    TempDir dir;
    // The names as stored; the CSV guards the eight that begin with = + - @
    // ', three of them inside quotes.
    const std::vector<std::string> names = {"=SUM(1+1)",    "+1",
                                            "-x",           "@a",
                                            "'Quoted",      "-Nov\xC3\xA1k, Jan",
                                            "=x,=2*21,",    "'\"q\"; r",
                                            "Novák, Jan",   "Šárka Dvořáková",
                                            "Zoë Łukasz",   "Ann \"Nan\" Lee",
                                            "007",          "Ærøskøbing Ōno",
                                            "Jürgen Müller"};
    void SetUp() override {
        writeFile(dir.at("Places.txt"), "3\nin,Informatics,2\nma,Matematika Škola,2\nar,@Ateliér,0\n");
        const char* const options[] = {"in", "ma", "ar", "zz", "in ma"};
        std::vector<CandT> cands;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Scores that need every digit, one average below 5.
            const double bac = 4 + static_cast<double>(i) / 3;
            const double avg = i == 3 ? 4.5 : 10 - static_cast<double>(i) / 7;
            cands.push_back(makeCand(names[i].c_str(), options[i % 5], bac, avg));
        }
        writeFile(dir.at("cands"), recordBytes(cands));
    }
    RunResult show(const std::vector<std::string>& args, const std::string& out) const {
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        o.stdoutPath = out;
        o.env = {"TMPDIR=" + dir.root};
        return runAdmission(dir, args, o);
    }
    // The names column of a sheet, sorted.
    static std::vector<std::string> namesOf(const SheetT& sheet) {
        std::vector<std::string> got;
        for (std::size_t r = 1; r < sheet.size(); ++r) {
            got.push_back(sheet[r].at(1).text);
        }
        std::sort(got.begin(), got.end());
        return got;
    }
};

TEST_F(LibreOfficeTest, OpensTheWhyWorkbookWithEveryTextAsTheCsvHasIt) {
    SKIP_UNLESS(officeThere(), "soffice, timeout and python3");
    ASSERT_EQ(show({"--why", "--csv", "cands"}, dir.at("why.csv")).status, 0);
    ASSERT_EQ(show({"--why", "--xlsx", "cands"}, dir.at("why.xlsx")).status, 0);
    const std::vector<std::vector<std::string>> csv = parseCsv(readFile(dir.at("why.csv")));
    const SheetT office = officeCells(dir, converted(dir, "why.xlsx", {}));
    expectSameTable(office, csv, ByWayOf::WORKBOOK, "why.xlsx");

    // Not by way of the CSV: every name is there as stored, none computed,
    // 007 a text.
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(namesOf(office), want);
}

TEST_F(LibreOfficeTest, OpensTheCsvReadAsUtf8WithEveryFieldAsWritten) {
    SKIP_UNLESS(officeThere(), "soffice, timeout and python3");
    ASSERT_EQ(show({"--why", "--csv", "cands"}, dir.at("why.csv")).status, 0);
    ASSERT_EQ(show({"--why", "--csv", "--bom", "cands"}, dir.at("bom.csv")).status, 0);
    const std::vector<std::vector<std::string>> csv = parseCsv(readFile(dir.at("why.csv")));
    for (const char* file : {"why.csv", "bom.csv"}) {
        // Read as UTF-8 the guard stays in the cell: `'=SUM(1+1)` is the
        // text, never 2. The byte order mark is not in the first cell.
        const SheetT office = officeCells(dir, converted(dir, file, {FROM_UTF8_CSV}));
        expectSameTable(office, csv, ByWayOf::CSV, file);
    }
}

TEST_F(LibreOfficeTest, OpensTheSemicolonCsvInADecimalCommaLocaleWithTheScoresAsNumbers) {
    SKIP_UNLESS(officeThere(), "soffice, timeout and python3");
    ASSERT_EQ(show({"--why", "--csv", "--semicolon", "cands"}, dir.at("why.csv")).status, 0);
    ASSERT_EQ(show({"--csv", "--semicolon", "--bom", "cands"}, dir.at("list.csv")).status, 0);
    for (const char* file : {"why.csv", "list.csv"}) {
        std::string text = readFile(dir.at(file));
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.erase(0, 3);  // no part of the first cell
        }
        const std::vector<std::vector<std::string>> csv = parseCsv(text, ';');
        const SheetT office = officeCells(dir, converted(dir, file, {FROM_DECIMAL_COMMA_CSV}));
        expectSameTable(office, csv, ByWayOf::DECIMAL_COMMA_CSV, file);
        // Every score is a number, not the text a point would have left.
        for (std::size_t r = 1; r < office.size(); ++r) {
            for (std::size_t c = 0; c < csv[0].size(); ++c) {
                const std::string& column = csv[0][c];
                if (column == "bac" || column == "avg" || column == "final") {
                    EXPECT_TRUE(office[r][c].number) << file << " row " << r + 1 << " " << column;
                }
            }
        }
    }
}

// A CSV fixture made a workbook by LibreOffice, both kinds, gives the
// records the workbook holds: its formulas by their values, an error
// rejecting its row, the guard before a formula a text the cell keeps.
TEST_F(LibreOfficeTest, ItsWorkbooksOfACsvGiveTheRecordsTheyHold) {
    SKIP_UNLESS(officeThere(), "soffice, timeout and python3");
    writeFile(dir.at("rows.csv"),
              "name,options,bac,avg,note\nNov\xC3\xA1k Jan,in ma,7.36,7.5,\nBo,in,=1/0,8,\nCy,in,=NA(),8,x\n"
              "Di,ma,=2+3,6,\nDi,ma,5,6,\n,,,,\n\"'=SUM(1+1)\",in,6,7,\nEve,in,6,,\n");
    for (const auto& [to, extension] : {std::pair{"xlsx", ".xlsx"}, std::pair{"ods", ".ods"}}) {
        const std::string book = converted(dir, "rows.csv", {FROM_UTF8_CSV}, to, extension);
        std::filesystem::remove(dir.at("G"));
        RunOptions o;
        o.program = ADMISSION_ADD_BIN;
        const RunResult r = runAdmission(dir, {"--xlsx", "--new", "G", book}, o);
        EXPECT_EQ(r.status, 3) << to;
        EXPECT_EQ(r.err, book + ":3: the bac cell holds the error #DIV/0!: Bo,in,#DIV/0!,8\n" + book +
                             ":4: the bac cell holds the error #N/A: Cy,in,#N/A,8,x\n" + book +
                             ":6: warning: the same name as " + book + ":5: Di,ma,5,6\n" + book +
                             ":9: average score missing: Eve,in,6\n4 added, 3 rejected, 1 warning\n")
            << to;
        EXPECT_TRUE(readFile(dir.at("G")) ==
                    recordBytes({makeCand("Nov\xC3\xA1k Jan", "in ma", 7.36, 7.5), makeCand("Di", "ma", 5, 6),
                                 makeCand("Di", "ma", 5, 6), makeCand("'=SUM(1+1)", "in", 6, 7)}))
            << to;
    }
}

}  // namespace
