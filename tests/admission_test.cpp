/*
 * Runs the admission program as a whole in temporary directories and compares its exit status,
 * printed text and files with results worked out by hand. Every test writes a places file and a
 * file of candidate records, calls runAdmission with the candidate file's name, and reads back
 * what is left. A successful run rewrites the candidate file in rank order and puts the admitted
 * in .ok and the refused in .ko beside it. Besides ranking and seats, the tests cover awkward
 * paths, too many records, a run killed midway and result files that cannot be replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "support.hpp"
#include "texts.hpp"

namespace {

// Codes match without regard to case and the first match wins, so the five seats of AB stay empty
// behind ab. ef is a known code with no seats.
const std::string PLACES = "4\nab,Informatics,2\ncd,Physics,1\nef,Arts,0\nAB,Second Informatics,5\n";
const std::string ECHO = "ab Informatics 2\ncd Physics 1\nef Arts 0\nAB Second Informatics 5\n";

// The numbers are the bac and the average. The final score is a fifth of the one plus four fifths
// of the other: Mia gets 0.2 * 6 + 0.8 * 7 = 6.8. The records are deliberately out of rank order,
// so a missing sort would show.
std::vector<CandT> existing() {
    return {makeCand("Mia", "cd ab", 6, 7),  makeCand("Bo", "ab", 9, 9),      makeCand("Cy", "AB", 8, 8),
            makeCand("Al", "ab cd", 7, 7.5), makeCand("Di", "ef cd", 9, 9.5), makeCand("Eve", "zz cd", 5, 5)};
}

TEST(Run, ExistingFileIsRankedAssignedAndListed) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes(existing()));
    const RunResult r = runAdmission(dir, {"cands"});
    // Finals: Mia 6.8, Bo 9, Cy 8, Al 7.4, Di 9.4, Eve 5.
    auto line = [](int n, const char* name, const char* opt, const char* bac, const char* avg,
                   const char* fin) { return normalLine(n, name, opt, bac, avg, fin); };
    const std::string initial = line(1, "Mia", "cd ab", "6.000000", " 7.00", " 6.80") +
                                line(2, "Bo", "ab", "9.000000", " 9.00", " 9.00") +
                                line(3, "Cy", "AB", "8.000000", " 8.00", " 8.00") +
                                line(4, "Al", "ab cd", "7.000000", " 7.50", " 7.40") +
                                line(5, "Di", "ef cd", "9.000000", " 9.50", " 9.40") +
                                line(6, "Eve", "zz cd", "5.000000", " 5.00", " 5.00");
    const std::string ranked = line(1, "Di", "ef cd", "9.000000", " 9.50", " 9.40") +
                               line(2, "Bo", "ab", "9.000000", " 9.00", " 9.00") +
                               line(3, "Cy", "AB", "8.000000", " 8.00", " 8.00") +
                               line(4, "Al", "ab cd", "7.000000", " 7.50", " 7.40") +
                               line(5, "Mia", "cd ab", "6.000000", " 7.00", " 6.80") +
                               line(6, "Eve", "zz cd", "5.000000", " 5.00", " 5.00");
    // Di: ef has no seats. Bo, Cy: the two seats of ab (AB matches ab
    // first). Al: ab is full. Mia: cd. Eve: cd is full by then.
    const std::string won = successLine(1, "Bo", "Informatics", "9.000000", " 9.00", " 9.00") +
                            successLine(2, "Cy", "Informatics", "8.000000", " 8.00", " 8.00") +
                            successLine(3, "Mia", "Physics", "6.000000", " 7.00", " 6.80");
    // The first option with a known code decides alone. Di is refused at ef although cd still has
    // its seat at her turn, and so Mia, ranked below Di and Al, can take it. The refused are
    // expected in descending order of name, not in rank order.
    const std::string lost = line(1, "Eve", "zz cd", "5.000000", " 5.00", " 5.00") +
                             line(2, "Di", "ef cd", "9.000000", " 9.50", " 9.40") +
                             line(3, "Al", "ab cd", "7.000000", " 7.50", " 7.40");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ECHO + initial + sortedHeader("cands") + ranked + SUCCESSFUL_HEADER + won +
                         UNSUCCESSFUL_HEADER + lost);
    EXPECT_EQ(namesIn(dir.at("cands")), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia", "Eve"}));
    const std::vector<CandT> ok = parseRecords(readFile(dir.at("cands.ok")));
    ASSERT_EQ(ok.size(), 3u);
    EXPECT_STREQ(ok[1].opt, "ab");  // the code as the places file has it, not as typed
    // The exact listing also shows that no scratch file is left behind.
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands", "cands.ko", "cands.ok"}));
}

// ab and cd both have free seats, so it is the average that refuses Adam and zoe: below 5 it bars
// a candidate even if the final score is higher, as with zoe's 0.2 * 9 + 0.8 * 4.99 = 5.79. Zoe's
// average would do, but no place has the code xx.
TEST(Run, NobodyAdmitted) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes({makeCand("Adam", "ab", 9, 4), makeCand("zoe", "cd", 9, 4.99),
                                            makeCand("Zoe", "xx", 9, 9)}));
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.at("cands.ok")), "");
    // Names compare byte by byte, where lower case letters come after capitals, so in descending
    // order zoe stands before Zoe.
    EXPECT_EQ(namesIn(dir.at("cands.ko")), (std::vector<std::string>{"zoe", "Zoe", "Adam"}));
    EXPECT_TRUE(r.out.ends_with(SUCCESSFUL_HEADER + UNSUCCESSFUL_HEADER +
                                normalLine(1, "zoe", "cd", "9.000000", " 4.99", " 5.79") +
                                normalLine(2, "Zoe", "xx", "9.000000", " 9.00", " 9.00") +
                                normalLine(3, "Adam", "ab", "9.000000", " 4.00", " 5.00")));
}

// Places.txt is found in the working directory, while the path of the candidate file decides where
// the results go.
TEST(Run, CandidateFileInAnotherDirectoryKeepsItsResultsBesideIt) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    std::filesystem::create_directory(dir.at("sub"));
    writeFile(dir.at("sub/cands"), recordBytes(existing()));
    const RunResult r = runAdmission(dir, {"sub/cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesIn(dir.at("sub")), (std::vector<std::string>{"cands", "cands.ko", "cands.ok"}));
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "sub"}));
    EXPECT_EQ(namesIn(dir.at("sub/cands.ok")), (std::vector<std::string>{"Bo", "Cy", "Mia"}));
}

// The first run leaves cands in rank order, so the second starts from a sorted file. Equal bytes
// afterwards mean that ranking a ranked file changes nothing and that the result files are
// replaced, not appended to.
TEST(Run, ASecondRunGivesTheSameResults) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes(existing()));
    ASSERT_EQ(runAdmission(dir, {"cands"}).status, 0);
    const std::string cands = readFile(dir.at("cands"));
    const std::string ok = readFile(dir.at("cands.ok"));
    const std::string ko = readFile(dir.at("cands.ko"));
    const RunResult second = runAdmission(dir, {"cands"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(readFile(dir.at("cands")), cands);
    EXPECT_EQ(readFile(dir.at("cands.ok")), ok);
    EXPECT_EQ(readFile(dir.at("cands.ko")), ko);
}

TEST(Run, CandidateFileOnAnotherFilesystem) {
    TempDir dir;
    struct stat work {};
    struct stat shm {};
    // A rename cannot cross filesystems, so replacing the candidate file needs a case where it
    // lies on another one than the working directory. Different st_dev values prove that the two
    // are apart; on a machine where they are not, the test would show nothing and is skipped.
    SKIP_UNLESS(
        stat(dir.work.c_str(), &work) == 0 && stat("/dev/shm", &shm) == 0 && work.st_dev != shm.st_dev,
        "a second filesystem (/dev/shm, apart from the test directory's)");
    TempDir other("/dev/shm");
    writeFile(dir.at("Places.txt"), PLACES);
    const std::string cands = other.at("cands");
    writeFile(cands, recordBytes(existing()));
    const RunResult r = runAdmission(dir, {cands});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(cands), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia", "Eve"}));
    EXPECT_EQ(namesIn(cands + ".ko"), (std::vector<std::string>{"Eve", "Di", "Al"}));
    EXPECT_EQ(filesIn(other.work), (std::vector<std::string>{"cands", "cands.ko", "cands.ok"}));
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt"}));
}

TEST(Run, CandidateFileNamedLikeTheScratchFile) {
    // Three spellings of one file: bare, with a leading ./ and by full path. ABS stands in for the
    // last, which is not known until the round has made its directory.
    for (const std::string name : {"tmp", "./tmp", "ABS"}) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("tmp"), recordBytes(existing()));
        const std::string arg = name == "ABS" ? dir.at("tmp") : name;
        const RunResult r = runAdmission(dir, {arg});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(namesIn(dir.at("tmp")), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia", "Eve"}))
            << name;
        EXPECT_EQ(namesIn(dir.at("tmp.ko")), (std::vector<std::string>{"Eve", "Di", "Al"})) << name;
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "tmp", "tmp.ko", "tmp.ok"}))
            << name;
    }
}

std::vector<CandT> manyCandidates(int n) {
    // The fixed seed gives the same candidates on each call within a build. The numbered names
    // keep the records distinct, so a lost or doubled one shows when sorted records are compared.
    // C++ leaves open which of the two scores is drawn first; no test here depends on it.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> score(0, 10);
    const char* opts[] = {"ab cd ef", "cd ab", "ef AB cd", "zz ab"};
    std::vector<CandT> recs;
    for (int i = 0; i < n; ++i) {
        recs.push_back(
            makeCand(("Candidate " + std::to_string(i)).c_str(), opts[i % 4], score(gen), score(gen)));
    }
    return recs;
}

// One record over the limit: the kill test below runs 1000 and expects status 0. The bytes are not
// in rank order, so finding them unchanged means the run stopped before rewriting anything.
TEST(Run, TooManyRecordsChangeNothing) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const std::string bytes = recordBytes(manyCandidates(1001));
    writeFile(dir.at("cands"), bytes);
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Too many records\n");
    EXPECT_EQ(readFile(dir.at("cands")), bytes);
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"}));
}

TEST(Run, KilledAtAnyMomentLosesNoCandidate) {
    TempDir probe;
    writeFile(probe.at("Places.txt"), PLACES);
    const std::string bytes = recordBytes(manyCandidates(1000));
    writeFile(probe.at("cands"), bytes);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runAdmission(probe, {"cands"}).status, 0);
    // An undisturbed run is timed first, so that the kills fall between its start and about its
    // end. The floor of 1000 microseconds keeps a range to draw from if the run is very quick.
    const long runMicros = std::max<long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                  .count());

    std::mt19937 gen(11);
    std::uniform_int_distribution<long> when(0, runMicros);
    const std::vector<std::string> all = sortedRecords(bytes);
    for (int round = 0; round < 25; ++round) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), bytes);
        RunOptions o;
        o.killAfterMicros = when(gen);
        o.stdoutPath = "/dev/null";
        runAdmission(dir, {"cands"}, o);
        // The kill may come before or after the file is replaced, so its order may be the old or
        // the ranked one. Sorting both sides ignores that and still catches a missing, doubled or
        // torn record.
        EXPECT_EQ(sortedRecords(readFile(dir.at("cands"))), all)
            << "killed after " << o.killAfterMicros << " us";
    }
}

}  // namespace

namespace {

TEST(Run, ResultFilesThatCannotBeReplacedStopTheRunFirst) {
    for (const char* blocked : {"cands.ok", "cands.ko"}) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string bytes = recordBytes(existing());
        writeFile(dir.at("cands"), bytes);
        // A directory under the result's name cannot be replaced by a file. The run has to notice
        // before it touches cands, and must not leave the other result file behind either.
        std::filesystem::create_directory(dir.at(blocked));
        const RunResult r = runAdmission(dir, {"cands"});
        EXPECT_EQ(r.status, 1) << blocked;
        EXPECT_EQ(r.err, "Cannot open candidate file cands\n") << blocked;
        EXPECT_EQ(readFile(dir.at("cands")), bytes) << blocked;
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands", blocked})) << blocked;
    }
}

TEST(Run, CandidateFileNamesHaveNoLengthLimit) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    std::string sub;
    // create_directory makes one level at a time, so the path grows by 61 characters a round: 5 *
    // 61 + 100 = 405. Each part stays short enough for a file name; it is the whole path that is
    // long.
    for (int i = 0; i < 5; ++i) {
        sub += std::string(60, 'd') + "/";
        std::filesystem::create_directory(dir.at(sub));
    }
    const std::string name = sub + std::string(100, 'c');  // 405 characters
    writeFile(dir.at(name), recordBytes(existing()));
    const RunResult r = runAdmission(dir, {name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(dir.at(name + ".ok")), (std::vector<std::string>{"Bo", "Cy", "Mia"}));
    EXPECT_NE(r.out.find(sortedHeader(name)), std::string::npos);
}

}  // namespace
