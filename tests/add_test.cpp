// admission-add: candidate lines appended to a candidate file, each checked
// as a person typed it, the batch landing whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "support.hpp"
#include "texts.hpp"

namespace {

// Each test runs the real program as a child process in a fresh temporary directory, then compares
// exit status, error text and the files left behind with exact expectations. The cases agree on
// the status: 0 when the batch was added, 3 when a line was rejected or a batch held back for its
// content, 1 for trouble with a file, 2 for a wrong command line. A warning alone leaves the
// status at 0 unless --strict is given. Many cases also compare the candidate file byte for byte,
// so that a refusal is seen to have changed nothing.
const std::vector<CandT> NO_RECORDS;
// The first line counts the entries after it. Codes ab, cd and ef are known here, so a test that
// wants a warning about a code uses another one, such as nu.
const std::string PLACES = "3\nab,Informatics,2\ncd,Physics,2\nef,Arts,0\n";
// Said once where the working directory has no Places.txt.
const std::string UNCHECKED = "Places.txt: No such file or directory (option codes are not checked)\n";

// The input becomes the program's standard input. It is read when the arguments name no text file
// after the candidate file, or where they give "-".
RunResult add(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions o;
    o.program = ADMISSION_ADD_BIN;
    o.input = input;
    return runAdmission(dir, args, o);
}

// The first input line is where the bundled example below gives a file name. Left empty, it lets
// the candidate lines follow on the same input, and the "@" line ends them.
RunResult enter(const TempDir& dir, const std::string& lines) {
    RunOptions o;
    o.input = "\n" + lines + "@\n";
    return runAdmission(dir, {"cands"}, o);
}

// What a run prints from its ranking on: the same whether the candidates
// were entered or found in the file.
std::string fromRanking(const std::string& out) { return out.substr(out.find(sortedHeader("cands"))); }

// Two directories get the same five candidates: one all at once, the other three by entry and two
// by a later batch. A second ranking run in the batch directory then has to give the ranking and
// files of the single run.
TEST(Add, ALateBatchAndTheRunOnItEqualEnteringAllLinesAtOnce) {
    // No two final scores alike, so the order of entry cannot matter.
    const std::string first = "Tomas Vrielek,ab at eb et,5.22,9.54\nZed Cole,ef cd,7,6\nAnn Lee,ab cd,9,8\n";
    const std::string late = "Mia Sand,cd,6,7.5\nBo Hill,ab,9.5,9\n";
    TempDir once;
    writeFile(once.at("Places.txt"), PLACES);
    const RunResult all = enter(once, first + late);
    ASSERT_EQ(all.status, 0);

    TempDir batches;
    writeFile(batches.at("Places.txt"), PLACES);
    ASSERT_EQ(enter(batches, first).status, 0);
    writeFile(batches.at("late.txt"), late);
    const RunResult added = add(batches, {"cands", "late.txt"});
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err, "2 added, 0 rejected, 0 warnings\n");
    const RunResult run = runAdmission(batches, {"cands"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Only the part from the ranking on is compared, because what comes before it differs: one run
    // took its candidates from input, the other found them in the file.
    EXPECT_EQ(fromRanking(run.out), fromRanking(all.out));
    // The contents are compared whole, so a record appended by the batch must equal an entered one
    // down to its last byte. The file name goes into the message because the loop would not show
    // which one differed.
    for (const char* f : {"cands", "cands.ok", "cands.ko"}) {
        EXPECT_EQ(readFile(batches.at(f)), readFile(once.at(f))) << f;
    }
}

// A round trip: the example is entered, printed as lines by the show program, and those lines are
// piped into a new file. The copy may differ from the original in its alignment bytes only.
TEST(Add, TheBundledExampleGoesThroughItsLinesIntoTheSameRecords) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), readFile(EXAMPLES_DIR "/Places.txt"));
    writeFile(dir.at("candidates.txt"), readFile(EXAMPLES_DIR "/candidates.txt"));
    RunOptions o;
    o.input = "candidates.txt\n";
    ASSERT_EQ(runAdmission(dir, {"cands"}, o).status, 0);
    // Alignment bytes that are not zero: the only bytes a line does not keep.
    std::vector<CandT> original = parseRecords(readFile(dir.at("cands")));
    ASSERT_EQ(original.size(), 40u);
    for (std::size_t i = 0; i < original.size(); ++i) {
        // Record i gets the fill value i + 1, so 1 to 40 for the forty records: never zero, and
        // different for each record. The comparison below could not tell dropped bytes from kept
        // ones if they had been zero from the start.
        std::memset(original[i].align, static_cast<int>(i + 1), sizeof original[i].align);
    }
    writeFile(dir.at("cands"), recordBytes(original));

    RunOptions show;
    show.program = ADMISSION_SHOW_BIN;
    const RunResult lines = runAdmission(dir, {"--lines", "cands"}, show);
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.err, "");
    const RunResult added = add(dir, {"--new", "copy"}, lines.out);  // from standard input
    EXPECT_EQ(added.status, 0) << added.err;
    const std::vector<CandT> copy = parseRecords(readFile(dir.at("copy")));
    ASSERT_EQ(copy.size(), original.size());
    for (std::size_t i = 0; i < copy.size(); ++i) {
        CandT expected = original[i];
        // The whole record is compared with memcmp, alignment included, so the expected copy must
        // have it zeroed. Scores are thereby compared by their bits, and a digit lost in the
        // printed line would show.
        std::memset(expected.align, 0, sizeof expected.align);
        EXPECT_EQ(std::memcmp(&copy[i], &expected, sizeof expected), 0) << original[i].name;
    }
}

