// A run changes nothing until it has succeeded: what a failed, refused or
// concurrent run leaves of the candidate file and the result files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "support.hpp"
#include "texts.hpp"

namespace {

// Runs the built programs as processes of their own in temporary directories and compares exit
// status, error text, file names and file bytes with what is expected. Many tests take the five
// candidates of existing() as input; Earlier adds the results of a previous run, so that a file
// replaced too soon can be told from one left alone. Where the moment matters, a run is started in
// the background and waitUntil watches the disk until it has come far enough, and only then does
// the test send a signal or start a rival run. Directory listings are compared as well as
// contents, because a leftover temporary file shows only there.
const std::string PLACES = "3\nab,Informatics,2\ncd,Physics,1\nef,Arts,0\n";
const std::string ECHO = "ab Informatics 2\ncd Physics 1\nef Arts 0\n";

// The order is deliberately not the ranked one: a completed run turns Mia, Bo, Cy, Al, Di into Di,
// Bo, Cy, Al, Mia, so the names alone tell whether the file was replaced. Cy's option is in
// capitals and still has to count for ab.
std::vector<CandT> existing() {
    return {makeCand("Mia", "cd ab", 6, 7), makeCand("Bo", "ab", 9, 9), makeCand("Cy", "AB", 8, 8),
            makeCand("Al", "ab cd", 7, 7.5), makeCand("Di", "ef cd", 9, 9.5)};
}

// Uses lstat, so a symbolic link is reported as a link and not as the file it leads to; the tests
// on links depend on that. A path that cannot be examined gives 0, which is neither a regular file
// nor a link and has no permission bits, so the checks on it fail.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A directory with Places.txt, the candidates above in "cands" and the
// results of an earlier run on other candidates in cands.ok and cands.ko.
struct Earlier {
    TempDir dir;
    std::string cands;
    std::string ok;
    std::string ko;
    // The order matters: the first run has to finish on other candidates before cands is
    // overwritten. Had it run on the present ones, the results on disk would equal those of the
    // run under test, and a wrongly replaced cands.ok or cands.ko would go unnoticed. A failure is
    // thrown because the fatal assertions of GoogleTest cannot be used in a constructor.
    Earlier() {
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), recordBytes({makeCand("Old", "ab", 9, 9), makeCand("Gone", "zz", 1, 1)}));
        if (runAdmission(dir, {"cands"}).status != 0) {
            throw std::runtime_error("the earlier run failed");
        }
        ok = readFile(dir.at("cands.ok"));
        ko = readFile(dir.at("cands.ko"));
        cands = recordBytes(existing());
        writeFile(dir.at("cands"), cands);
    }
    // Everything as it was before the run that failed.
    void expectUnchanged(const std::string& what) const {
        EXPECT_EQ(readFile(dir.at("cands")), cands) << what;
        EXPECT_EQ(readFile(dir.at("cands.ok")), ok) << what;
        EXPECT_EQ(readFile(dir.at("cands.ko")), ko) << what;
    }
};

TEST(Safety, AFailedRunLeavesEveryFileAsItWas) {
    struct Case {
        const char* what;
        RunOptions options;
        std::string err;
    };
    RunOptions full;
    full.stdoutPath = "/dev/full";
    RunOptions closedOut;
    closedOut.closeStdout = true;
    RunOptions limit;
    // The five records take more than 300 bytes, so the first new file already goes over the
    // limit. Such a limit holds for regular files and not for devices; with the listings sent to
    // /dev/null, it is the new copy that runs into it and not standard output.
    limit.fileSizeLimit = 300;
    limit.stdoutPath = "/dev/null";
    const Case cases[] = {
        {"listings that cannot be written", full, "stdout: No space left on device\n"},
        {"standard output closed", closedOut, "stdout: Bad file descriptor\n"},
        {"a new file that cannot be written", limit, "cands (new copy): File too large\n"},
    };
    for (const Case& c : cases) {
        Earlier e;
        const RunResult r = runAdmission(e.dir, {"cands"}, c.options);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        e.expectUnchanged(c.what);
        // The contents alone would not show a new copy that was begun and left behind; here it
        // would be a fifth name.
        EXPECT_EQ(filesIn(e.dir.work),
                  (std::vector<std::string>{"Places.txt", "cands", "cands.ko", "cands.ok"}))
            << c.what;
    }
}

