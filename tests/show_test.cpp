/*
 * Runs the admission-show program on files in a temporary directory and compares its exit status,
 * output and messages, mostly as exact text. A test writes Places.txt and a file of records made
 * by makeCand and recordBytes, then calls show or, for a special input, output or time limit,
 * runAdmission with its own RunOptions. ShowTest first lets a real admission run over the records,
 * so that its result files and its own output serve as the measure. CheckTest plants mistakes in a
 * clean set of records for the --check form. Directory snapshots taken before and after prove that
 * showing and checking write nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "recordlimit.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace {

// The first line counts the place lines that follow; each of those holds a code, a name and a
// number of seats.
const std::string PLACES = "3\nab,Informatics,2\ncd,Physics,5\nef,Arts,1\n";
// This is compared as a whole, both at the end of error messages and at the start of the help
// text, so a change to the program's usage text has to be made here too.
const std::string USAGE =
    "Usage: " ADMISSION_SHOW_BIN
    " [--successful] [--csv] [--summary] <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --why [--csv] <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --by-place [--csv] <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --waiting [--csv] <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --changes [--csv] <earlier successful file> <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --seats-left <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --html [--title TEXT] <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --lines <candidate file>\n"
    "       " ADMISSION_SHOW_BIN
    " --check [--scale MIN,MAX] <candidate file>\n"
    "  any form: [--places FILE]; any --csv form: [--bom] [--semicolon], or --xlsx for --csv\n";

// All options but the program keep their defaults. Tests that need standard input, a time limit,
// another user or another place for the output fill in RunOptions themselves.
RunResult show(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    return runAdmission(dir, args, o);
}

// The part of an admission's output between two headers.
std::string section(const std::string& out, const std::string& from, const std::string& to) {
    // Neither header is part of the result. If the first is not found, a marker text comes back
    // that no listing equals, so the comparison fails with a readable message instead of an
    // exception.
    const std::size_t start = out.find(from);
    if (start == std::string::npos) {
        return "<no " + from + ">";
    }
    const std::size_t begin = start + from.size();
    // An empty to means up to the end of the output. A to that is not found has the same effect,
    // as npos less begin is more than what is left and substr clips it.
    const std::size_t end = to.empty() ? out.size() : out.find(to, begin);
    return out.substr(begin, end - begin);
}

// Gives one entry of name and contents for each file, so two equal snapshots mean that no file was
// added, removed or changed in its bytes. File times are not compared.
std::vector<std::string> snapshot(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files.push_back(e.path().filename().string() + ":" + readFile(e.path().string()));
    }
    // A directory is listed in no fixed order, so without sorting two snapshots of the same files
    // could differ.
    std::sort(files.begin(), files.end());
    return files;
}

// ab fills up (Cy names it first as AB, so cd is never tried for Cy), ef
// stays empty (Eve's average is below 5).
std::vector<CandT> applicants() {
    // The records stand in rank order already, with final scores 9, 8, 7, 6 and 5. Eve's is (9 + 4
    // * 4) / 5 = 5, so it is the average of 4 alone that keeps her out of ef.
    return {makeCand("Ann", "ab", 9, 9), makeCand("Bob", "ab cd", 8, 8), makeCand("Cy", "AB cd", 7, 7),
            makeCand("Di", "cd", 6, 6), makeCand("Eve", "ef", 9, 4)};
}

// Every test gets a directory of its own in which an admission has already run over cands and left
// cands.ok and cands.ko. The output of that run is kept for comparison.
struct ShowTest : testing::Test {
    TempDir dir;
    RunResult admission;
    void SetUp() override {
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), recordBytes(applicants()));
        admission = runAdmission(dir, {"cands"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the result files.
        ASSERT_EQ(admission.status, 0);
    }
};

TEST_F(ShowTest, ListingsEqualTheAdmissionsOwnAndChangeNothing) {
    const std::vector<std::string> before = snapshot(dir.work);
    const RunResult ranked = show(dir, {"cands"});
    const RunResult won = show(dir, {"--successful", "cands.ok"});
    const RunResult lost = show(dir, {"cands.ko"});
    // section leaves the headers out, so show has to print the bare rows, equal to those of the
    // admission down to the last blank.
    EXPECT_EQ(ranked.out, section(admission.out, sortedHeader("cands"), SUCCESSFUL_HEADER));
    EXPECT_EQ(won.out, section(admission.out, SUCCESSFUL_HEADER, UNSUCCESSFUL_HEADER));
    EXPECT_EQ(lost.out, section(admission.out, UNSUCCESSFUL_HEADER, ""));
    EXPECT_EQ(ranked.status + won.status + lost.status, 0);
    EXPECT_EQ(ranked.err + won.err + lost.err, "");
    EXPECT_EQ(snapshot(dir.work), before);
}

TEST_F(ShowTest, SummaryByPlace) {
    const RunResult text = show(dir, {"--summary", "cands.ok"});
    EXPECT_EQ(text.status, 0);
    // The cut-off is the lowest final score admitted: ab takes Ann with 9 and Bob with 8, which
    // gives 8.00. Nobody gets into ef, so it has no cut-off: the text row ends after the 0, and
    // the CSV row below keeps its last comma with nothing behind it.
    EXPECT_EQ(text.out, padded("code", 4) + " " + padded("place", 50) + "      seats admitted cut-off\n" +
                            padded("ab", 4) + " " + padded("Informatics", 50) +
                            "          2        2    8.00\n" + padded("cd", 4) + " " + padded("Physics", 50) +
                            "          5        1    6.00\n" + padded("ef", 4) + " " + padded("Arts", 50) +
                            "          1        0\n");
    const RunResult csv = show(dir, {"--csv", "--summary", "cands.ok"});
    EXPECT_EQ(csv.out,
              "code,place,seats,admitted,cutoff\r\n"
              "ab,Informatics,2,2,8\r\n"
              "cd,Physics,5,1,6\r\n"
              "ef,Arts,1,0,\r\n");
}

TEST_F(ShowTest, SummariesOfAFileThatIsNoResultAreThoseItsRunGives) {
    // Summed as they stand, these records would give Eve a seat in ef and
    // Bob none.
    std::vector<CandT> unranked = applicants();
    // Lowest score first: a replay that took the records in file order would hand out the seats
    // wrongly, so equal output proves that it ranks them first.
    std::reverse(unranked.begin(), unranked.end());
    writeFile(dir.at("unranked"), recordBytes(unranked));
    // It has the name of a result file but holds the applications. Ann's "ab" passes as a place
    // code, but Bob's "ab cd" is two codes, hence record 2 in the note.
    writeFile(dir.at("copy.ok"), readFile(dir.at("cands")));
    // A second directory in which no admission has run, so there is no result file beside cands
    // that the answer could come from.
    TempDir before;
    writeFile(before.at("Places.txt"), PLACES);
    writeFile(before.at("cands"), recordBytes(applicants()));
    const std::string note =
        "copy.ok: record 2 holds no single known place code, so this is no result of a run: showing what a "
        "run of it gives\n";
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {"--summary"}, {"--summary", "--csv"}, {"--by-place"}, {"--by-place", "--csv"}}) {
        // Appends the file after the options of the form, so that the same form can be run on each
        // file and in either directory.
        const auto on = [&](const TempDir& where, const char* file) {
            std::vector<std::string> args = form;
            args.emplace_back(file);
            return show(where, args);
        };
        // The summary of the real result file is the measure for all the other files in this
        // round.
        const RunResult result = on(dir, "cands.ok");
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(result.err, "");
        // The same answer is due, without any note, for the file the run was made on, for the
        // reversed one and for one that was never run.
        for (const RunResult& r : {on(dir, "cands"), on(dir, "unranked"), on(before, "cands")}) {
            EXPECT_EQ(r.status, 0) << form[0];
            EXPECT_EQ(r.err, "") << form[0];
            EXPECT_EQ(r.out, result.out) << form[0];
        }
        const RunResult copy = on(dir, "copy.ok");
        EXPECT_EQ(copy.status, 0);
        // Here the program tells the user that it does not take the file at its name, yet it still
        // answers with status 0.
        EXPECT_EQ(copy.err, note);
        EXPECT_EQ(copy.out, result.out) << form[0];
        const RunResult lost = on(dir, "cands.ko");
        EXPECT_EQ(lost.status, 2);
        EXPECT_EQ(lost.out, "");
        EXPECT_EQ(
            lost.err,
            "cands.ko: the unsuccessful candidates hold no place: give cands.ok, or cands for what a run "
            "of it gives\n");
    }
    EXPECT_TRUE(fileExists(before.at("cands")));
    // The replay must leave no result file behind: it works out what a run would give without
    // being one.
    EXPECT_FALSE(fileExists(before.at("cands.ok")));
}

TEST(Show, OnlyAResultFileIsSummedBeyondWhatARunRanks) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,2000\n");
    // One record more than a run ranks by default; the 1001 admitted below put that limit at 1000.
    // With 2000 seats in ab, it is the number of records and not the seats that decides here.
    const std::vector<CandT> many(DEFAULT_MAX_RECORDS + 1, makeCand("Ann", "ab", 9, 9));
    writeFile(dir.at("cands"), recordBytes(many));
    writeFile(dir.at("cands.ok"), recordBytes(many));
    for (const char* form : {"--summary", "--by-place"}) {
        const RunResult replayed = show(dir, {form, "cands"});
        EXPECT_EQ(replayed.status, 3) << form;
        EXPECT_EQ(replayed.err, "Too many records\n") << form;
        EXPECT_EQ(replayed.out, "") << form;
    }
    // The same bytes under the name cands.ok pass, because each record holds a single known code.
    // They are then counted as they stand, and the limit on a run does not apply.
    const RunResult summed = show(dir, {"--summary", "--csv", "cands.ok"});
    EXPECT_EQ(summed.status, 0);
    EXPECT_EQ(summed.err, "");
    EXPECT_EQ(summed.out, "code,place,seats,admitted,cutoff\r\nab,Informatics,2000,1001,9\r\n");
}

TEST_F(ShowTest, SuccessfulCsvOfARealRun) {
    // The code is the place given, not the list applied with: Bob's "ab cd" has become ab. Cy and
    // Eve are not in this file, so Di, fourth among the applicants, has rank 3.
    const RunResult csv = show(dir, {"--successful", "--csv", "cands.ok"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out,
              "rank,name,code,place,bac,avg,final\r\n"
              "1,Ann,ab,Informatics,9,9,9\r\n"
              "2,Bob,ab,Informatics,8,8,8\r\n"
              "3,Di,cd,Physics,6,6,6\r\n");
}

// Bac and average keep every digit of the double; the final score shows
// the single-precision value the ranking compares.
TEST(Show, CsvQuotesWhatNeedsItAndKeepsEveryDigit) {
    TempDir dir;
    // Three things call for quotes: a comma, a quote mark, which is also doubled, and a line
    // break, which stays as it is within them. The final scores are (5.22 + 4 * 9.54) / 5 = 8.676
    // and (0.1 + 4 / 3) / 5 = 0.286666..., the latter with the eight digits that single precision
    // needs, while the average of 1.0 / 3 shows sixteen.
    writeFile(dir.at("cands"), recordBytes({makeCand("Doe, John", "ab cd", 5.22, 9.54),
                                            makeCand("Ann \"Nan\" Lee", "ab", 0.1, 1.0 / 3),
                                            makeCand("Two\nLines", "cd", 5, 5)}));
    const RunResult r = show(dir, {"--csv", "cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "rank,name,options,bac,avg,final\r\n"
              "1,\"Doe, John\",ab cd,5.22,9.54,8.676\r\n"
              "2,\"Ann \"\"Nan\"\" Lee\",ab,0.1,0.3333333333333333,0.28666666\r\n"
              "3,\"Two\nLines\",cd,5,5,5\r\n");
}

TEST(Show, NoCsvTextFieldBeginsAsAFormula) {
    TempDir dir;
    // Codes and place names come from a file as well and reach the CSV, so they get the same
    // hostile starts as the names of the candidates.
    writeFile(dir.at("Places.txt"), "3\n=a,=HYPERLINK(1),3\n-b,@Home,3\nab,'Quoted,3\n");
    // Each name starts in another way that needs a guard, except the last, where the quote mark
    // and the equals sign stand inside and must stay as they are. The options "+zz ab" name no
    // known place first.
    writeFile(dir.at("cands"),
              recordBytes({makeCand("=SUM(1+1)", "=a", 9, 9), makeCand("+1 Plus", "-b", 8, 8),
                           makeCand("-2 Minus", "ab", 7, 7), makeCand("@home", "=a", 6, 6),
                           makeCand("\tTab", "-b", 5.5, 5.5), makeCand("\rReturn", "ab", 5.2, 5.2),
                           makeCand("'Quote", "+zz ab", 9, 4), makeCand("O'Neil = 1", "ab", 6, 6)}));
    // Spreadsheet programs may take a field that begins with one of =, +, - or @ as a formula; a
    // tab or carriage return in front counts as such a beginning too.
    const std::string dangerous = "=+-@\t\r";
    for (const std::vector<std::string>& form :
         std::vector<std::vector<std::string>>{{"--csv"},
                                               {"--csv", "--successful"},
                                               {"--csv", "--summary"},
                                               {"--csv", "--why"},
                                               {"--csv", "--by-place"}}) {
        std::vector<std::string> args = form;
        args.emplace_back("cands");
        const RunResult r = show(dir, args);
        ASSERT_EQ(r.status, 0) << form.back() << r.err;
        // parseCsv takes the CSV quoting away, so the first character looked at is the one a
        // spreadsheet would see. Otherwise a field in quotes would pass merely because its first
        // character is a quote mark.
        const std::vector<std::vector<std::string>> rows = parseCsv(r.out);
        ASSERT_FALSE(rows.empty());
        for (std::size_t c = 0; c < rows[0].size(); ++c) {
            const std::string& column = rows[0][c];
            // The columns are found by their headings, as the forms place them differently: name
            // comes second in a listing, while a summary has none and begins with code.
            if (column != "name" && column != "options" && column != "code" && column != "place") {
                continue;
            }
            // Row 0 holds the headings.
            for (std::size_t k = 1; k < rows.size(); ++k) {
                const std::string& field = rows[k].at(c);
                EXPECT_TRUE(field.empty() || dangerous.find(field[0]) == std::string::npos)
                    << form.back() << " " << column << ": " << field;
                // A quote mark first only ever guards.
                EXPECT_TRUE(field.empty() || field[0] != '\'' ||
                            (field.size() > 1 && (dangerous + "'").find(field[1]) != std::string::npos))
                    << form.back() << " " << column << ": " << field;
            }
        }
    }
    // A name that begins with a quote mark gets a second one: 'Quote becomes ''Quote. Taking one
    // leading quote mark away therefore gives back the stored text in every case. The rows keep
    // the order of the file, which is why O'Neil with a final score of 6 comes last, behind one of
    // 5.
    const RunResult listing = show(dir, {"--csv", "--successful", "cands"});
    std::vector<std::string> names;
    std::vector<std::string> places;
    for (const std::vector<std::string>& row : parseCsv(listing.out)) {
        names.push_back(row.at(1));
        places.push_back(row.at(2) + " " + row.at(3));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"name", "'=SUM(1+1)", "'+1 Plus", "'-2 Minus", "'@home",
                                               "'\tTab", "'\rReturn", "''Quote", "O'Neil = 1"}));
    // In the second to last row but one, the whole of "+zz ab" stands as the code and the place is
    // empty, since the field as a whole names no place.
    EXPECT_EQ(places, (std::vector<std::string>{"code place", "'=a '=HYPERLINK(1)", "'-b '@Home",
                                                "ab ''Quoted", "'=a '=HYPERLINK(1)", "'-b '@Home",
                                                "ab ''Quoted", "'+zz ab ", "ab ''Quoted"}));
}

TEST(Show, LinesEnterEveryRecordAgainOrNameIt) {
    TempDir dir;
    // The scores 5 and 6 give (5 + 4 * 6) / 5 = 5.8. A line carries no final score, so entering
    // this record again would turn its 9 into 5.8; it is therefore named instead of written.
    CandT otherFinal = makeCand("Hand Made", "ab", 5, 6);
    otherFinal.final = 9;
    CandT won = makeCand("Ann", "ab cd ef", 9, 9);
    // The third byte is the terminator: the field now reads cd, with "cd ef" still behind it. Only
    // the part before the terminator may reach the line.
    std::memcpy(won.opt, "cd", 3);  // as in a .ok file: the old list behind the code
    writeFile(dir.at("cands"),
              recordBytes({makeCand("Tomas Vrielek", "ab at eb et", 5.22, 9.54),
                           makeCand("Doe, John", "ab", 5, 5), makeCand("  Lee ", "ab ", 0.1, 1.0 / 3),
                           makeCand("Two\nLines", "cd", 5, 5), makeCand("Bo", "ab\ncd", 5, 5),
                           makeCand("Cy", "", 5, 5), makeCand("@home", "ab", 5, 5), otherFinal, won}));
    const RunResult r = show(dir, {"--lines", "cands"});
    // Four of the nine records cannot be written, which makes the status 1, but the other five
    // still come out. The messages count records in the file from 1, so record 8 is not the eighth
    // line of the output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Tomas Vrielek,ab at eb et,5.22,9.54\n"
              "\"Doe, John\",ab,5,5\n"
              "  Lee ,ab ,0.1,0.3333333333333333\n"
              "\"@home\",ab,5,5\n"
              "Ann,cd,9,9\n");
    EXPECT_EQ(r.err,
              "cands: record 4 (Two\nLines) cannot be written as a candidate line: a line break in the name\n"
              "cands: record 5 (Bo) cannot be written as a candidate line: a line break in the options\n"
              "cands: record 6 (Cy) cannot be written as a candidate line: no options\n"
              "cands: record 8 (Hand Made) cannot be written as a candidate line: a final score other than "
              "(bac + 4 * avg) / 5\n");
}

TEST(Show, WhatIsNoCandidateFileIsRefusedInEveryForm) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,A,1\n");
    CandT unterminated = makeCand("", "ab", 5, 6);
    // Every byte of the name is filled, so it has no terminator. This cannot be had from makeCand
    // with a text that fits.
    std::memset(unterminated.name, 'n', sizeof unterminated.name);
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 5, 6), unterminated}));
    // Long enough for three whole records, so the size does not give the text away. The few bytes
    // left over are no ground for refusal either, as the next test shows: the contents must be.
    writeFile(dir.at("text"), std::string(sizeof(CandT) * 3, 'x') + "Ann,ab,5,6\n");
    for (const char* file : {"cands", "text"}) {
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{}, {"--csv"}, {"--lines"}, {"--why"}, {"--summary"}}) {
            std::vector<std::string> args = form;
            args.emplace_back(file);
            const RunResult r = show(dir, args);
            EXPECT_EQ(r.status, 1) << file;
            // The first record of cands is sound, yet nothing of it may appear: the whole file has
            // to be judged before the first row goes out.
            EXPECT_EQ(r.out, "") << file;
            EXPECT_EQ(r.err, std::string(file) + ": not a file of candidate records\n") << file;
        }
    }
}

TEST(Show, TruncatedFileListsItsWholeRecords) {
    TempDir dir;
    writeFile(dir.at("cands"),
              recordBytes({makeCand("Ann", "ab", 9, 9), makeCand("Bob", "cd", 8, 8)}) + std::string(50, 'x'));
    // A tail shorter than a record is reported with its length, but the listing still succeeds.
    // The --check form is stricter and refuses such a file.
    const RunResult r = show(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, normalLine(1, "Ann", "ab", "9.000000", " 9.00", " 9.00") +
                         normalLine(2, "Bob", "cd", "8.000000", " 8.00", " 8.00"));
    EXPECT_EQ(r.err, "cands: 50 bytes at the end are not a whole record\n");
}

TEST(Show, FailuresAndUsage) {
    TempDir dir;
    // Places.txt is left out on purpose: the cases further down that expect it not to open depend
    // on that.
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 9, 9)}));
    const std::string usage = USAGE;
    // An option that cannot be parsed gets this short hint. Options that are known but do not go
    // together, or a wrong number of files, get the full usage text instead.
    const std::string tryHelp = "Try '" ADMISSION_SHOW_BIN " --help' for more information.\n";
    const CommandCase cases[] = {
        {{"missing"}, 1, "missing: No such file or directory\n"},
        // A file that says it holds nothing and holds text.
        {{"/proc/self/status"}, 1, "/proc/self/status: not a file of candidate records\n"},
        {{}, 2, usage},
        {{"--bogus", "cands"}, 2, ADMISSION_SHOW_BIN ": unrecognized option '--bogus'\n" + tryHelp},
        {{"-s", "cands"}, 2, ADMISSION_SHOW_BIN ": invalid option -- 's'\n" + tryHelp},
        {{"cands", "cands"}, 2, ADMISSION_SHOW_BIN ": one file at a time\n" + usage},
        {{"cands", "--places"}, 2, ADMISSION_SHOW_BIN ": option '--places' requires an argument\n" + tryHelp},
        {{"--bom", "cands"}, 2, ADMISSION_SHOW_BIN ": --bom goes with --csv\n" + usage},
        {{"--by-place", "--summary", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--why", "--by-place", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--why", "--successful", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--html", "--csv", "cands"},
         2,
         ADMISSION_SHOW_BIN ": --html and --lines have no CSV form\n" + usage},
        {{"--html", "--why", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--lines", "--csv", "cands"},
         2,
         ADMISSION_SHOW_BIN ": --html and --lines have no CSV form\n" + usage},
        {{"--lines", "--why", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--why", "cands"}, 1, "Cannot open file \"Places.txt\"\n: No such file or directory\n"},
        {{"--successful", "cands"}, 1, "Cannot open file \"Places.txt\"\n: No such file or directory\n"},
        {{"--check", "--csv", "cands"}, 2, ADMISSION_SHOW_BIN ": --check has no CSV form\n" + usage},
        {{"--seats-left", "--xlsx", "cands"},
         2,
         ADMISSION_SHOW_BIN ": --seats-left has no workbook form\n" + usage},
        {{"--check", "--why", "cands"}, 2, ADMISSION_SHOW_BIN ": one form at a time\n" + usage},
        {{"--scale", "0,20", "cands"}, 2, ADMISSION_SHOW_BIN ": --scale goes with --check\n" + usage},
        {{"--check", "--scale", "5,1", "cands"},
         2,
         ADMISSION_SHOW_BIN ": --scale wants MIN,MAX with MIN at most MAX, not '5,1'\n" + usage},
        {{"--check", "cands"}, 1, "Cannot open file \"Places.txt\"\n: No such file or directory\n"},
        {{"--summary", "--places", "other.txt", "cands"},
         1,
         "Cannot open file \"other.txt\"\n: No such file or directory\n"},
    };
    for (const CommandCase& c : cases) {
        const RunResult r = show(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Holds for every case: messages go to standard error, so output sent to a file never
        // mixes with them.
        EXPECT_EQ(r.out, "");
    }
    const RunResult help = show(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 finds the text only at the very start, so the help must begin with the
    // usage text and may go on after it.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    EXPECT_EQ(help.err, "");
    const RunResult version = show(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "admission-show " ADMISSION_VERSION "\n");
}

TEST(Show, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    // Nobody writes to this FIFO, so merely opening it for reading in the usual way would block.
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.at("dir"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // its writing end stays open: a read would wait
    // The path names a descriptor of the process that opens it, so the child must inherit the
    // reading end; pipe sets no close-on-exec flag, which allows that.
    const std::string pipePath = "/dev/fd/" + std::to_string(fds[0]);
    const CommandCase cases[] = {
        {{"fifo"}, 1, "fifo: Not a regular file\n"},
        {{pipePath}, 1, pipePath + ": Not a regular file\n"},
        {{"/dev/null"}, 1, "/dev/null: Not a regular file\n"},
        {{"--csv", "fifo"}, 1, "fifo: Not a regular file\n"},
        {{"dir"}, 1, "dir: Is a directory\n"},
    };
    for (const CommandCase& c : cases) {
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        o.timeoutSeconds = 10;  // SIGALRM ends a show that waits
        const RunResult r = runAdmission(dir, c.args, o);
        // A signal here would mean that the time limit struck: the program waited for data instead
        // of refusing the file.
        EXPECT_EQ(r.signal, 0) << c.err;
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // The ends are closed only after the loop, since the path made from fds[0] must stay valid for
    // its case.
    close(fds[0]);
    close(fds[1]);
}

TEST(Show, AnAnswerThatCannotBeWrittenFails) {
    // Whatever the answer would have been: findings and changes lost on the
    // way are no answer either.
    const struct {
        std::vector<std::string> args;
        int answered;  // the status when the answer arrives
    } cases[] = {
        {{"cands"}, 0},
        {{"--check", "cands"}, 3},
        {{"--changes", "old.ok", "cands"}, 4},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), "1\nab,Informatics,2\n");
        // The same record twice gives --check something to find, and old.ok holds Bo, who is not
        // in cands, so --changes has a change to report. Thus each form has a status of its own to
        // lose.
        writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 9, 9), makeCand("Ann", "ab", 9, 9)}));
        writeFile(dir.at("old.ok"), recordBytes({makeCand("Bo", "ab", 9, 9)}));
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        // The run with a working output comes first. It shows that the case does reach its usual
        // status, so the 1 below comes from the failed write alone.
        EXPECT_EQ(runAdmission(dir, c.args, o).status, c.answered) << c.args[0];
        // Every write to this device fails as if the disk were full.
        o.stdoutPath = "/dev/full";
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.status, 1) << c.args[0];
        // Only the end is compared, since a form may have written messages of its own before the
        // output fails, as --check does with its count of findings.
        EXPECT_TRUE(r.err.ends_with("stdout: No space left on device\n")) << c.args[0] << ": " << r.err;
    }
}

TEST(Show, APlacesFileWithAByteOrderMarkIsExplainedByTheCheck) {
    TempDir dir;
    writeFile(dir.at("Places.txt"),
              "\xEF\xBB\xBF"
              "1\r\nab,Informatics,2\r\n");
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 9, 9)}));
    // All three commands fail with this message; --check alone goes on to say what is wrong with
    // the line.
    const std::string count = "Invalid number of entries in options file\n";
    const struct {
        std::vector<std::string> args;
        const char* program;
        std::string err;
    } cases[] = {
        {{"--check", "cands"},
         ADMISSION_SHOW_BIN,
         count + "Places.txt:1: a UTF-8 byte order mark before the count, which is then no number: save the "
                 "file without it\n"},
        {{"--why", "cands"}, ADMISSION_SHOW_BIN, count},
        {{"--quiet", "cands"}, ADMISSION_BIN, count},
    };
    for (const auto& c : cases) {
        RunOptions o;
        o.program = c.program;
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // The admission stopped before it wrote any result, so the directory holds just the two files
    // made above.
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"}));
}

TEST_F(ShowTest, PlacesFromAnotherFile) {
    // The code ab has another name here than in Places.txt, so "Computing" in the output proves
    // which file was read. The code cd is not listed at all, and Di's row shows an empty place
    // instead of failing.
    writeFile(dir.at("other.txt"), "1\nab,Computing,2\n");
    const RunResult r = show(dir, {"--successful", "--places", "other.txt", "cands.ok"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, successLine(1, "Ann", "Computing", "9.000000", " 9.00", " 9.00") +
                         successLine(2, "Bob", "Computing", "8.000000", " 8.00", " 8.00") +
                         successLine(3, "Di", "", "6.000000", " 6.00", " 6.00"));
}

TEST_F(ShowTest, ByteOrderMarkBeforeEveryCsvForm) {
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
             {"--csv", "cands"}, {"--csv", "--successful", "cands.ok"}, {"--csv", "--summary", "cands.ok"}}) {
        std::vector<std::string> withBom = form;
        // The option goes in front, so it also has to be accepted before the --csv that it belongs
        // to.
        withBom.insert(withBom.begin(), "--bom");
        const RunResult plain = show(dir, form);
        const RunResult marked = show(dir, withBom);
        EXPECT_EQ(marked.status, 0);
        // The mark comes once, at the very start, and changes nothing after it.
        EXPECT_EQ(marked.out, bom + plain.out) << form[1];
    }
}

TEST(Show, TextThatCouldSteerATerminalIsShownNotObeyed) {
    TempDir dir;
    // The name of the place carries an escape sequence as well, because it is printed beside the
    // names of the candidates.
    writeFile(dir.at("Places.txt"), "1\nin,Info\033[2J,3\n");
    // A rejected row whose name retitles the terminal and clears it.
    RunOptions add;
    add.program = ADMISSION_ADD_BIN;
    // ESC is \033, BEL is \007, and \x9B is the one-byte form of ESC followed by [. The first row
    // is rejected because x is no bac score, so its text is quoted in an error message; the second
    // one is accepted.
    add.input = "name,options,bac,avg\n\033]0;pwned\007\033[2J,in,x,8\n\033]0;pwned\007Eve\x9B,in,7,8\n";
    const RunResult added = runAdmission(dir, {"--new", "--csv", "cands", "-"}, add);
    EXPECT_EQ(added.status, 3);
    EXPECT_EQ(added.err.find_first_of("\033\007\x9B"), std::string::npos) << added.err;
    // Messages show control bytes in caret form, the character 64 places up: ESC is 27 and gives
    // ^[, BEL is 7 and gives ^G. The [2J after the second ESC is ordinary text and stays, which
    // makes ^[[2J.
    EXPECT_NE(added.err.find("stdin:2: bac score is no number: ^[]0;pwned^G^[[2J,in,x,8\n"),
              std::string::npos)
        << added.err;
    // The other row, admitted alone.
    writeFile(dir.at("cands"), recordBytes({makeCand("\033]0;pwned\007Eve\x9B", "in", 7, 8)}));
    RunOptions viewer;
    viewer.program = ADMISSION_SHOW_BIN;
    // The output is not a terminal here, so a program reading it gets the stored bytes unchanged.
    // Escaping them in this case too would break such readers.
    const RunResult piped = runAdmission(dir, {"--why", "cands"}, viewer);
    EXPECT_NE(piped.out.find("\033]0;pwned\007Eve\x9B"), std::string::npos) << "the bytes as stored";
    // script runs a command on a pseudo-terminal, the way to make the programs see a terminal as
    // their output. Where it is not installed, the checks above have still been made.
    SKIP_UNLESS(access("/usr/bin/script", X_OK) == 0, "/usr/bin/script");
    RunOptions o;
    o.program = "/usr/bin/script";
    for (const std::string& command :
         {std::string(ADMISSION_SHOW_BIN) + " --why cands",
          std::string(ADMISSION_SHOW_BIN) + " --successful cands", std::string(ADMISSION_BIN) + " cands"}) {
        // With -e script passes on the exit status of the command, without which the check of the
        // status would say nothing about it. The transcript goes to /dev/null, as only the output
        // is wanted.
        const RunResult tty = runAdmission(dir, {"-qec", command, "/dev/null"}, o);
        EXPECT_EQ(tty.status, 0) << command << ": " << tty.err;
        EXPECT_EQ(tty.out.find_first_of("\033\007\x9B"), std::string::npos) << command << ": " << tty.out;
        // On a terminal each control byte becomes one question mark, and the text around it stays
        // readable.
        EXPECT_NE(tty.out.find("?]0;pwned?Eve?"), std::string::npos) << command << ": " << tty.out;
        EXPECT_NE(tty.out.find("Info?[2J"), std::string::npos) << command << ": " << tty.out;
    }
}

TEST(Show, UnreadableFile) {
    TempDir dir;
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "ab", 9, 9)}));
    chmod(dir.at("cands").c_str(), 0);
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    // Root may read a file whatever its mode, so under root the program has to run as another user
    // for the refusal to happen.
    o.asNobody = runningAsRoot();
    const RunResult r = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cands: Permission denied\n");
}

// Twelve records as a person would enter them, and Places.txt whose count
// leaves out its last place.
struct CheckTest : testing::Test {
    TempDir dir;
    // The count of 3 against four lines is itself one of the planted mistakes; tests that want a
    // clean file replace that first digit.
    const std::string places = "3\nin,Informatics,2\nph,Physics,1\nma,Mathematics,2\nar,Architecture,0\n";
    // Builds the set afresh on each call, so a test may alter its copy. Things that look odd but
    // are allowed belong to it: IN in capitals, two people named Cerny, and an average of 4.9.
    static std::vector<CandT> clean() {
        return {makeCand("Anna Cerny", "in ph", 9.2, 9.3), makeCand("Rosa Benes", "in", 9, 9.2),
                makeCand("Karel Dvorak", "ph", 8, 8.5),    makeCand("Jana Mala", "ma in", 7.5, 8),
                makeCand("Otto Lind", "ph ma", 7, 7.8),    makeCand("Pia Holm", "ma", 6.5, 7),
                makeCand("Rita Moss", "in", 6, 7.2),       makeCand("Emil Novak", "ph", 8.1, 6.9),
                makeCand("Frida Fiala", "IN", 7.9, 7.95),  makeCand("Quinn Pokorny", "in ph", 7, 7.9),
                makeCand("Elena Nemec", "ma", 5.5, 4.9),   makeCand("David Cerny", "ph", 5, 5.5)};
    }
    RunResult check(const std::vector<std::string>& args) const { return show(dir, args); }
};

TEST_F(CheckTest, FindsEachPlantedMistakeOnceAndChangesNothing) {
    // Index i is record i + 1 in the messages. Records 1 and 2 stay sound because records 3 and 4
    // repeat them, and the twelfth is left alone as well.
    std::vector<CandT> recs = clean();
    // The name differs from that of record 1 in its capitals alone, and the other fields differ,
    // so this must be found as the same name and not as the same record.
    recs[2] = makeCand("anna cerny", "ma", 8, 8.5);
    // A full copy has the same name too, but must give one finding and not two.
    recs[3] = recs[1];
    recs[4] = makeCand("Otto Lind", "ph ma", 95, 7.8);
    recs[5] = makeCand("Pia Holm", "xx", 6.5, 7);
    // One known code is enough to be placed, so here just the unknown zz is reported, whereas
    // record 6 has no known code at all.
    recs[6] = makeCand("Rita Moss", "in zz", 6, 7.2);
    recs[7] = makeCand("Emil Novak ", "ph", 8.1, 6.9);
    // The mark is a literal of its own because a hex escape takes in every hex digit that follows:
    // \xBF directly before the F of Frida would be read as one longer number.
    recs[8] = makeCand(
        "\xEF\xBB\xBF"
        "Frida Fiala",
        "IN", 7.9, 7.95);
    // The scores 7 and 7.9 give (7 + 4 * 7.9) / 5 = 7.72, not 9.9.
    recs[9].final = 9.9;
    // The final score no longer agrees with the average either, but the one finding about the
    // average must be all that is said.
    recs[10].avg = std::nan("");
    writeFile(dir.at("Places.txt"), places);
    writeFile(dir.at("cands"), recordBytes(recs));
    const std::vector<std::string> before = snapshot(dir.work);
    const RunResult r = check({"--check", "cands"});
    // Status 3 means findings. They go to standard output, one on a line, and the count goes to
    // standard error.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(
        r.out,
        "cands:3: warning: the same name as record 1\n"
        "cands:4: warning: the same as record 2\n"
        "cands:5: warning: the bac score 95 is outside 0 to 10\n"
        "cands:6: warning: no option names a known place in Places.txt\n"
        "cands:7: warning: the option zz names no place in Places.txt\n"
        "cands:8: warning: blanks at an end of the name\n"
        "cands:9: warning: a byte order mark in the name\n"
        "cands:10: warning: the final score 9.9 is not (bac + 4 * avg) / 5: made or changed by hand\n"
        "cands:11: warning: the average score is no number\n"
        "Places.txt:1: the count 3 is lower than the 4 place lines that follow: the last is never read\n");
    EXPECT_EQ(r.err, "12 records checked with Places.txt: 10 findings\n");
    EXPECT_EQ(snapshot(dir.work), before);
    // A scale of its own, and places from another file.
    writeFile(dir.at("other.txt"), "3\nin,Informatics,2\nph,Physics,1\nma,Mathematics,2\n");
    // Two of the ten findings fall away, which leaves 8: a bac score of 95 lies within 0 to 100,
    // and the count in other.txt matches its three lines.
    const RunResult scaled = check({"--check", "--scale", "0,100", "--places", "other.txt", "cands"});
    EXPECT_EQ(scaled.status, 3);
    EXPECT_EQ(scaled.out.find("bac score"), std::string::npos);
    EXPECT_EQ(scaled.out.find("Places.txt"), std::string::npos);
    EXPECT_NE(scaled.out.find("cands:6: warning: no option names a known place in other.txt\n"),
              std::string::npos);
    EXPECT_EQ(scaled.err, "12 records checked with other.txt: 8 findings\n");
}

TEST_F(CheckTest, CleanRecordsGiveNoFinding) {
    // Replaces the leading 3 by 4, so the count agrees with the four place lines.
    writeFile(dir.at("Places.txt"), "4" + places.substr(1));
    writeFile(dir.at("cands"), recordBytes(clean()));
    const RunResult r = check({"--check", "cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "12 records checked with Places.txt: 0 findings\n");
}

TEST_F(CheckTest, WhatIsNoCandidateFileIsRefused) {
    writeFile(dir.at("Places.txt"), places);
    const std::string whole = recordBytes(clean());
    // The plain listing shows the whole records of such a file and succeeds; the check refuses it
    // outright and reports no findings for the records before the tail.
    writeFile(dir.at("cut"), whole + std::string(50, 'x'));
    // The size is exactly that of two records, so here the contents alone must lead to the
    // refusal.
    writeFile(dir.at("text"), std::string(sizeof(CandT) * 2, 'x'));
    for (const char* file : {"cut", "text"}) {
        const RunResult r = check({"--check", file});
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "") << file;
        EXPECT_EQ(r.err, std::string(file) + ": not a file of candidate records\n") << file;
    }
    const RunResult missing = check({"--check", "missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "missing: No such file or directory\n");
}

}  // namespace
