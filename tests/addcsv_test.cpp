// admission-add --csv: spreadsheets' exports added as candidates, and the
// CSV of admission-show read back into the same records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

// Spreadsheet exports are given to the add program as CSV, and the records it writes are compared
// with the expected ones byte for byte. A table covers the accepted and refused forms; the round
// trips then go from records to CSV or lines through the show program and back through the add
// program. The last two tests bound the memory used, one with an endless source and one with a
// large column that is not wanted.
RunResult add(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_ADD_BIN;
    return runAdmission(dir, args, o);
}

// The show program only prints; tests write its output to a file themselves before handing it to
// add.
RunResult show(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    return runAdmission(dir, args, o);
}

// Records compared byte for byte, so scores are compared bit for bit.
void expectSameRecords(const std::vector<CandT>& got, const std::vector<CandT>& want,
                       const std::string& what) {
    // Unequal sizes end this function here, so the loop never reads past the shorter list. The
    // calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Comparing bytes tells -0.0 from 0.0, which == would not, and includes the bytes after
        // the end of a name.
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(CandT)), 0)
            << what << ": record " << i << " (" << want[i].name << ")";
    }
}

struct AddCase {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    int status;
    std::string err;
    std::vector<CandT> recs;  // in cands afterwards; none: no file
};