TEST(Safety, AClosedPipeIsAFailedWrite) {
    Earlier e;
    // Standard output into a pipe whose reader is gone.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    RunOptions o;
    // The path names the write end by its number, so fds[1] has to stay open until the run is
    // over. Writing to a pipe without a reader raises SIGPIPE, which kills a process by default;
    // status 1 and the message show that the run gets the error back and reports it.
    o.stdoutPath = "/dev/fd/" + std::to_string(fds[1]);
    const RunResult r = runAdmission(e.dir, {"cands"}, o);
    close(fds[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stdout: Broken pipe\n");
    e.expectUnchanged("closed pipe");
    EXPECT_EQ(filesIn(e.dir.work).size(), 4u);
}

TEST(Safety, ADirectoryThatCannotBeWrittenChangesNothing) {
    Earlier e;
    chmod(e.dir.work.c_str(), 0555);
    RunOptions o;
    o.asNobody = runningAsRoot();  // root would ignore the directory's mode
    const RunResult r = runAdmission(e.dir, {"cands"}, o);
    // Set back as soon as the run is over, since in a directory without write permission nothing
    // can be deleted, not even when clearing up. The mode is taken away only after Earlier has
    // been built, because its constructor writes there.
    chmod(e.dir.work.c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open candidate file cands\n");
    e.expectUnchanged("read-only directory");
}

TEST(Safety, NothingNamedTmpInTheWorkingDirectoryIsTouched) {
    // Each kind would expose a fixed temporary name in its own way: the notes would be
    // overwritten, the link would lead the write to precious outside the working directory, and
    // the directory could not be opened for writing.
    for (const char* kind : {"file", "link", "directory"}) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("cands"), recordBytes(existing()));
        writeFile(dir.root + "/precious", "keep me");
        writeFile(dir.at("tmp.1"), "mine too");
        if (std::string(kind) == "file") {
            writeFile(dir.at("tmp"), "my own notes");
        } else if (std::string(kind) == "link") {
            ASSERT_EQ(symlink((dir.root + "/precious").c_str(), dir.at("tmp").c_str()), 0);
        } else {
            std::filesystem::create_directory(dir.at("tmp"));
        }
        const RunResult r = runAdmission(dir, {"cands"});
        EXPECT_EQ(r.status, 0) << kind;
        EXPECT_EQ(r.err, "") << kind;
        EXPECT_EQ(readFile(dir.root + "/precious"), "keep me") << kind;
        EXPECT_EQ(readFile(dir.at("tmp.1")), "mine too") << kind;
        if (std::string(kind) == "file") {
            EXPECT_EQ(readFile(dir.at("tmp")), "my own notes");
        }
        EXPECT_EQ(filesIn(dir.work),
                  (std::vector<std::string>{"Places.txt", "cands", "cands.ko", "cands.ok", "tmp", "tmp.1"}))
            << kind;
        // The names in ranked order prove that the run did its work, and did not leave tmp alone
        // merely by doing nothing.
        EXPECT_EQ(namesIn(dir.at("cands")), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia"}))
            << kind;
    }
}

TEST(Safety, WhatIsNoCandidateFileIsRefusedUntouched) {
    CandT unterminated = makeCand("Ann", "ab", 5, 6);
    // Fills the whole array and so removes the terminating zero; code that took the name for a
    // string would read on into the fields behind it. The record is placed second below, so
    // looking at the first record alone would not find it.
    std::memset(unterminated.name, 'n', sizeof unterminated.name);
    // The cases fail in different ways: text, fewer bytes than a record, one byte beyond whole
    // records (113), and a right size with a bad record inside. The places are echoed in each
    // case, so they are read before the candidate file is refused, and the listing shows that no
    // result file was begun.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a candidate text file", "Ann,ab,5,6\nBo,cd,7,8\n@\n"},
        {"a places file", PLACES},
        {"55 bytes", std::string(55, 'x')},
        {"one record and a byte", recordBytes(existing()).substr(0, 113)},
        {"a record with an unterminated name", recordBytes({makeCand("Bo", "ab", 1, 2), unterminated})},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("N"), c.bytes);
        const RunResult r = runAdmission(dir, {"N"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, ECHO) << c.what;
        EXPECT_EQ(r.err, "N: not a file of candidate records\n") << c.what;
        EXPECT_EQ(readFile(dir.at("N")), c.bytes) << c.what;
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"N", "Places.txt"})) << c.what;
    }
    TempDir dir;  // and the places file given as the candidate file
    writeFile(dir.at("Places.txt"), PLACES);
    const RunResult r = runAdmission(dir, {"Places.txt"});
    EXPECT_EQ(r.err, "Places.txt: not a file of candidate records\n");
    EXPECT_EQ(readFile(dir.at("Places.txt")), PLACES);
}