// The table is written out as one file and run as one batch, so the cases influence each other:
// line numbers follow from their position, and the duplicate-name cases depend on candidates
// accepted earlier. A row inserted in the middle moves the numbers after it, which the loop works
// out, but the totals and the name list at the end must be changed by hand.
TEST(Add, EveryRejectionAndWarningOnce) {
    using namespace std::string_literals;
    struct Case {
        std::string line;
        std::string report;   // after "late.txt:LINE: "; empty when there is none
        std::string shown{};  // the line in the report, where it is not the line as typed
    };
    const std::string nul = "the line holds a NUL byte";
    // The first four fields are fine and take 11 characters, so with the 1100 that follow the line
    // has 1111 and is rejected for its length alone, not warned about for its trailing text.
    const std::string longLine = "Ned,ab,5,6," + std::string(1100, 'x');
    // Some rows sit just past a limit: 61 bytes of name against 60, and eight codes of two letters
    // with seven blanks, 23 bytes, against 20. The first row starts with a byte order mark that
    // must not become part of the name, or ANN LEE would not match it. Rejected lines leave no
    // name behind: Cy is accepted later without a duplicate warning although an earlier Cy line
    // was rejected. The end mark has to stay next to last, since the line after it is not read.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "Ann Lee,ab cd,9,8",
         ""},
        {"", ""},
        {" \t", ""},
        {",ab,5,6", "no name"},
        {"Fay", "options, bac and average score missing"},
        {std::string(61, 'n') + ",ab,5,6", "name longer than 60 bytes"},
        {"Gil,,5,6", "no options"},
        {"Hal,ab", "bac and average score missing"},
        {"Ian,ab cd ab cd ab cd ab cd,5,6", "options longer than 20 bytes"},
        {"Ivy,ab,", "bac score missing"},
        {"Jo,ab,five,6", "bac score is no number"},
        {"Kim,ab,5.22 ,9.54", "blank between the bac score and its comma"},
        {"Lou,ab,5,", "average score missing"},
        {"Mo,ab,5,six", "average score is no number"},
        {longLine, "line longer than 1023 characters"},
        {"\0X,ab,7,8"s, nul, "^@X,ab,7,8"},
        {"Ann\0Lee,ab,7,8"s, nul, "Ann^@Lee,ab,7,8"},
        {"Bo,ab\0cd,7,8"s, nul, "Bo,ab^@cd,7,8"},
        {"Cy,ab,7\0,8"s, nul, "Cy,ab,7^@,8"},
        {"Di,ab,7,8\0"s, nul, "Di,ab,7,8^@"},
        {"Ed,ab,7,8 \0\0 trailing"s, nul, "Ed,ab,7,8 ^@^@ trailing"},
        {"\0"s, nul, "^@"},
        {"\0\r"s, nul, "^@"},  // CRLF ends it as any line
        {"Bob,ab,95,8", "warning: the bac score 95 is outside 0 to 10"},
        {"Cy,ab,9,-1", "warning: the average score -1 is outside 0 to 10"},
        {"Anna,cd,7,5,8,2", "warning: a decimal comma may have split a score (read as bac 7, average 5)"},
        {"Eve,ab,5,6,late entry", "warning: text after the average score is ignored"},
        {"old timer,cd,5,5", "warning: the same name as a candidate in cands"},
        {"ANN LEE,cd,6,6", "warning: the same name as late.txt:1"},
        {"Dan,ab nu,5,6", "warning: the option nu names no place in Places.txt"},
        {" Dee,ab,5,6", "warning: blanks at an end of the name"},
        {"Gus,ab ,5,6", "warning: blanks at an end of the options"},
        {"@", "warning: end mark: 1 line after it not read"},
        {"Not Read,ab,5,6", ""},
    };
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    // This record is what "old timer" collides with, which shows that names already in the file
    // are compared too, without regard to case.
    writeFile(dir.at("cands"), recordBytes({makeCand("Old Timer", "ab", 5, 5)}));
    std::string text;
    std::string expected;
    int n = 0;
    for (const Case& c : cases) {
        text += c.line + "\n";
        ++n;
        if (!c.report.empty()) {
            // A report repeats at most 1023 characters of the line, which matters for the overlong
            // row only. Rows with NUL bytes give their own text, since those bytes are printed as
            // ^@.
            const std::string typed = c.shown.empty() ? c.line.substr(0, 1023) : c.shown;
            expected += "late.txt:" + std::to_string(n) + ": " + c.report + ": " + typed + "\n";
        }
    }
    writeFile(dir.at("late.txt"), text);
    const RunResult r = add(dir, {"cands", "late.txt"});
    // The status tells of rejected lines although ten others were added: without --strict, a
    // rejection does not hold back the rest of the batch.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected + "10 added, 20 rejected, 10 warnings\n");
    // Accepted lines follow the existing record in the order typed. The leading blank of " Dee" is
    // kept, as the warning does not change the name, and "Not Read" is absent because it stands
    // after the end mark.
    EXPECT_EQ(namesIn(dir.at("cands")),
              (std::vector<std::string>{"Old Timer", "Ann Lee", "Bob", "Cy", "Anna", "Eve", "old timer",
                                        "ANN LEE", "Dan", " Dee", "Gus"}));
}

