/*
 * Runs the admission program on typed or file input and checks its exit status, its output and the
 * candidate file it leaves behind. Each test works in its own TempDir: Places.txt is written
 * first, then the input is fed in, whose first line answers the prompt for a text file and whose
 * other lines are candidates, up to one that starts with @. The expected text is put together from
 * shared pieces, so a listing line is spelled out once and reused under other numbers. Stored
 * candidates are read back after the run, when they are already in ranked order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support.hpp"
#include "texts.hpp"

namespace {

// The first line gives the number of rows that follow; the last field of a row is its number of
// places. ECHO is the same rows as the program prints them back, with blanks for commas.
const std::string PLACES = "3\nab,Informatics,1\ncd,Physics,2\nef,Arts,0\n";
const std::string ECHO = "ab Informatics 1\ncd Physics 2\nef Arts 0\n";
const std::string LINES = "Tomas Vrielek,ab at eb et,5.22,9.54\nZed Cole,ef cd,7,6\nAnn Lee,ab cd,9,8\n";

// The listing shows a rounded final score: (5.22 + 4 * 9.54) / 5 = 8.676 appears as 8.68.
const std::string TOMAS = normalLine(1, "Tomas Vrielek", "ab at eb et", "5.220000", " 9.54", " 8.68");
// The number is a parameter because a position differs by listing: Zed is 2 as entered, 3 once
// sorted and 1 among the unsuccessful.
std::string zed(int n) { return normalLine(n, "Zed Cole", "ef cd", "7.000000", " 6.00", " 6.20"); }
std::string ann(int n) { return normalLine(n, "Ann Lee", "ab cd", "9.000000", " 8.00", " 8.20"); }

// Everything after the initial listing of the three candidates above.
const std::string ADMISSION = sortedHeader("cands") + TOMAS + ann(2) + zed(3) + SUCCESSFUL_HEADER +
                              successLine(1, "Tomas Vrielek", "Informatics", "5.220000", " 9.54", " 8.68") +
                              UNSUCCESSFUL_HEADER + zed(1) + ann(2);

// Kept in the order of LINES, so a test can pick records by index to state the order it expects.
const std::vector<CandT> ENTERED = {makeCand("Tomas Vrielek", "ab at eb et", 5.22, 9.54),
                                    makeCand("Zed Cole", "ef cd", 7, 6), makeCand("Ann Lee", "ab cd", 9, 8)};

// Places.txt has to be there before the program starts. A test that needs another option, such as
// a file size limit, must build its own RunOptions.
RunResult enter(const TempDir& dir, const std::string& input) {
    writeFile(dir.at("Places.txt"), PLACES);
    RunOptions o;
    o.input = input;
    return runAdmission(dir, {"cands"}, o);
}

TEST(Entry, TypicalRunFromTheKeyboard) {
    TempDir dir;
    // The empty first line answers the prompt with the keyboard, and @ ends the entry.
    const RunResult r = enter(dir, "\n" + LINES + "@\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ECHO + PROMPT + GUIDANCE + initialHeader("cands") + TOMAS + zed(2) + ann(3) + ADMISSION);
    // The finals are 8.676, 6.2 and 8.2 in entry order, so Ann, entered third, is stored ahead of
    // Zed.
    const std::vector<CandT> ranked = {ENTERED[0], ENTERED[2], ENTERED[1]};
    EXPECT_EQ(readFile(dir.at("cands")), recordBytes(ranked));  // zero-filled, final computed at entry
}

TEST(Entry, TheGuidanceExampleGivesItsFinalScoreToTheLastBit) {
    TempDir dir;
    enter(dir, "\nTomas Vrielek,ab at eb et,5.22,9.54\n@\n");
    const std::vector<CandT> recs = parseRecords(readFile(dir.at("cands")));
    ASSERT_EQ(recs.size(), 1u);
    // The bytes are compared, so this has to keep the program's order of arithmetic; an equal
    // formula such as 5.22 * 0.2 + 9.54 * 0.8 may differ in the last bit.
    const double expected = (5.22 + 9.54 * 4) / 5;
    EXPECT_EQ(std::memcmp(&recs[0].final, &expected, sizeof expected), 0);
    EXPECT_NEAR(recs[0].final, 8.676, 1e-12);
}

// However the three candidates reach the entry, the run is the same.
TEST(Entry, EverySourceOfTheSameLinesGivesTheSameRun) {
    // No @ line is added, so with this text the end of the file has to end the entry.
    std::string crlf;
    for (const char c : LINES) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // Reading on past the @ line would add Not Read as a fourth candidate and break the expected
    // listing.
    const std::string fileText = LINES + "@ the rest is ignored\nNot Read,ab,9,9\n";
    const struct {
        const char* what;
        // Null when no file is to be written, so that the reply names something that cannot be
        // opened.
        const char* file;  // a text file in the working directory
        std::string text;
        std::string input;
        std::string err;
        std::string fallback;  // on standard output after the prompt
    } cases[] = {
        {"a text file", "lines.txt", fileText, "lines.txt\n", "", ""},
        // Its last character goes whatever it is.
        {"a reply without a newline", "lines.txt", fileText, "lines.txt!", "", ""},
        {"CRLF and no end mark", "dos.txt", crlf, "dos.txt\r\n", "", ""},
        {"the keyboard after Enter", "x", "File Cand,ab,9,9\n", "\n" + LINES + "@\n", "", ""},
        {"a one-character reply keeps the keyboard", "x", "File Cand,ab,9,9\n", "x\n" + LINES + "@\n", "",
         ""},
        {"a two-character name that does not open", nullptr, "", "ab\n" + LINES + "@\n",
         "Cannot open ab\nab: No such file or directory\n", "Using stdin instead\n"},
        {"a name with blanks that does not open", nullptr, "", "no such file\n" + LINES + "@\n",
         "Cannot open no such file\nno such file: No such file or directory\n", "Using stdin instead\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Two keyboard cases also get a file named x with File Cand in it, so opening it by
        // mistake would show in the output.
        if (c.file != nullptr) {
            writeFile(dir.at(c.file), c.text);
        }
        const RunResult r = enter(dir, c.input);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, ECHO + PROMPT + c.fallback + GUIDANCE + initialHeader("cands") + TOMAS + zed(2) +
                             ann(3) + ADMISSION)
            << c.what;
    }
}

TEST(Entry, AByteOrderMarkIsSkippedOnlyAtTheStartOfATextFile) {
    const std::string mark = "\xEF\xBB\xBF";
    // One byte short of a mark, so it has to stay in the text as part of the name.
    const std::string two = "\xEF\xBB";
    const struct {
        const char* what;
        std::string text;   // of lines.txt
        std::string input;  // standard input
        // In ranked order, not entry order: Bo has (7 + 4 * 8) / 5 = 7.8 and Ann (5 + 4 * 6) / 5 =
        // 5.8.
        std::vector<std::string> names;
    } cases[] = {
        {"at the start of the file", mark + "Ann,ab,5,6\nBo,cd,7,8\n", "lines.txt\n", {"Bo", "Ann"}},
        {"and CRLF line ends", mark + "Ann,ab,5,6\r\nBo,cd,7,8\r\n", "lines.txt\n", {"Bo", "Ann"}},
        {"two bytes of a mark", two + "Ann,ab,5,6\nBo,cd,7,8\n", "lines.txt\n", {"Bo", two + "Ann"}},
        {"on the second line", "Ann,ab,5,6\n" + mark + "Bo,cd,7,8\n", "lines.txt\n", {mark + "Bo", "Ann"}},
        {"the mark alone", mark, "lines.txt\n", {}},
        {"typed", "", "\n" + mark + "Ann,ab,5,6\nBo,cd,7,8\n@\n", {"Bo", mark + "Ann"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("lines.txt"), c.text);
        const RunResult r = enter(dir, c.input);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(namesIn(dir.at("cands")), c.names) << c.what;
    }
}

TEST(Entry, NoInputAtAll) {
    TempDir dir;
    // Without even a reply line the run still reaches the guidance, and the end of input there is
    // no error: each listing is just its header.
    const RunResult r = enter(dir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ECHO + PROMPT + GUIDANCE + initialHeader("cands") + sortedHeader("cands") +
                         SUCCESSFUL_HEADER + UNSUCCESSFUL_HEADER);
    for (const char* f : {"cands", "cands.ok", "cands.ko"}) {
        EXPECT_EQ(readFile(dir.at(f)), "") << f;
    }
}

TEST(Entry, RejectedLinesAreReportedAndSkipped) {
    TempDir dir;
    // One more than the 60 name characters that a report shows.
    const std::string n61(61, 'n');
    const RunResult r = enter(dir,
                              "\n"
                              "\n"                   // empty line: the report spans two lines
                              ",ab,5,6\n"            // no name
                              "Ann,,5,6\n"           // no options
                              "Ann,ab,5.22 ,9.54\n"  // blank before the comma after bac
                              "Ann,ab,five,6\n"      // bac no number
                              " @\n"                 // no end mark
                                  + n61 +
                                  ",ab,5,6\n"                          // name too long: never cut
                                  "Ann,ab cd ef gh ij kl mn op,5,6\n"  // 23 characters of options
                                  "Kept,ab,5,22,9,54\n"                // decimal commas split the scores
                                  "@\n");
    EXPECT_EQ(r.status, 0);
    // A report shows the fields read before the fault and leaves the later ones empty or 0.00. A
    // line without a comma lands whole in the name, line break included, so the report for the
    // blank before @ also spans two lines. The 23 characters of options are shown cut to 20.
    EXPECT_EQ(r.err,
              "Illegal value in input, ignored: \n,, 0.00, 0.00\n"
              "Illegal value in input, ignored: ,, 0.00, 0.00\n"
              "Illegal value in input, ignored: Ann,, 0.00, 0.00\n"
              "Illegal value in input, ignored: Ann,ab, 5.22, 0.00\n"
              "Illegal value in input, ignored: Ann,ab, 0.00, 0.00\n"
              "Illegal value in input, ignored:  @\n,, 0.00, 0.00\n"
              "Illegal value in input, ignored: " +
                  std::string(60, 'n') +
                  ",ab, 5.00, 6.00\n"
                  "Illegal value in input, ignored: Ann,ab cd ef gh ij kl mn, 5.00, 6.00\n");
    const std::vector<CandT> recs = parseRecords(readFile(dir.at("cands")));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_STREQ(recs[0].name, "Kept");
    EXPECT_EQ(recs[0].bac, 5);
    EXPECT_EQ(recs[0].avg, 22);
    // The scores are taken as 5 and 22 and the rest of the line is ignored: (5 + 4 * 22) / 5 =
    // 18.6.
    EXPECT_DOUBLE_EQ(recs[0].final, 18.6);
}

TEST(Entry, ALineLongerThan1023CharactersIsOneRejectedLine) {
    // Counted with the line break: 1023 is read whole, 1024 is too long.
    const std::string fits = "Ann,ab,5,6," + std::string(1023 - 12, 'x') + "\n";
    // The 12 stands for the 11 characters before the filler and the line break: 11 + 1012 + 1 =
    // 1024.
    const std::string tooLong = "Bob,cd,7,8," + std::string(1024 - 12, 'x') + "\n";
    // Its tail is skipped through the line break, never read as lines.
    const std::string tailed = "Cy,cd,7,8," + std::string(1500, 'y') + "@,ef,9,9\nDi,ab,9,9\n";
    // The end mark counts even on an overlong line, and no report is expected for it.
    const std::string endsEntry = "@" + std::string(2000, 'z') + "\nNot Read,ab,9,9\n";
    TempDir dir;
    const RunResult r = enter(dir, "\n" + fits + tooLong + tailed + endsEntry);
    EXPECT_EQ(r.status, 0);
    // After 1023 characters, 487 of the y are left on Cy's line; read as a line of their own they
    // would add a third report.
    EXPECT_EQ(r.err,
              "Illegal value in input, ignored: Bob,cd, 7.00, 8.00\n"
              "Illegal value in input, ignored: Cy,cd, 7.00, 8.00\n");
    const std::vector<CandT> recs = parseRecords(readFile(dir.at("cands")));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_STREQ(recs[0].name, "Di");  // ranked first
    EXPECT_STREQ(recs[1].name, "Ann");
}

TEST(Entry, ALongLineShowsItsFieldsCut) {
    TempDir dir;
    // The first comma is character 1101, beyond what is read of the line, so the options and
    // scores stay empty in the report. With a name of 61 characters the comma is still reached and
    // the later fields show.
    const std::string line = std::string(1100, 'n') + ",ab,5,6\n";
    const RunResult r = enter(dir, "\n" + line + "@\n");
    EXPECT_EQ(r.err, "Illegal value in input, ignored: " + std::string(60, 'n') + ",, 0.00, 0.00\n");
}

TEST(Entry, ACandidateThatCannotBeStoredEndsTheRun) {
    TempDir dir;
    // Written here because enter() takes no size limit.
    writeFile(dir.at("Places.txt"), PLACES);
    std::string many = "\n";
    for (int i = 0; i < 100; ++i) {
        many += "Cand " + std::to_string(i) + ",ab,5,6\n";
    }
    RunOptions o;
    o.input = many + "@\n";
    // A record takes 112 bytes, so exactly ten fit and storing the eleventh fails.
    o.fileSizeLimit = 112L * 10;
    const RunResult r = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cands: File too large\ncands: 10 candidates were stored before the failure\n");
    // The run ends during the entry: no listing is printed, the ten stored records stay and
    // cands.ok is not made.
    EXPECT_EQ(r.out, ECHO + PROMPT + GUIDANCE);
    EXPECT_EQ(readFile(dir.at("cands")).size(), 112u * 10);
    EXPECT_FALSE(fileExists(dir.at("cands.ok")));
}

}  // namespace