TEST(Safety, FifosAreRefusedWithoutBlocking) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
    RunOptions o;
    // Opening a FIFO for reading normally waits until a writer comes, and here none ever does. The
    // time limit turns such a hang into a failed test, and signal 0 below shows that the run ended
    // by itself.
    o.timeoutSeconds = 10;
    RunResult r = runAdmission(dir, {"fifo"}, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open candidate file fifo\n");

    for (const char* kind : {"fifo", "directory"}) {
        TempDir d;
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(mkfifo(d.at("Places.txt").c_str(), 0644), 0);
        } else {
            std::filesystem::create_directory(d.at("Places.txt"));
        }
        r = runAdmission(d, {"cands"}, o);
        EXPECT_EQ(r.signal, 0) << kind;
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.err, std::string("Cannot open file \"Places.txt\"\n: ") +
                             (std::string(kind) == "fifo" ? "Not a regular file\n" : "Is a directory\n"))
            << kind;
        // A run on a missing candidate file starts an entry and creates the file, as later tests
        // show. Places that cannot be read have to stop the run before that.
        EXPECT_FALSE(fileExists(d.at("cands"))) << kind;
    }
}

TEST(Safety, LinksNamedLikeResultsAreReplacedNeverFollowed) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const std::string bytes = recordBytes(existing());
    writeFile(dir.at("cands"), bytes);
    writeFile(dir.root + "/elsewhere", "someone else's file");
    // This link leads back to the input: writing through it would replace all the candidates with
    // the successful ones. The other link leads out of the working directory, where elsewhere must
    // keep its text.
    ASSERT_EQ(symlink("cands", dir.at("cands.ok").c_str()), 0);
    ASSERT_EQ(symlink((dir.root + "/elsewhere").c_str(), dir.at("cands.ko").c_str()), 0);
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.root + "/elsewhere"), "someone else's file");
    EXPECT_EQ(namesIn(dir.at("cands")), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia"}));
    // The expected lists follow from the first options: Di wants ef, which has 0 places; Bo and Cy
    // fill the 2 of ab, so Al is left out; Mia takes the single place of cd. Al and Di name cd
    // only second and do not get it, although it is still free at their turn.
    EXPECT_EQ(namesIn(dir.at("cands.ok")), (std::vector<std::string>{"Bo", "Cy", "Mia"}));
    EXPECT_EQ(namesIn(dir.at("cands.ko")), (std::vector<std::string>{"Di", "Al"}));
    EXPECT_TRUE(S_ISREG(modeOf(dir.at("cands.ok"))));
    EXPECT_TRUE(S_ISREG(modeOf(dir.at("cands.ko"))));
}

TEST(Safety, ACandidateFileThatIsALinkIsReplacedWhereItLies) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    std::filesystem::create_directory(dir.at("store"));
    writeFile(dir.at("store/real"), recordBytes(existing()));
    // A rename onto cands itself would put a plain file in place of the link and leave store/real
    // with the old order. The new file therefore has to take the name of the target, while the
    // results are expected beside the link, not in store.
    ASSERT_EQ(symlink("store/real", dir.at("cands").c_str()), 0);
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(S_ISLNK(modeOf(dir.at("cands"))));
    EXPECT_EQ(namesIn(dir.at("store/real")), (std::vector<std::string>{"Di", "Bo", "Cy", "Al", "Mia"}));
    EXPECT_EQ(filesIn(dir.at("store")), std::vector<std::string>{"real"});
    EXPECT_EQ(filesIn(dir.work),
              (std::vector<std::string>{"Places.txt", "cands", "cands.ko", "cands.ok", "store"}));
}