// A zero byte would cut the line short, the rest of it read as something
// else: the whole line is rejected instead (the table above has it wherever
// the byte is), also when it is the only line.
TEST(Add, ALoneLineHoldingANulByteAddsNothing) {
    using namespace std::string_literals;
    TempDir dir;
    writeFile(dir.at("cands"), recordBytes({makeCand("Old Timer", "ab", 5, 5)}));
    const std::string before = readFile(dir.at("cands"));
    // The s suffix keeps the whole literal. As a plain C string it would end at its first byte,
    // and the program would get no input at all.
    const RunResult piped = add(dir, {"cands"}, "\0X,ab,7,8\n"s);
    EXPECT_EQ(piped.status, 3);
    EXPECT_EQ(
        piped.err,
        UNCHECKED + "stdin:1: the line holds a NUL byte: ^@X,ab,7,8\n0 added, 1 rejected, 0 warnings\n");
    EXPECT_EQ(readFile(dir.at("cands")), before);
}

// One batch is drawn from two sources, a file and then "-". Line numbers start again for each
// source, so the second piped line is stdin:2 and not stdin:3.
TEST(Add, ScaleAndPlacesChangeTheChecksAndStandardInputIsNamedStdin) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("other.txt"), "1\nnu,Nursing,5\n");
    writeFile(dir.at("late.txt"), "Bob,ab,95,8\n");
    // With the scale 0 to 100 the score 95 passes and 101 does not. The code ab is in Places.txt
    // but draws a warning, because --places replaces that file instead of adding to it. NU matches
    // nu, so case does not matter, and Dan's line passes without a word.
    const RunResult r =
        add(dir, {"--new", "--scale", "0,100", "--places", "other.txt", "cands", "late.txt", "-"},
            "Dan,NU,5,6\nEd,nu,5,101\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "late.txt:1: warning: the option ab names no place in other.txt: Bob,ab,95,8\n"
              "stdin:2: warning: the average score 101 is outside 0 to 100: Ed,nu,5,101\n"
              "3 added, 0 rejected, 2 warnings\n");
    // Without Places.txt, codes are not checked at all, and the person is
    // told so once.
    TempDir none;
    // Neither zz nor yy is warned about, and the notice appears once for two lines. It does not
    // count as a warning in the totals.
    const RunResult unchecked = add(none, {"--new", "cands"}, "Dan,zz,5,6\nEd,yy,5,6\n");
    EXPECT_EQ(unchecked.status, 0);
    EXPECT_EQ(unchecked.err, UNCHECKED + "2 added, 0 rejected, 0 warnings\n");
}

