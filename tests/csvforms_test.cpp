// Every --csv form as the scripts people write read it: Python's csv
// module, with a comma or a semicolon, with and without a byte order mark;
// and the final score as the ranking compares it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "csv.hpp"
#include "support.hpp"

namespace {

// Runs the show program in each CSV style and checks that other readers get the stored texts and
// scores back. The fixture first runs an admission over a few candidates in a temporary directory,
// and its tests build on the files that run leaves. Each output is written to out.csv, because the
// readers, Python's csv module and the add program, are processes of their own. The last test
// needs no fixture and compares whole outputs, to pin how a final score is printed.
const char* const PYTHON = "/usr/bin/python3";

// Names that need the guard against formulas, quotes, both, or neither.
const std::vector<std::string> NAMES = {
    "Jan Nov\xC3\xA1k",
    "=1+1",
    "-x",
    "@a",
    "'Quoted",
    "+420 Adam",  // neither, guard
    "Nov\xC3\xA1k, Jan",
    "Ann \"Nan\" Lee",
    "semi;colon",  // quotes
    "-Nov\xC3\xA1k, Jan",
    "=x,=2*21,",
    "'\"q\", r",
    "@a;b",
    "\tTab, first",  // both
};

// GoogleTest builds a new fixture for each test and calls SetUp first, so no test sees files that
// another one wrote.
struct CsvFormsTest : testing::Test {
    TempDir dir;
    void SetUp() override {
        // Place names that need the guard and quotes too.
        writeFile(dir.at("Places.txt"),
                  "3\nab,Informatics,9\ncd,-Arts \"Evening\",9\nef,@Ateli\xC3\xA9r,0\n");
        std::vector<CandT> cands;
        // Dealt out in turn, these go to 4, 4, 3 and 3 of the 14 candidates. The place ef has no
        // seats, so those who want it first fall to ab, which then has 7 candidates for 9 seats.
        const char* const options[] = {"ab", "cd", "ef ab", "cd ab"};
        for (std::size_t i = 0; i < NAMES.size(); ++i) {
            // Thirds and sevenths have no finite decimal form, so the written digits must be
            // enough to give back the same double. Both scores stay within 0 to 10.
            cands.push_back(makeCand(NAMES[i].c_str(), options[i % 4], 4 + static_cast<double>(i) / 3,
                                     10 - static_cast<double>(i) / 7));
        }
        writeFile(dir.at("cands"), recordBytes(cands));
        RunOptions o;
        o.input = "";
        // A fatal failure in SetUp keeps the test body from running on files that are not there.
        ASSERT_EQ(runAdmission(dir, {"cands"}, o).status, 0);
    }
    RunResult show(const std::vector<std::string>& args) const {
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        return runAdmission(dir, args, o);
    }
    // The rows of `file` as Python's csv module reads them.
    std::vector<std::vector<std::string>> pythonRows(const std::string& file, char delim) const {
        RunOptions o;
        o.program = PYTHON;
        const RunResult r = runAdmission(dir, {TESTS_DIR "/csv_fields.py", file, std::string(1, delim)}, o);
        // An ASSERT cannot stand in a function that returns a value, so a failed run is noted here
        // and parsing goes on.
        EXPECT_EQ(r.status, 0) << r.err;
        return parseCsv(r.out);
    }
};

// The show options of one style, with the delimiter its reader must be told; a byte order mark
// leaves that unchanged.
struct StyleT {
    std::vector<std::string> options;
    char delim;
};
const StyleT STYLES[] = {
    {{}, ','}, {{"--bom"}, ','}, {{"--semicolon"}, ';'}, {{"--semicolon", "--bom"}, ';'}};

TEST_F(CsvFormsTest, PythonReadsEveryFormWithTheTextsAsStored) {
    SKIP_UNLESS(access(PYTHON, X_OK) == 0, "python3");
    struct FormT {
        std::vector<std::string> args;
        const char* column;  // the texts compared
        // Empty stands for the names in cands.ok, which are known only after the admission has
        // run.
        std::vector<std::string> texts;
    };
    const std::vector<std::string> placeNames = {"Informatics", "-Arts \"Evening\"", "@Ateli\xC3\xA9r"};
    const FormT forms[] = {
        {{"cands"}, "name", NAMES},
        {{"--why", "cands"}, "name", NAMES},
        {{"--successful", "cands.ok"}, "name", {}},
        {{"--by-place", "cands.ok"}, "name", {}},
        {{"--summary", "cands.ok"}, "place", placeNames},
    };
    const std::vector<std::string> admitted = namesIn(dir.at("cands.ok"));
    for (const StyleT& style : STYLES) {
        for (const FormT& form : forms) {
            std::vector<std::string> args = {"--csv"};
            args.insert(args.end(), style.options.begin(), style.options.end());
            args.insert(args.end(), form.args.begin(), form.args.end());
            const RunResult r = show(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string what = testing::PrintToString(args);
            writeFile(dir.at("out.csv"), r.out);
            const std::vector<std::vector<std::string>> rows = pythonRows("out.csv", style.delim);
            ASSERT_FALSE(rows.empty()) << what;
            const std::vector<std::string>& header = rows[0];
            // The column is looked up by its name, as its position may differ from form to form.
            const auto column = std::find(header.begin(), header.end(), form.column);
            ASSERT_NE(column, header.end()) << what;
            std::vector<std::string> texts;
            for (std::size_t k = 1; k < rows.size(); ++k) {
                ASSERT_EQ(rows[k].size(), header.size()) << what << " row " << k + 1;
                // Undoes the guard, so that '=1+1 in the sheet compares equal to the stored =1+1.
                texts.emplace_back(unprefixed(rows[k][static_cast<std::size_t>(column - header.begin())]));
            }
            std::vector<std::string> want = form.texts.empty() ? admitted : form.texts;
            // Both sides are sorted, so this checks which texts appear and how often, not the
            // order of the rows.
            std::sort(want.begin(), want.end());
            std::sort(texts.begin(), texts.end());
            EXPECT_EQ(texts, want) << what;
        }
    }
}

TEST_F(CsvFormsTest, EveryStyleGivesTheRecordsBackBitForBit) {
    for (const StyleT& style : STYLES) {
        std::vector<std::string> args = {"--csv"};
        args.insert(args.end(), style.options.begin(), style.options.end());
        args.emplace_back("cands");
        const RunResult r = show(args);
        ASSERT_EQ(r.status, 0) << r.err;
        writeFile(dir.at("out.csv"), r.out);
        // Removes what the style before built, so that G comes from this style's text alone; in
        // the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(dir.at("G"));
        RunOptions o;
        o.program = ADMISSION_ADD_BIN;
        const RunResult added = runAdmission(dir, {"--new", "--csv", "G", "out.csv"}, o);
        EXPECT_EQ(added.status, 0) << added.err;
        // Comparing inside EXPECT_TRUE keeps the binary records out of a failure message. Whole
        // files are compared, so the order of the records counts too.
        EXPECT_TRUE(readFile(dir.at("G")) == readFile(dir.at("cands"))) << testing::PrintToString(args);
    }
}

TEST(CsvFinalScore, IsTheSinglePrecisionValueTheRankingCompares) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,1\n");
    // (7.36 + 4 * 7.5) / 5 is 7.4719999999999995 as a double.
    writeFile(dir.at("cands"),
              recordBytes({makeCand("Ann", "ab", 7.36, 7.5), makeCand("Bo", "ab", 6.23, 6.23)}));
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    const RunResult why = runAdmission(dir, {"--why", "--csv", "cands"}, o);
    // Ann's 7.472 is the shortest text of the single-precision value; printed as a double it would
    // be 7.4719999999999995.
    EXPECT_EQ(why.out,
              "rank,name,final,outcome,code,place,reason,tied\r\n"
              "1,Ann,7.472,admitted,ab,Informatics,admitted,\r\n"
              "2,Bo,6.23,refused,ab,Informatics,known-option-full,\r\n");
    // With semicolons the decimal point becomes a comma as well, so 7.36 is written 7,36 without
    // needing quotes.
    const RunResult semicolon = runAdmission(dir, {"--csv", "--semicolon", "cands"}, o);
    EXPECT_EQ(semicolon.out,
              "rank;name;options;bac;avg;final\r\n"
              "1;Ann;ab;7,36;7,5;7,472\r\n"
              "2;Bo;ab;6,23;6,23;6,23\r\n");
}

}  // namespace