TEST(Safety, TheFilesKeepTheCandidateFilesModeAndOwner) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes(existing()));
    ASSERT_EQ(chmod(dir.at("cands").c_str(), 0600), 0);
    const passwd* nobody = getpwnam("nobody");
    // Only root can give the file to another user.
    const bool chowned = runningAsRoot() && nobody != nullptr &&
                         chown(dir.at("cands").c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    const RunResult r = runAdmission(dir, {"cands"});
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"cands", "cands.ok", "cands.ko"}) {
        EXPECT_EQ(modeOf(dir.at(name)) & 0777, 0600u) << name;
    }
    // The modes are checked before this point, so that part also runs without root. From here on
    // nobody is certainly not null, because chowned is true only if the user was found.
    SKIP_UNLESS(chowned, "root and the user nobody (to check the owner)");
    struct stat st {};
    ASSERT_EQ(stat(dir.at("cands").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
}

TEST(Safety, ClosedStandardDescriptorsNeverReachTheCandidateFile) {
    // The system hands out the lowest free descriptor number. With 0 or 2 closed at the start, the
    // next file opened could get that number, and a message meant for the error stream would end
    // up among the records. Such a write would show as a size that is no multiple of a record or
    // as a name other than Ann and Bo.
    struct Case {
        const char* what;
        RunOptions options;
        int status;
    };
    RunOptions noIn;
    noIn.closeStdin = true;
    RunOptions noErr;
    noErr.closeStderr = true;
    noErr.input = "\nAnn,ab,5,6\nbad line\nBo,cd,7,8\n@\n";
    const Case cases[] = {
        {"standard input closed: nothing entered", noIn, 0},
        // The message about the bad line is lost: a failed run.
        {"error stream closed", noErr, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const RunResult r = runAdmission(dir, {"cands"}, c.options);
        EXPECT_EQ(r.status, c.status) << c.what;
        const std::string bytes = readFile(dir.at("cands"));
        EXPECT_EQ(bytes.size() % sizeof(CandT), 0u) << c.what;
        for (const CandT& rec : parseRecords(bytes)) {
            EXPECT_TRUE(std::string(rec.name) == "Ann" || std::string(rec.name) == "Bo") << c.what;
        }
    }
}

TEST(Safety, ASecondRunOnAHeldFileIsRefusedAtOnce) {
    Earlier e;
    const int fd = open(e.dir.at("cands").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file, not to the process or the path, so the run, which opens
    // cands anew, conflicts with this lock. The lock is released only after runAdmission has
    // returned: a run that waited for it would hang here instead of being refused.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult r = runAdmission(e.dir, {"cands"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ECHO);
    EXPECT_EQ(r.err, "Candidate file cands is in use by another run\n");
    e.expectUnchanged("held file");
}

// How a run of the admission on "cands" that waits at the prompt for lines
// sent to it starts.
RunOptions fedByPipe() {
    RunOptions o;
    o.feedByPipe = true;
    return o;
}

TEST(Safety, AnEntryHoldsTheNewFileAgainstASecondRun) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    StartedRun first(dir, {"cands"}, fedByPipe());
    first.send("\nAnn,ab,5,6\n");
    // One full record on disk proves that the first run has created the file and accepted Ann.
    // Without this wait the second run could come first and find no file to be refused. No end
    // mark has been sent yet, so the first run is still in its entry while the second one tries.
    ASSERT_TRUE(waitUntil([&] { return readFileIfAny(dir.at("cands")).size() == sizeof(CandT); }));
    const RunResult second = runAdmission(dir, {"cands"});
    first.send("Bo,cd,7,8\n@\n");
    EXPECT_EQ(first.finish().status, 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "Candidate file cands is in use by another run\n");
    EXPECT_EQ(namesIn(dir.at("cands")), (std::vector<std::string>{"Bo", "Ann"}));
}

TEST(Safety, AnInterruptedEntryKeepsTheCandidatesAcceptedAndSaysHowMany) {
    const std::string bad = "Illegal value in input, ignored: bad line\n,, 0.00, 0.00\n";
    const struct {
        std::string lines;
        std::vector<std::string> kept;
        std::string told;  // after the report of the bad line
    } cases[] = {
        {"Ann,ab,5,6\nbad line\nBo,cd,7,8\nCy,ab,6,6\n",
         {"Ann", "Bo", "Cy"},
         "cands: 3 candidates were stored before the interruption\n"},
        {"bad line\nAnn,ab,5,6\n", {"Ann"}, "cands: 1 candidate was stored before the interruption\n"},
        {"bad line\n", {}, "cands: 0 candidates were stored before the interruption\n"},
    };
    for (const auto& c : cases) {
        // SIGKILL cannot be caught, so no count can be told after it, yet the accepted candidates
        // must be on disk all the same: each has to be written when it is accepted, not at the
        // end. For the other three the run must say the count and still end by the signal itself,
        // which r.signal checks.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            TempDir dir;
            writeFile(dir.at("Places.txt"), PLACES);
            StartedRun run(dir, {"cands"}, fedByPipe());
            run.send("\n" + c.lines);
            // The report of the bad line comes after the guidance: the
            // entry has started.
            ASSERT_TRUE(waitUntil([&] {
                return readFileIfAny(dir.at("cands")).size() == c.kept.size() * sizeof(CandT) &&
                       readFileIfAny(run.errPath).size() == bad.size();
            })) << sig;
            kill(run.pid, sig);
            const RunResult r = run.finish();
            EXPECT_EQ(r.signal, sig) << sig;
            // The names stand in the order of entry. Ranked, Bo with 7 and 8 would come before Ann
            // with 5 and 6, so an interrupted entry is neither sorted nor followed by result
            // files.
            EXPECT_EQ(namesIn(dir.at("cands")), c.kept) << sig;
            EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"})) << sig;
            EXPECT_EQ(r.err, bad + (sig == SIGKILL ? "" : c.told)) << sig << c.lines;
        }
    }
}

TEST(Safety, AWriteThatFailsOnceIsReportedWithItsReason) {
    SKIP_UNLESS(straceWorks(), "strace");
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    // Only the first write, the prompt's, fails; later calls that fail on
    // purpose (looking for result files not there yet) must not take its
    // place in the message.
    RunOptions o;
    o.program = "/usr/bin/env";
    o.input = "\nAnn,ab,5,6\n@\n";
    // The trace goes to /dev/null and -qq silences strace's own notes, because the error text is
    // compared byte for byte. With when=1 only the first write gets ENOSPC and later ones succeed,
    // so the run has to remember both the failure and its reason until it reports them.
    const RunResult r =
        runAdmission(dir,
                     {"ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "/dev/null", "-e", "trace=write",
                      "-e", "inject=write:error=ENOSPC:when=1", ADMISSION_BIN, "cands"},
                     o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stdout: No space left on device\n");
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"}));
}

TEST(Safety, TheLockStaysOnTheNewFileOnceItHasTheName) {
    SKIP_UNLESS(straceWorks(), "strace");
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes(existing()));
    struct stat before {};
    ASSERT_EQ(stat(dir.at("cands").c_str(), &before), 0);
    // The first run stops for a while right after its new file took the name.
    RunOptions o = fedByPipe();
    o.program = "strace";
    // LeakSanitizer cannot work under ptrace; the rest of ASan can.
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    // The delay is in microseconds: the first rename returns only after 1.5 seconds, though the
    // new file already has the name. That leaves a window in which the other run can open it.
    StartedRun first(dir,
                     {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                      "inject=rename:delay_exit=1500000:when=1", ADMISSION_BIN, "cands"},
                     o);
    // A new inode number under the same name is the sign that the rename has happened; the size
    // would not change, as the same records are written back.
    ASSERT_TRUE(waitUntil([&] {
        struct stat now {};
        return stat(dir.at("cands").c_str(), &now) == 0 && now.st_ino != before.st_ino;
    }));
    // This run opens the new file, on which a lock held on the old one has no effect. It is
    // refused only if the first run had locked the new file before renaming it.
    const RunResult third = runAdmission(dir, {"cands"});
    EXPECT_EQ(first.finish().status, 0);
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(third.err, "Candidate file cands is in use by another run\n");
    EXPECT_EQ(namesIn(dir.at("cands.ok")), (std::vector<std::string>{"Bo", "Cy", "Mia"}));
}

// Scores repeat every ten records: 1 and 11 both get 7 and 3, and the same options. A thousand
// records therefore hold only ten different pairs of scores, with a hundred candidates tied on
// each, so the order among equals counts in the byte comparisons too.
std::vector<CandT> many(const char* prefix, int n) {
    std::vector<CandT> recs;
    for (int i = 0; i < n; ++i) {
        const std::string name = prefix + std::to_string(i);
        recs.push_back(makeCand(name.c_str(), i % 2 != 0 ? "ab cd" : "cd ef", (i * 37) % 10, (i * 53) % 10));
    }
    return recs;
}

TEST(Safety, RunsAtOnceOnOneFileNeverMixOrLoseCandidates) {
    TempDir ref;
    writeFile(ref.at("Places.txt"), PLACES);
    const std::string bytes = recordBytes(many("X", 1000));
    writeFile(ref.at("X"), bytes);
    ASSERT_EQ(runAdmission(ref, {"X"}).status, 0);
    // Which run gets the lock, and whether they overlap at all, is left to chance, so the race is
    // repeated. Two refusals would fail the test: one run at least has to get through.
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("X"), bytes);
        StartedRun a(dir, {"X"});
        StartedRun b(dir, {"X"});
        const int sa = a.finish().status;
        const int sb = b.finish().status;
        // Each either completes or is refused; the files are those of a run.
        EXPECT_TRUE((sa == 0 || sa == 1) && (sb == 0 || sb == 1) && (sa == 0 || sb == 0))
            << "round " << round << ": " << sa << " " << sb;
        // If both complete, the second has worked on the file the first one ranked. The comparison
        // with a single run therefore also requires that ranking a ranked file again changes
        // nothing, ties included.
        EXPECT_EQ(readFile(dir.at("X")), readFile(ref.at("X"))) << "round " << round;
        EXPECT_EQ(readFile(dir.at("X.ok")), readFile(ref.at("X.ok"))) << "round " << round;
        EXPECT_EQ(readFile(dir.at("X.ko")), readFile(ref.at("X.ko"))) << "round " << round;
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "X", "X.ko", "X.ok"}));
    }
}