TEST(Add, StrictAddsNothingUnlessEveryLineIsAcceptedWithoutAWarning) {
    const std::vector<CandT> before = {makeCand("Old Timer", "ab", 5, 5)};
    struct Case {
        std::string input;
        int status;
        std::string err;
    };
    // Ann's line is good in every case, so the first two show that one warning or one rejection on
    // another line is enough to keep her out too. The totals then say 0 added.
    const Case cases[] = {
        {"Ann,ab,5,6\nBob,ab,95,6\n", 3,
         "stdin:2: warning: the bac score 95 is outside 0 to 10: Bob,ab,95,6\n"
         "cands: nothing added (--strict)\n0 added, 0 rejected, 1 warning\n"},
        {"Ann,ab,5,6\nBob,,5,6\n", 3,
         "stdin:2: no options: Bob,,5,6\ncands: nothing added (--strict)\n0 added, 1 rejected, 0 warnings\n"},
        {"Ann,ab,5,6\nBob,cd,7,6\n", 0, "2 added, 0 rejected, 0 warnings\n"},
    };
    for (const Case& c : cases) {
        // Both starts are tried because "nothing added" looks different for each: an existing file
        // must keep its bytes, while a file asked for with --new must not be there at all.
        for (const bool existing : {true, false}) {
            TempDir dir;
            writeFile(dir.at("Places.txt"), PLACES);
            if (existing) {
                writeFile(dir.at("cands"), recordBytes(before));
            }
            const RunResult r = add(dir,
                                    existing ? std::vector<std::string>{"--strict", "cands"}
                                             : std::vector<std::string>{"--new", "--strict", "cands"},
                                    c.input);
            EXPECT_EQ(r.status, c.status) << c.input;
            EXPECT_EQ(r.err, c.err) << c.input;
            if (c.status == 0) {
                EXPECT_EQ(namesIn(dir.at("cands")).size(), existing ? 3u : 2u);
            } else if (existing) {
                EXPECT_EQ(readFile(dir.at("cands")), recordBytes(before)) << c.input;
            } else {
                EXPECT_FALSE(fileExists(dir.at("cands"))) << c.input;
            }
        }
    }
}

// A CSV file given without --csv would give records of its rows with the
// fields in other places, a workbook without --xlsx rows of zip bytes, a
// candidate file stretches of its records: the whole batch is refused at
// its first line.
TEST(Add, AFileInAnotherFormReadAsLinesAddsNothing) {
    using namespace std::string_literals;
    const std::vector<CandT> before = {makeCand("Old Timer", "ab", 5, 5)};
    const std::string csvSaid = ": a CSV header: give --csv to read the file as CSV: ";
    const struct {
        std::string input;
        std::string said;  // after "stdin:LINE"
        const char* option;
    } cases[] = {
        {"name,options,bac,avg\r\n\"Novák, Jan\",ab,9,7\r\n", "1" + csvSaid + "name,options,bac,avg",
         "--csv"},
        {"\n Name ; Codes ; BAC ; Average\nNovák, Jan;ab;9,74;6\nAnn;ab;7;8\n",
         "2" + csvSaid + " Name ; Codes ; BAC ; Average", "--csv"},
        {"avg\tname\tbac\topt\n7\tAnn\t9\tab\n", "1" + csvSaid + "avg\tname\tbac\topt", "--csv"},
        {"PK\x03\x04\x14\0\0\0\x08\0 ...\nAnn,ab,7,8\n"s,
         "1: a workbook (.xlsx or .ods): give --xlsx to read it: PK^C^D", "--xlsx"},
        {recordBytes({makeCand("Novák, Jan", "ab cd", 9, 7), makeCand("Ann", "ab", 7, 8)}),
         "1: a candidate file, not lines: admission-show --lines gives them: Novák, Jan", "its lines"},
        {recordBytes({makeCand("A", "", 9, 7)}),
         "1: a candidate file, not lines: admission-show --lines gives them: A", "its lines"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), recordBytes(before));
        const RunResult r = add(dir, {"cands"}, c.input);
        EXPECT_EQ(r.status, 3) << c.said;
        // Only the first line is counted as rejected, whatever follows it. The line "Ann,ab,7,8"
        // after the workbook's bytes would be valid by itself, but it is not added either.
        EXPECT_EQ(r.err, "stdin:" + c.said + "\ncands: nothing added (give " + c.option +
                             ")\n0 added, 1 rejected, 0 warnings\n");
        EXPECT_EQ(readFile(dir.at("cands")), recordBytes(before)) << c.said;
    }
}

