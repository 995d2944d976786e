/*
 * Starts the admission program in temporary directories and compares its exit status, output and
 * error text with expected strings. A test sets up a TempDir, usually writes Places.txt and
 * perhaps a candidate file there, calls runAdmission and then checks what was printed and which
 * files were left behind. The expected output follows the program's own order: the echo of the
 * places, then either an error or the listings. PLACES and ECHO are shared by most tests and have
 * to match each other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.hpp"
#include "texts.hpp"

namespace {

// The first line is the number of places, and each later line holds a code, a name and a seat
// count. ECHO is the same data as the program prints it, with spaces for commas, so a change to
// one needs the same change to the other.
const std::string PLACES = "2\nab,Informatics,1\ncd,Physics,2\n";
const std::string ECHO = "ab Informatics 1\ncd Physics 2\n";

// What a run prints after the echo when it starts on a new, empty file and
// nobody is entered.
std::string emptyRun(const std::string& n) {
    // The order of the parts is the order in which the program prints its sections. With nobody
    // entered, the headers follow one another with no lines between them.
    return PROMPT + GUIDANCE + initialHeader(n) + sortedHeader(n) + SUCCESSFUL_HEADER + UNSUCCESSFUL_HEADER;
}

struct FatalCase {
    const char* what;
    // An empty string differs from null: the file is then written, but holds no bytes.
    const char* places;  // null: no Places.txt at all
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// The statuses tell the failures apart: 1 for a file that cannot be opened or a missing argument,
// 2 for a count that does not scan, 3 for a count the table cannot take. 2147483648 is 2^31, one
// more than the largest 32-bit signed int. The first case has no argument either, yet expects the
// message about Places.txt, which shows that the places are read before the command line is looked
// at.
TEST(StartUp, FatalCases) {
    const FatalCase cases[] = {
        {"no places file, even without argument",
         nullptr,
         {},
         1,
         "",
         "Cannot open file \"Places.txt\"\n: No such file or directory\n"},
        {"empty places file", "", {"cands"}, 2, "", "Invalid number of entries in options file\n"},
        {"count that is no number",
         "lots\n",
         {"cands"},
         2,
         "",
         "Invalid number of entries in options file\n"},
        {"count of minus one", "-1\n", {"cands"}, 3, "", "readOptions(): no more memory\n"},
        {"count beyond the table", "2147483648\nab,A,1\n", {}, 3, "", "readOptions(): no more memory\n"},
        {"no argument: places first, then usage",
         PLACES.c_str(),
         {},
         1,
         ECHO,
         "Usage: " ADMISSION_BIN " <candidate file name>\n"},
        {"candidate file in a missing directory",
         PLACES.c_str(),
         {"nodir/cands"},
         1,
         ECHO,
         "Cannot open candidate file nodir/cands\n"},
        {"candidate file name is a directory",
         PLACES.c_str(),
         {"."},
         1,
         ECHO,
         "Cannot open candidate file .\n"},
        {"candidate file that cannot be queried",
         PLACES.c_str(),
         {"loop"},
         1,
         ECHO,
         "Cannot open candidate file loop\n"},
    };
    for (const FatalCase& c : cases) {
        TempDir dir;
        if (c.places != nullptr) {
            writeFile(dir.at("Places.txt"), c.places);
        }
        // The link points to itself, so following it fails with an error other than "no such
        // file". It is made for each case, though just one names it.
        ASSERT_EQ(symlink("loop", dir.at("loop").c_str()), 0);
        const RunResult r = runAdmission(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // A run that ends in an error must stop before it creates the candidate file.
        EXPECT_FALSE(fileExists(dir.at("cands"))) << c.what;
    }
}

TEST(StartUp, EmptyArgumentVectorStillGivesAUsageLine) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    RunOptions o;
    o.noArgv0 = true;
    const RunResult r = runAdmission(dir, {}, o);
    // Linux hands such a program an empty argv[0]; either way no crash.
    EXPECT_EQ(r.status, 1);
    // A search backwards from position 0 can match only at the very start, so this is a prefix
    // test. The program name between the two checked parts is left open, as it may be empty.
    EXPECT_EQ(r.err.rfind("Usage: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with(" <candidate file name>\n")) << r.err;
}

TEST(StartUp, ExtraArgumentsAreIgnored) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const RunResult r = runAdmission(dir, {"cands", "more", "args"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ECHO + emptyRun("cands"));
    // A second name must not be taken for another candidate file.
    EXPECT_FALSE(fileExists(dir.at("more")));
}

// A candidate file of zero bytes is treated like a missing one: the prompt and guidance appear,
// and with nobody entered it is still empty afterwards.
TEST(StartUp, AnEmptyFileIsNew) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), "");
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ECHO + emptyRun("cands"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.at("cands")), "");
    EXPECT_EQ(readFile(dir.at("cands.ok")), "");
    EXPECT_EQ(readFile(dir.at("cands.ko")), "");
}

TEST(StartUp, OneWholeRecordIsAnExistingFileAndNothingIsAsked) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes({makeCand("Ann", "cd", 9, 8)}));
    RunOptions o;
    // If the program asked for candidates, PROMPT and GUIDANCE would show up in the output, and
    // the exact comparison below would fail.
    o.input = "this must not be read\n";
    const RunResult r = runAdmission(dir, {"cands"}, o);
    // The columns are fixed: "Ann" and 57 spaces fill 60, "cd" and 18 spaces fill 20, and in the
    // next string "Physics" and 43 spaces fill 50. The 8.20 agrees with 0.2 * 9 + 0.8 * 8 = 1.8 +
    // 6.4.
    const std::string line =
        "1.Ann" + std::string(57, ' ') + " cd" + std::string(18, ' ') + " bac=9.000000 avg= 8.00 fin= 8.20\n";
    const std::string won = "1.Ann" + std::string(57, ' ') + " Physics" + std::string(43, ' ') +
                            " 9.000000 avg= 8.00 fin= 8.20\n";
    EXPECT_EQ(r.status, 0);
    // The same line is expected twice, since sorting one record changes nothing. The successful
    // list then gives the name of the place instead of its code.
    EXPECT_EQ(r.out,
              ECHO + line + sortedHeader("cands") + line + SUCCESSFUL_HEADER + won + UNSUCCESSFUL_HEADER);
    EXPECT_EQ(r.err, "");
}

TEST(StartUp, ReadOnlyCandidateFileIsNeitherListedNorChanged) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const std::string bytes = recordBytes({makeCand("Ann", "cd", 9, 8), makeCand("Bob", "ab", 7, 7)});
    writeFile(dir.at("cands"), bytes);
    // Reading is still allowed, so the failure shows that the program wants write access before it
    // lists anything.
    chmod(dir.at("cands").c_str(), 0444);
    RunOptions o;
    o.asNobody = runningAsRoot();  // root would ignore the file's mode
    const RunResult r = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ECHO);
    EXPECT_EQ(r.err, "Cannot open candidate file cands\n");
    EXPECT_EQ(readFile(dir.at("cands")), bytes);
    EXPECT_FALSE(fileExists(dir.at("cands.ok")));
}

TEST(StartUp, UnreadablePlacesFileGivesTheSystemReason) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    // The file exists but has no permission bits, so the reason after the colon differs from that
    // of a missing file.
    chmod(dir.at("Places.txt").c_str(), 0);
    RunOptions o;
    o.asNobody = runningAsRoot();
    const RunResult r = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open file \"Places.txt\"\n: Permission denied\n");
}

// The program echoes the file on disk as "code name seats" lines, before it
// looks at its command line.
TEST(StartUp, TheEchoIsWhatTheReaderReads) {
    // The count line scans as 9 despite the word after it, while just eight place lines follow.
    // Runs of commas count as one separator, spaces inside a field are kept, and text after the
    // digits of a seat count is dropped.
    const std::string text =
        "9 places\r\n,ab,Informatics,3\r\ncd,Physics\n\nef,,,Arts,,-1\ngh,Music,lots\n"
        "ij,Law,4294967296\n k, Medicine ,0007 seats\nlm,History,3000000000";
    const std::string echo =
        "ab Informatics 3\n"  // the comma at the start skipped, CR LF a line end
        "cd Physics\n 0\n"    // no seats field: the name keeps the line break
        "\n  0\n"             // an empty line: its code is the line break
        "ef Arts 4294967295\n"
        "gh Music 0\n"  // seats that do not scan, told on the error stream
        "ij Law 0\n"    // 2^32 taken modulo 2^32
        " k  Medicine  7\n"
        "lm History 3000000000\n"  // the last line without its line break
        "  0\n";                   // the file ends before the ninth place
    TempDir dir;
    writeFile(dir.at("Places.txt"), text);
    const RunResult r = runAdmission(dir, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, echo);
    // The one warning belongs to "lots". Places with no seats field also get 0, but without a
    // message. Status 1 comes from the missing argument, not from the odd places.
    EXPECT_EQ(r.err, "Wrong number f available places 0\nUsage: " ADMISSION_BIN " <candidate file name>\n");
}

}  // namespace

namespace {

TEST(StartUp, HelpAndVersionTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // Compared as a beginning only, while err has to match in full.
        const char* outStart;
        const char* err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ", ""},
        {{"--version"}, 0, "admission ", ""},
        {{"--bogus"},
         1,
         "",
         ADMISSION_BIN ": unrecognized option '--bogus'\nTry '" ADMISSION_BIN
                       " --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;  // no Places.txt: it is not read
        const RunResult r = runAdmission(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_TRUE(r.out.starts_with(c.outStart)) << r.out;
        EXPECT_EQ(r.err, c.err) << c.args[0];
        // Neither a candidate file nor a result file may appear in the working directory.
        EXPECT_TRUE(filesIn(dir.work).empty()) << c.args[0];
    }
}

TEST(StartUp, AFileNamedLikeAnOptionIsReachedByItsPath) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("--help"), recordBytes({makeCand("Ann", "cd", 9, 8)}));
    // The leading "./" keeps the argument from starting with a dash, so it is read as a file name.
    // The result file is named by adding ".ok" to it.
    const RunResult r = runAdmission(dir, {"./--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(namesIn(dir.at("--help.ok")), std::vector<std::string>{"Ann"});
}

}  // namespace