TEST(Safety, RunsAtOnceOnTwoFilesInOneDirectoryBothComplete) {
    TempDir ref;
    writeFile(ref.at("Places.txt"), PLACES);
    const std::string x = recordBytes(many("X", 1000));
    // Other names and one record fewer than X, so that a file with contents from the wrong run
    // cannot pass for the right one.
    const std::string y = recordBytes(many("Y", 999));
    writeFile(ref.at("X"), x);
    writeFile(ref.at("Y"), y);
    ASSERT_EQ(runAdmission(ref, {"X"}).status, 0);
    ASSERT_EQ(runAdmission(ref, {"Y"}).status, 0);
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("X"), x);
        writeFile(dir.at("Y"), y);
        StartedRun a(dir, {"X"});
        StartedRun b(dir, {"Y"});
        // Unlike two runs on one file, neither may be refused here: the lock must hold for the
        // candidate file, not for the directory, and the temporary files of the two must not
        // collide.
        EXPECT_EQ(a.finish().status, 0) << "round " << round;
        EXPECT_EQ(b.finish().status, 0) << "round " << round;
        for (const char* f : {"X", "X.ok", "X.ko", "Y", "Y.ok", "Y.ko"}) {
            EXPECT_EQ(readFile(dir.at(f)), readFile(ref.at(f))) << f << " round " << round;
        }
    }
}

}  // namespace