// Text with NUL bytes is still lines, each rejected for them: UTF-16,
// candidate lines padded with zeros, a short last line with one, zeros.
TEST(Add, TextWithNulBytesIsNoCandidateFile) {
    using namespace std::string_literals;
    std::string utf16 = "\xff\xfe"s;
    // Each character is followed by a zero byte, which makes little-endian UTF-16 after the FF FE
    // mark. The zero after the line feed then starts a second line, so the check below looks at
    // the beginning of the error text only.
    for (const char ch : "Novak Jan with a long name of more than sixty-one letters,ab,9,7\n"s) {
        utf16 += ch;
        utf16 += '\0';
    }
    const std::string zeroed = "Ann,ab,7,8"s + std::string(60, '\0') + "\n";
    // The third input has no line end, and the fourth is zeros up to its line end. All four must
    // get the report about NUL bytes, and none the message about a candidate file.
    for (const std::string& input : {utf16, zeroed, "Bo\0"s, std::string(70, '\0') + "\n"}) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const RunResult r = add(dir, {"--new", "cands"}, input);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(r.err.starts_with("stdin:1: the line holds a NUL byte: ")) << r.err;
        EXPECT_EQ(r.err.find("candidate file"), std::string::npos) << r.err;
    }
}

TEST(Add, MoreCandidatesThanARunRanksIsAWarning) {
    std::vector<CandT> recs;
    for (int i = 0; i < 999; ++i) {
        // The names differ so that no duplicate warning gets in the way, and 999 records plus the
        // two lines give 1001, one more than a run ranks.
        recs.push_back(makeCand(("C" + std::to_string(i)).c_str(), "ab", 5, 5));
    }
    const std::string lines = "Ann,ab,5,6\nBo,cd,6,7\n";
    for (const bool strict : {false, true}) {
        TempDir dir;
        writeFile(dir.at("cands"), recordBytes(recs));
        std::vector<std::string> args = {"cands"};
        if (strict) {
            args.insert(args.begin(), "--strict");
        }
        const RunResult r = add(dir, args, lines);
        EXPECT_EQ(r.status, strict ? 3 : 0) << strict;
        EXPECT_NE(r.err.find("cands: warning: 1001 candidates, more than the 1000 a run ranks\n"),
                  std::string::npos)
            << r.err;
        // The warning concerns the file as a whole, not one line, and still counts for --strict:
        // the file keeps 999 records then, and grows to 1001 otherwise.
        EXPECT_EQ(readFile(dir.at("cands")).size(), (strict ? 999 : 1001) * sizeof(CandT)) << strict;
    }
}