// Each row runs in its own directory, always with --new, so a batch that adds nothing must leave
// no candidate file.
TEST(AddCsv, ExportsGiveTheRecordsTheyHoldAndBadRowsAreRejected) {
    const AddCase cases[] = {
        {"a decimal-comma export",
         "\xEF\xBB\xBFname;options;bac;avg\r\n\"Nov\xC3\xA1k, Jan\";ab at;7,5;8,25\r\nBo;cd;9;6,5\r\n",
         {},
         0,
         "2 added, 0 rejected, 0 warnings\n",
         {makeCand("Nov\xC3\xA1k, Jan", "ab at", 7.5, 8.25), makeCand("Bo", "cd", 9, 6.5)}},
        {"tabs, the columns in another order and an extra column",
         "Average\tRemark\tBac\tName\tCodes\n9.54\t\"late, \"\"but\"\" fine\"\t5.22\tTomas Vrielek\tab at eb "
         "et\n",
         {},
         0,
         "1 added, 0 rejected, 0 warnings\n",
         {makeCand("Tomas Vrielek", "ab at eb et", 5.22, 9.54)}},
        {"Windows-1252 converted, with letters an earlier export lost",
         "name,options,bac,avg\r\nJ\xE9r\xF4me M\xFCller,ab,6,7\r\nAnna,cd,7,8\r\nIoana ??giewnik,ab,5,6\r\n",
         {"--encoding", "windows-1252"},
         0,
         "in.csv:4: warning: ? where a letter would stand in the name: letters may have been lost in an "
         "export: "
         "Ioana ??giewnik,ab,5,6\n"
         "3 added, 0 rejected, 1 warning\n",
         {makeCand("J\xC3\xA9r\xC3\xB4me M\xC3\xBCller", "ab", 6, 7), makeCand("Anna", "cd", 7, 8),
          makeCand("Ioana ??giewnik", "ab", 5, 6)}},
        {"columns as the office names them",
         "Surname;Given name;Programme;Bac score;Average\r\nNov\xC3\xA1k;Jan;ab;7,5;8\r\n",
         {"--column", "name=Surname", "--column", "name=Given name", "--join", ", ", "--column",
          "options=Programme", "--column", "bac=Bac score"},
         0,
         "1 added, 0 rejected, 0 warnings\n",
         {makeCand("Nov\xC3\xA1k, Jan", "ab", 7.5, 8)}},
        {"a column given that is missing",
         "Surname,options,bac,avg\nNov\xC3\xA1k,ab,7,8\n",
         {"--column", "name=Surname", "--column", "name=Given name"},
         1,
         "in.csv: no header naming the columns name, options, bac and avg (missing \"Given name\")\n",
         {}},
        {"a row longer than 1 MiB ends the rows",
         "name,options,bac,avg\nAnna,ab,7,8\nBo,ab,5," + std::string(1 << 20, '6') + "\nCy,ab,5,6\n",
         {},
         3,
         "in.csv:3: row longer than 1 MiB: Bo,ab,5," + std::string(1015, '6') +
             "\n1 added, 1 rejected, 0 warnings\n",
         {makeCand("Anna", "ab", 7, 8)}},
        // The rows that happen to be ASCII are not added alone, nor is a
        // file made of them.
        {"Windows-1252 taken for UTF-8",
         "name,options,bac,avg\r\nJ\xE9r\xF4me,ab,6,7\r\nAnna,cd,7,8\r\nZo\xEB,ab,5,6\r\n",
         {},
         3,
         "in.csv:2: no UTF-8 text here and in 1 more rows: nothing added; save the file as CSV UTF-8, or "
         "give "
         "the code page it was saved in (--encoding windows-1252)\n"
         "0 added, 2 rejected, 0 warnings\n",
         {}},
        {"no header",
         "Anna,ab,7,8\n",
         {},
         1,
         "in.csv: no header naming the columns name, options, bac and avg (missing name, options, bac and "
         "avg)\n",
         {}},
        {"a column twice",
         "name,options,codes,bac,avg\nAnna,ab,cd,7,8\n",
         {},
         1,
         "in.csv: the header names the options column twice (options and codes)\n",
         {}},
        {"an unterminated quote, a line break in a name, scores that are no finite numbers",
         "name,options,bac,avg\n\"Two\nLines\",ab,1,2\nNan,ab,nan,5\nBig,ab,7,1e999\nHex,ab,0x10,5\n"
         "Anna,ab,7,8\nOpen,\"ab,7,8\nBo,cd,5,6\n",
         {},
         3,
         "in.csv:2: a line break in the name: \"Two\nLines\",ab,1,2\n"
         "in.csv:4: bac score is no number: Nan,ab,nan,5\n"
         "in.csv:5: average score is no number: Big,ab,7,1e999\n"
         "in.csv:6: bac score is no number: Hex,ab,0x10,5\n"
         "in.csv:8: a quote that is never closed: Open,\"ab,7,8\n"
         "1 added, 5 rejected, 0 warnings\n",
         {makeCand("Anna", "ab", 7, 8)}},
        {"a decimal comma that split a score",
         "name,options,bac,avg\nAnna,ab,7,5,8.2\n",
         {},
         3,
         "in.csv:2: 5 fields where the header has 4: Anna,ab,7,5,8.2\n0 added, 1 rejected, 0 warnings\n",
         {}},
        {"--strict",
         "name,options,bac,avg\n Anna,ab,7,8\n",
         {"--strict"},
         3,
         "in.csv:2: warning: blanks at an end of the name:  Anna,ab,7,8\ncands: nothing added (--strict)\n"
         "0 added, 0 rejected, 1 warning\n",
         {}},
        {"names only CSV keeps, and the prefix against formulas undone",
         "name,options,bac,avg\r\n\"@home, Al\",ab,7,8\r\n'=SUM(1+1),ab,6,7\r\n\"''quoted\",'-ab,5,6\r\n",
         {},
         0,
         "3 added, 0 rejected, 0 warnings\n",
         {makeCand("@home, Al", "ab", 7, 8), makeCand("=SUM(1+1)", "ab", 6, 7),
          makeCand("'quoted", "-ab", 5, 6)}},
    };
    for (const AddCase& c : cases) {
        TempDir dir;
        writeFile(dir.at("in.csv"), c.csv);
        // The case's own options go before the two file names, and the program reads in.csv as its
        // only source.
        std::vector<std::string> args = {"--new", "--csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"cands", "in.csv"});
        const RunResult r = add(dir, args);
        EXPECT_EQ(r.status, c.status) << c.what;
        // No Places.txt here: said once for every batch whose rows are read.
        const std::string unchecked =
            c.status == 1 ? "" : "Places.txt: No such file or directory (option codes are not checked)\n";
        EXPECT_EQ(r.err, unchecked + c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        if (c.recs.empty()) {
            EXPECT_FALSE(fileExists(dir.at("cands"))) << c.what;
        } else {
            expectSameRecords(parseRecords(readFile(dir.at("cands"))), c.recs, c.what);
        }
    }
}

// Names a line cannot hold, and those a spreadsheet would take for a formula.
const char* const HARD_NAMES[] = {
    "Nov\xC3\xA1k, Jan",
    "say \"hi\"",
    "semi;colon",
    "tab\there",
    "\xC3\x89lodie \xC5\xBDi\xC5\xBEkov\xC3\xA1",
    "=SUM(1+1)",
    "+420 Adam",
    "-Minus",
    "@home",
    " blank at both ends ",
    "O'Brien",
    "\"quoted\"",
    ",comma first",
    "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99",
    "'=quoted formula",
    "''two quotes",
    "'",
    "\tTab first",
};

// With 18 names and 8 options the two lists run out of step, so the same name is met with
// different options. Record 20, for example, gets "semi;colon20" with "@c d".
const char* const OPTIONS[] = {"ab", "ab cd ef", "=x", "-ab", "@c d", "a;b", "a,b", "'+x"};

// Finite doubles of every kind: any bits, with the formula's final score.
std::vector<CandT> hardRecords(std::size_t n) {
    // The fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937_64 bits(20261222);
    std::vector<CandT> recs;
    while (recs.size() < n) {
        const std::size_t i = recs.size();
        double scores[2];
        for (double& s : scores) {
            // Random bits may also form an infinity or a NaN, which an import rejects as no finite
            // number, so those are drawn again.
            do {
                s = std::bit_cast<double>(bits());
            } while (!std::isfinite(s));
        }
        if (i % 3 == 0) {
            // Every third record gets a score from 0.00 to 9.99 here, because random bits hardly
            // ever give a number as short as a real score.
            scores[0] = static_cast<double>(bits() % 1000) / 100;  // also everyday scores
        }
        // The first 18 names are used exactly as listed. Later ones get their index appended,
        // which keeps all names different.
        const std::string name = std::string(HARD_NAMES[i % std::size(HARD_NAMES)]) +
                                 (i < std::size(HARD_NAMES) ? "" : std::to_string(i));
        recs.push_back(makeCand(name.c_str(), OPTIONS[i % std::size(OPTIONS)], scores[0], scores[1]));
    }
    // One record more than asked for: a zero whose sign must survive, and the smallest positive
    // double, which printing with too few digits would lose.
    recs.push_back(makeCand("Zero", "ab", -0.0, 4.9406564584124654e-324));
    return recs;
}

TEST(AddCsv, TheCsvOfAFileGivesItsRecordsBackBitForBit) {
    const std::vector<CandT> recs = hardRecords(40);
    for (const bool bom : {false, true}) {
        TempDir dir;
        writeFile(dir.at("F"), recordBytes(recs));
        std::vector<std::string> args = {"--csv", "F"};
        // The mark is written by show only; add is given no option for it and has to cope with
        // both files.
        if (bom) {
            args.insert(args.begin(), "--bom");
        }
        const RunResult csv = show(dir, args);
        ASSERT_EQ(csv.status, 0) << csv.err;
        writeFile(dir.at("f.csv"), csv.out);
        const RunResult added = add(dir, {"--new", "--csv", "G", "f.csv"});
        EXPECT_EQ(added.status, 0) << added.err;
        expectSameRecords(parseRecords(readFile(dir.at("G"))), recs, bom ? "with --bom" : "without --bom");
    }
}

// What a CSV import makes, a line can hold: --lines gives it back through
// admission-add, and admission-edit opens it.
TEST(AddCsv, EveryRecordOfAnImportIsACandidateLine) {
    TempDir dir;
    writeFile(
        dir.at("in.csv"),
        "name,options,bac,avg\n\"Nov\xC3\xA1k, Jan\",ab,7,8\n\"\"\"Quoted\"\" Name\",cd,5,6\n@home,ab,7,8\n"
        "\"\"\"Bob\"\"\",\"ab, cd\",6,7\nAnn,ab,1,2\n");
    ASSERT_EQ(add(dir, {"--new", "--csv", "cands", "in.csv"}).status, 0);
    const std::string bytes = readFile(dir.at("cands"));
    ASSERT_EQ(namesIn(dir.at("cands")),
              (std::vector<std::string>{"Nov\xC3\xA1k, Jan", "\"Quoted\" Name", "@home", "\"Bob\"", "Ann"}));

    const RunResult lines = show(dir, {"--lines", "cands"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    // A field is quoted only where a plain line would be misread: for a comma, for a quote, and
    // for a name that starts with @, which must not be taken for the end mark. Ann's line stays
    // bare, and the editor script below relies on that.
    EXPECT_EQ(lines.out,
              "\"Nov\xC3\xA1k, Jan\",ab,7,8\n\"\"\"Quoted\"\" Name\",cd,5,6\n\"@home\",ab,7,8\n"
              "\"\"\"Bob\"\"\",\"ab, cd\",6,7\nAnn,ab,1,2\n");
    writeFile(dir.at("lines"), lines.out);
    const RunResult again = add(dir, {"--new", "G", "lines"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(readFile(dir.at("G")) == bytes);

    // One score corrected in the editor; every other record as it was.
    const std::string editor = dir.root + "/fix.sh";
    // The program passes the file to edit as the first argument. The pattern is tied to both ends
    // of the line, so it changes Ann's line or nothing.
    writeFile(editor, "#!/bin/sh\nsed -i 's/^Ann,ab,1,2$/Ann,ab,1,2.5/' \"$1\"\n");
    chmod(editor.c_str(), 0755);
    RunOptions o;
    o.program = ADMISSION_EDIT_BIN;
    // VISUAL is emptied so that a setting in the tester's environment cannot win over the script.
    // The script and the temporary files stay outside the working directory.
    o.env = {"VISUAL=", "EDITOR=" + editor, "TMPDIR=" + dir.root};
    const RunResult edit = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(edit.err, "cands: 5 candidates written\n");
    const std::string edited = readFile(dir.at("cands"));
    ASSERT_EQ(edited.size(), bytes.size());
    // With five records of 112 bytes, Ann's starts at byte 448. Everything before it must be
    // unchanged, and her new score of 2.5 is exact in binary, so it can be compared with ==.
    const std::size_t last = bytes.size() - sizeof(CandT);
    EXPECT_TRUE(edited.compare(0, last, bytes, 0, last) == 0);
    EXPECT_EQ(parseRecords(edited).back().avg, 2.5);
}

// Memory grows with the records kept, not with the bytes of the source.
#if !defined(__SANITIZE_ADDRESS__)
TEST(AddCsv, ASourceWithoutLineEndsCannotFillTheMemory) {
    const char* const prlimit = "/usr/bin/prlimit";
    SKIP_UNLESS(std::filesystem::exists(prlimit), "prlimit");
    TempDir dir;
    const std::string before = recordBytes({makeCand("Ann", "ab", 7, 8)});
    writeFile(dir.at("cands"), before);
    RunOptions o;
    o.program = prlimit;
    // The source never ends and never has a line end, so a reader that collected a whole row first
    // would hit the limit of about 205 MB of address space. The run must fail for another reason
    // and leave the file alone. AddressSanitizer reserves far more address space than that, so the
    // test is left out of such builds.
    const RunResult r =
        runAdmission(dir, {"--as=204800000", ADMISSION_ADD_BIN, "--csv", "cands", "/dev/zero"}, o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("Cannot allocate memory"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.at("cands")), before);
}
#endif

TEST(AddCsv, AColumnThatIsNotReadCostsNoMemory) {
    // The peak is measured from outside by GNU time; where it is not installed, the test is
    // skipped.
    SKIP_UNLESS(access("/usr/bin/time", X_OK) == 0, "GNU time");
    TempDir dir;
    // 100,000 rows of about 850 bytes, their records 11.2 MB.
    {
        std::string csv = "name,options,remark,bac,avg\n";
        const std::string remark(820, 'r');
        std::FILE* f = std::fopen(dir.at("big.csv").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(csv.c_str(), f);
        for (int i = 0; i < 100000; ++i) {
            // The scores change with the row: row 47 gets 7.5 and 4.25. The numbered names are all
            // different.
            std::fprintf(f, "Candidate %06d,ab cd,%s,%d.5,%d.25\n", i, remark.c_str(), i % 10, (i / 10) % 10);
        }
        std::fclose(f);
    }
    RunOptions o;
    o.program = "/usr/bin/time";
    const RunResult r =
        runAdmission(dir, {"-f", "peak %M", ADMISSION_ADD_BIN, "--new", "--csv", "cands", "big.csv"}, o);
    ASSERT_NE(r.err.find("100000 added, 0 rejected"), std::string::npos) << r.err.substr(0, 300);
    // The output of time follows the program's own in the same text, so the last "peak " is the
    // one to read. %M gives KiB.
    const long peakKiB = std::stol(r.err.substr(r.err.rfind("peak ") + 5));
    const long records = 100000 * static_cast<long>(sizeof(CandT));
    // The records take 11.2 MB, so the bound is twice that plus 64 MiB, about 89.5 MB. Keeping the
    // remarks as well would need 82 MB for them and 11.2 MB for the records, 93.2 MB, and would go
    // over it.
    EXPECT_LE(peakKiB * 1024, 2 * records + (64L << 20)) << peakKiB << " KiB";
}

}  // namespace