namespace {

// admission-add and admission-edit with the error stream closed: a message
// lost before the file would be replaced fails the job with the file as it
// was; a job with nothing to say is done.
TEST(Safety, KeepingJobsReplaceNothingAfterALostMessage) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string input;
        std::string editor;  // the edit's script
        int status;
        bool changed;
    };
    const std::string addsZed = "#!/bin/sh\necho 'Zed,cd,6,6' >>\"$1\"\n";
    const std::string copiesLast = "#!/bin/sh\ntail -n 1 \"$1\" >>\"$1\"\n";
    // The cases come in pairs, one with a warning and one without. The code zz is not among the
    // places, and the third script appends a second copy of the last line; the warnings these
    // cause cannot be written, so the job must give status 1 and keep the file, even though the
    // edit is answered with s. Zed with cd gives nothing to report, and the closed stream does no
    // harm.
    const Case cases[] = {
        {"a batch with a warning", ADMISSION_ADD_BIN, {"cands", "-"}, "Zed,zz,6,6\n", "", 1, false},
        {"a batch with nothing to say", ADMISSION_ADD_BIN, {"cands", "-"}, "Zed,cd,6,6\n", "", 0, true},
        {"an edit saved despite a warning", ADMISSION_EDIT_BIN, {"cands"}, "s\n", copiesLast, 1, false},
        {"an edit with nothing to say", ADMISSION_EDIT_BIN, {"cands"}, "", addsZed, 0, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string before = recordBytes(existing());
        writeFile(dir.at("cands"), before);
        const std::string editor = dir.root + "/editor.sh";
        writeFile(editor, c.editor);
        std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
        RunOptions o;
        o.program = c.program;
        o.input = c.input;
        o.closeStderr = true;
        // VISUAL is set along with EDITOR so that a value from the tester's own environment cannot
        // take the place of the script.
        o.env = {"VISUAL=", "EDITOR=" + editor};
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.status, c.status) << c.what;
        // Checks both directions: a failed job must leave the same bytes, and a job that reports
        // success must really have changed them.
        EXPECT_EQ(readFile(dir.at("cands")) != before, c.changed) << c.what;
    }
}

}  // namespace