TEST(Add, ABatchIsRefusedWhileARunHoldsTheFile) {
    TempDir dir;
    const std::string bytes = recordBytes({makeCand("Old Timer", "ab", 5, 5)});
    writeFile(dir.at("cands"), bytes);
    const int fd = open(dir.at("cands").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The test plays the other run. A lock taken with flock belongs to this one opening of the
    // file, so the program, opening the file for itself, meets it as a foreign lock. LOCK_NB makes
    // the test fail at once instead of hanging, and the descriptor must stay open until the
    // program has ended.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult r = add(dir, {"cands"}, "Ann,ab,5,6\n");
    close(fd);
    EXPECT_EQ(r.status, 1);
    // The missing Places.txt is not mentioned, so the lock is tried before that notice would be
    // given.
    EXPECT_EQ(r.err, "Candidate file cands is in use by another run\n");
    EXPECT_EQ(readFile(dir.at("cands")), bytes);
}

TEST(Add, AFailedWriteLeavesTheCandidateFileAsItWas) {
    for (const bool existing : {true, false}) {
        TempDir dir;
        const std::string bytes =
            recordBytes({makeCand("Old Timer", "ab", 5, 5), makeCand("Al", "cd", 6, 6)});
        if (existing) {
            writeFile(dir.at("cands"), bytes);
        }
        RunOptions o;
        o.program = ADMISSION_ADD_BIN;
        o.input = "Ann,ab,5,6\nBob,cd,7,6\nCy,ab,8,8\n";
        // A record takes 112 bytes, so two make 224 and the limit is 324. The existing file would
        // grow to five records, 560 bytes, and the new one would need three, 336. Both writes
        // therefore fail partway, after some bytes have already gone out.
        o.fileSizeLimit = static_cast<long>(bytes.size()) + 100;
        const RunResult r = runAdmission(
            dir, existing ? std::vector<std::string>{"cands"} : std::vector<std::string>{"--new", "cands"},
            o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, UNCHECKED + "cands (new copy): File too large\n");
        if (existing) {
            EXPECT_EQ(readFile(dir.at("cands")), bytes);
            // The batch goes into a new copy, so the failure hits that copy and the old file keeps
            // its bytes. The listing shows that the unfinished copy is removed as well.
            EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});
        } else {
            EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{});
        }
    }
}

TEST(Add, OnlyNewStartsACandidateFileAndOnlyANewOne) {
    const std::vector<CandT> one = {makeCand("Old Timer", "ab", 5, 5)};
    const std::vector<CandT> two = {makeCand("Old Timer", "ab", 5, 5), makeCand("Al", "cd", 6, 6)};
    const CandT ann = makeCand("Ann", "ab", 5, 6);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Three states are told apart: a null pointer for no file, NO_RECORDS for a file of zero
        // bytes, and otherwise a file holding those records.
        const std::vector<CandT>* before;  // null: no such file
        int status;
        std::string err;
        std::vector<CandT> after;  // empty and `before` null: still no file
    };
    // An empty file may be started with --new or simply added to; both give the same single
    // record. Only a file with records refuses --new, and its message changes between "1
    // candidate" and "2 candidates".
    const Case cases[] = {
        {"a mistyped name",
         {"cnads"},
         nullptr,
         1,
         "cnads: No such file or directory (give --new to start a new candidate file)\n",
         {}},
        {"a new file", {"--new", "cnads"}, nullptr, 0, "1 added, 0 rejected, 0 warnings\n", {ann}},
        {"an empty file, with --new",
         {"--new", "cnads"},
         &NO_RECORDS,
         0,
         "1 added, 0 rejected, 0 warnings\n",
         {ann}},
        {"an empty file, without", {"cnads"}, &NO_RECORDS, 0, "1 added, 0 rejected, 0 warnings\n", {ann}},
        {"a file of one",
         {"--new", "cnads"},
         &one,
         1,
         "cnads: already holds 1 candidate (leave out --new to add to the file)\n",
         one},
        {"a file of two",
         {"--new", "cnads"},
         &two,
         1,
         "cnads: already holds 2 candidates (leave out --new to add to the file)\n",
         two},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        if (c.before != nullptr) {
            writeFile(dir.at("cnads"), recordBytes(*c.before));
        }
        const RunResult r = add(dir, c.args, "Ann,ab,5,6\n");
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // An empty result with no file before means that none may appear, so the whole listing is
        // checked. In the other cases the file must exist with exactly these bytes.
        if (c.before == nullptr && c.after.empty()) {
            EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"Places.txt"}) << c.what;
        } else {
            EXPECT_EQ(readFile(dir.at("cnads")), recordBytes(c.after)) << c.what;
        }
    }
}

TEST(Add, ASignalWhileReadingLeavesNoFileThatNewStarted) {
    for (const bool existed : {false, true}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            TempDir dir;
            writeFile(dir.at("Places.txt"), PLACES);
            if (existed) {
                writeFile(dir.at("cands"), "");
            }
            RunOptions o;
            o.program = ADMISSION_ADD_BIN;
            // The pipe stays open after the one line, so the program goes on waiting for input and
            // cannot finish before the signal arrives.
            o.feedByPipe = true;
            StartedRun run(dir, {"--new", "cands"}, o);
            run.send("Ann,ab,5,6\n");
            // Held: the file is there and the job is reading.
            ASSERT_TRUE(waitUntil([&] { return holdsALock(run.pid); })) << sig;
            kill(run.pid, sig);
            // The run must be seen to die of the signal itself, not to exit with a status, so that
            // a calling shell can tell it was interrupted.
            EXPECT_EQ(run.finish().signal, sig) << sig;
            // A file that was there before, though empty, stays. Only the one that this run
            // created is taken away.
            const std::vector<std::string> left = existed ? std::vector<std::string>{"Places.txt", "cands"}
                                                          : std::vector<std::string>{"Places.txt"};
            EXPECT_EQ(filesIn(dir.work), left) << existed << " " << sig;
        }
    }
}

TEST(Add, UsageAndFilesThatCannotBeUsedChangeNothing) {
    const std::string usage =
        "Usage: " ADMISSION_ADD_BIN
        " [--new] [--strict] [--scale MIN,MAX] [--places FILE] [--csv [--encoding NAME] | --xlsx [--sheet "
        "NAME]] [--column FIELD=HEADER]... [--join TEXT] CANDFILE "
        "[TEXTFILE...]\n";
    // These 11 bytes are less than one record, so the file cannot pass for a candidate file, with
    // or without --new.
    const std::string notRecords = "Ann,ab,5,6\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // No case may leave a cands behind. The one with nope.txt reports that file and not the
    // missing cands, so the text files are looked at before the candidate file, even when an
    // earlier one is readable.
    const Case cases[] = {
        {{}, 2, usage},
        {{"--scale", "5", "cands"},
         2,
         ADMISSION_ADD_BIN ": --scale wants MIN,MAX with MIN at most MAX, not '5'\n"},
        {{"--scale", "10,0", "cands"},
         2,
         ADMISSION_ADD_BIN ": --scale wants MIN,MAX with MIN at most MAX, not '10,0'\n"},
        {{"--bogus", "cands"},
         2,
         ADMISSION_ADD_BIN ": unrecognized option '--bogus'\nTry '" ADMISSION_ADD_BIN
                           " --help' for more information.\n"},
        {{"--encoding", "windows-1252", "cands", "late.txt"},
         2,
         ADMISSION_ADD_BIN ": --encoding is for --csv\n"},
        {{"--csv", "--encoding", "no-such-code-page", "cands", "late.txt"},
         2,
         ADMISSION_ADD_BIN ": --encoding: no conversion from 'no-such-code-page' to UTF-8\n"},
        {{"cands", "late.txt", "nope.txt"}, 1, "nope.txt: No such file or directory\n"},
        {{"--places", "nope", "cands", "late.txt"},
         1,
         "Cannot open file \"nope\"\n: No such file or directory\n"},
        {{"text", "late.txt"}, 1, "text: not a file of candidate records\n"},
        {{"nodir/cands", "late.txt"}, 1, "nodir/cands: No such file or directory\n"},
        {{"--new", "nodir/cands", "late.txt"}, 1, "nodir/cands: No such file or directory\n"},
        {{"--new", "text", "late.txt"}, 1, "text: not a file of candidate records\n"},
        {{".", "late.txt"}, 1, ".: Is a directory\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.at("late.txt"), "Ann,ab,5,6\n");
        writeFile(dir.at("text"), notRecords);
        const RunResult r = add(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"late.txt", "text"})) << c.err;
        EXPECT_EQ(readFile(dir.at("text")), notRecords);
    }
    TempDir dir;
    const RunResult help = add(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // help begins with the same usage text that the empty command line prints as an error.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    const RunResult version = add(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "admission-add " ADMISSION_VERSION "\n");
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{});
}

}  // namespace
