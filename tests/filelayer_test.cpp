/*
 * Tests the system's file layer on real files: holding a candidate file under a lock, reading its
 * records into memory or through a mapping, and writing new files that appear only at commit. Most
 * tests hold a file in a temporary directory, create and write scratch files beside it, then
 * compare the directory's names, bytes and modes with what is expected. Where a signal must end
 * the job, the steps run in a child process before it executes any program, and the parent checks
 * the signal, the error text and the files left. Several tests run twice, with unnamed scratch
 * files and with named ones, as both must behave alike.
 */
#include "filelayer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "candfile.hpp"
#include "process.hpp"
#include "support.hpp"

namespace {

// Gives the mode of the name itself, not of a link's target, and 0 when the name cannot be
// examined, which equals no existing file's mode.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

HoldResultT holdCandidateFile(const std::string& name, bool create, HeldFileT& held, StatusT& why) {
    return systemFiles().hold(name, create, held, why);
}

// The file layer that names its new files, as on a filesystem without
// unnamed ones.
SystemFilesT& namingFiles() {
    // One static object, so that create, write and commit called through separate namingFiles()
    // calls reach the same layer.
    static SystemFilesT files;
    files.unnamedScratch = false;
    return files;
}

// A candidate file held in `dir` with `mode`, for new files beside it.
void holdIn(const TempDir& dir, mode_t mode, HeldFileT& held) {
    // An existing file keeps its bytes, so a test may write its own content first. An ASSERT here
    // returns from this helper alone; the calling test goes on.
    if (!fileExists(dir.at("cands"))) {
        writeFile(dir.at("cands"), "");
    }
    // Set with chmod rather than at creation, where the umask could take bits away and the mode
    // checks would then compare with the wrong value.
    chmod(dir.at("cands").c_str(), mode);
    StatusT why;
    ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, held, why), HOLD_OK) << statusText(why);
}

TEST(Hold, OpensLocksAndCreatesOnlyWhenAsked) {
    TempDir dir;
    StatusT err;
    {
        HeldFileT held;
        EXPECT_EQ(holdCandidateFile(dir.at("new"), false, held, err), HOLD_CANNOT_OPEN);
        EXPECT_EQ(err.err, ENOENT);
        EXPECT_FALSE(fileExists(dir.at("new")));
    }
    HeldFileT held;
    ASSERT_EQ(holdCandidateFile(dir.at("new"), true, held, err), HOLD_OK);
    EXPECT_EQ(held.size, 0);
    // The refusal comes within a single process, so the lock must belong to the open file and not
    // to the process; a classic per-process record lock would be granted a second time.
    HeldFileT second;  // another open file, as another job would have
    EXPECT_EQ(holdCandidateFile(dir.at("new"), true, second, err), HOLD_IN_USE);
}

TEST(Hold, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempDir dir;
    mkdir(dir.at("dir").c_str(), 0755);
    // Opening a fifo for reading in the ordinary way waits for a writer, and none ever comes here,
    // so a hold that blocked would hang the test.
    mkfifo(dir.at("fifo").c_str(), 0644);
    symlink("loop", dir.at("loop").c_str());
    // Creation is asked for in each case, to show that it does not get round the refusal of a name
    // already taken by something else.
    for (const char* name : {"dir", "fifo", "loop", "/dev/null"}) {
        HeldFileT held;
        StatusT err;
        const std::string path = name[0] == '/' ? name : dir.at(name);
        EXPECT_EQ(holdCandidateFile(path, true, held, err), HOLD_CANNOT_OPEN) << name;
    }
}

TEST(Hold, FollowsLinksToTheFileItself) {
    TempDir dir;
    mkdir(dir.at("elsewhere").c_str(), 0755);
    writeFile(dir.at("elsewhere/cands"), "");
    symlink("elsewhere/cands", dir.at("link").c_str());
    symlink("link", dir.at("link2").c_str());
    HeldFileT held;
    StatusT err;
    ASSERT_EQ(holdCandidateFile(dir.at("link2"), true, held, err), HOLD_OK);
    // `path` has both links resolved, link2 to link to elsewhere/cands, while `name` stays as the
    // caller gave it.
    EXPECT_EQ(held.path, dir.work + "/elsewhere/cands");
    EXPECT_EQ(held.name, dir.at("link2"));
}

TEST(ReadHeldRecords, OnlyWholeTerminatedRecordsMakeACandidateFile) {
    CandT unterminated = makeCand("A", "ab", 1, 2);
    // Filling the whole array leaves no terminating null, so this record has the right length and
    // is refused for its content alone.
    std::memset(unterminated.opt, 'o', sizeof unterminated.opt);
    const std::string two = recordBytes({makeCand("A", "ab", 1, 2), makeCand("B", "cd", 3, 4)});
    const std::string refused = "cands: not a file of candidate records\n";
    // A fragment outranks the count: two records and one byte, with only 1 record taken, is FAILED
    // and not TOO_BIG. A count equal to the maximum is still accepted.
    const struct {
        const char* what;
        std::string bytes;
        std::size_t maxRecords;
        StatusKindT kind;
        std::string err;
    } cases[] = {
        {"empty", "", 10, StatusKindT::OK, ""},
        {"two records", two, 10, StatusKindT::OK, ""},
        {"as many records as taken", two, 2, StatusKindT::OK, ""},
        {"more records than taken", two, 1, StatusKindT::TOO_BIG, "Too many records\n"},
        {"a fragment", std::string(55, 'x'), 10, StatusKindT::FAILED, refused},
        {"records and a fragment", recordBytes({makeCand("A", "ab", 1, 2)}) + "x", 10, StatusKindT::FAILED,
         refused},
        {"records and a fragment, too many", two + "x", 1, StatusKindT::FAILED, refused},
        {"unterminated options", recordBytes({makeCand("A", "ab", 1, 2), unterminated}), 10,
         StatusKindT::FAILED, refused},
    };
    // Read into memory, and mapped as a run holds them.
    for (const bool mapped : {false, true}) {
        for (const auto& c : cases) {
            TempDir dir;
            writeFile(dir.at("cands"), c.bytes);
            HeldFileT held;
            StatusT err;
            ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, held, err), HOLD_OK) << c.what;
            // From here on the file is read through what is held, and the name serves for
            // messages; the short one keeps the expected text free of the temporary path.
            held.name = "cands";
            std::vector<CandT> recs;
            StatusT status;
            if (mapped) {
                RecordsT mappedRecs;
                status = readHeldRecords(systemFiles(), held, c.maxRecords, mappedRecs);
                // Copied out while mappedRecs lives, since the comparisons come after its scope
                // has ended.
                recs.assign(mappedRecs.data(), mappedRecs.data() + mappedRecs.size());
                // There is a mapping exactly when there are records: an empty file has nothing to
                // map, and a refused one must hand none over.
                EXPECT_EQ(mappedRecs.mapped != nullptr, !recs.empty()) << c.what;
            } else {
                status = readHeldRecords(systemFiles(), held, c.maxRecords, recs);
            }
            EXPECT_EQ(status.kind, c.kind) << c.what;
            EXPECT_EQ(statusText(status), c.err) << c.what;
            EXPECT_EQ(recordBytes(recs), c.kind == StatusKindT::OK ? c.bytes : "") << c.what << mapped;
        }
    }
}

TEST(ReadHeldRecords, AMappedFileWrittenInPlaceByAnotherProgramIsTold) {
    const std::string bytes = recordBytes({makeCand("A", "ab", 1, 2), makeCand("B", "cd", 3, 4)});
    // Written in place or appended to; a new mode or link changes no record.
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        bool told;
    } cases[] = {
        {"untouched", [](const std::string&) {}, false},
        {"a byte written in place",
         [](const std::string& path) {
             // Opened anew and without asking for the lock, as a program that knows nothing of it
             // would. The size stays the same, so only the file's times can give this change away.
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "Z", 1, 0), 1);
             close(fd);
         },
         true},
        {"a record added", [&](const std::string& path) { writeFile(path, bytes + bytes.substr(0, 112)); },
         true},
        {"a new mode", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); }, false},
        {"a second link",
         [](const std::string& path) { ASSERT_EQ(link(path.c_str(), (path + ".bak").c_str()), 0); }, false},
    };
    // Held by a run, and named by a view.
    for (const bool held : {true, false}) {
        for (const auto& c : cases) {
            TempDir dir;
            writeFile(dir.at("cands"), bytes);
            // Its times from long ago, so that any change now gives others.
            const timespec old[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.at("cands").c_str(), old, 0), 0);
            HeldFileT file;
            RecordsT recs;
            if (held) {
                StatusT why;
                ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, file, why), HOLD_OK);
                ASSERT_TRUE(readHeldRecords(systemFiles(), file, SIZE_MAX, recs).ok());
            } else {
                std::size_t fragment = 0;
                ASSERT_TRUE(
                    readCandidateFile(systemFiles(), dir.at("cands"), true, SIZE_MAX, recs, fragment).ok());
            }
            ASSERT_NE(recs.mapped, nullptr);
            // A new mode or a second link moves the status change time but neither the size nor
            // the modification time, so a check that went by the status change time alone would
            // report those two cases wrongly.
            c.change(dir.at("cands"));
            // The last argument is the outcome the message ends with, after the colon; the name in
            // front is also the one passed here, not the path that was opened.
            const StatusT status = systemFiles().unchangedSinceMapped("cands", recs, "nothing was changed");
            EXPECT_EQ(statusText(status),
                      c.told
                          ? "cands: changed by another program while the job read it: nothing was changed\n"
                          : "")
                << c.what << (held ? ", held" : ", named");
        }
    }
}

TEST(ReadHeldRecords, AMappedFileCutShortByAnotherProgramEndsTheJobLeavingNothing) {
    std::vector<CandT> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(makeCand(std::to_string(i).c_str(), "ab", i, i));
    }
    // The name is said as every message shows it, its controls visible.
    const struct {
        // ESC and BEL are said as ^[ and ^G. The literal is split after \x07 because a hex escape
        // takes every hex digit that follows, and the "a" of "ands" is one.
        std::string name;
        std::string said;
    } cases[] = {
        {"cands", "cands: cut short by another program: nothing was changed\n"},
        {"c\x1b]0;T\x07"
         "ands",
         "c^[]0;T^Gands: cut short by another program: nothing was changed\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at(c.name), recordBytes(many));
        RunOptions o;
        // Runs in the child, whose working directory is dir.work: the bare name opens the file
        // there and is also the one the message shows.
        o.beforeExec = [&] {
            // SIGBUS dumps core by default, and a core file in the work directory would spoil the
            // check of the names left.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            HeldFileT held;
            StatusT why;
            // Made by the naming layer on purpose. An unnamed file would vanish with its
            // descriptor whatever happened, whereas a named one goes only if something removes it
            // as the signal ends the process, when no destructor runs.
            ScratchT s;
            RecordsT recs;
            if (holdCandidateFile(c.name, false, held, why) != HOLD_OK ||
                !namingFiles().create(held, "", s).ok() ||
                !readHeldRecords(systemFiles(), held, SIZE_MAX, recs).ok() || recs.mapped == nullptr) {
                // _exit and not exit, as the child is a copy of the test program and must not run
                // its exit handlers or flush its buffers a second time.
                _exit(1);
            }
            // Another program, heedless of the lock, empties the file.
            if (truncate(c.name.c_str(), 0) != 0) {
                _exit(1);
            }
            // Truncating takes the pages away even if they were read before, so this access raises
            // SIGBUS. The volatile variable keeps the read from being optimized out.
            const volatile double last = recs.data()[recs.size() - 1].avg;
            // cppcheck-suppress unreachableCode
            _exit(last == 199 ? 2 : 3);  // only if the record could still be read
        };
        const RunResult r = runAdmission(dir, {}, o);
        // The message is written and the process still dies by the signal, so that a parent sees
        // SIGBUS and not an ordinary exit status.
        EXPECT_EQ(r.signal, SIGBUS);
        EXPECT_EQ(r.err, c.said);
        // The new copy begun is gone.
        EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{c.name});
    }
}

TEST(ReadRecordsOf, EveryWholeRecordWhateverTheirNumberAndTheFragmentCounted) {
    std::vector<CandT> many;
    // 2500 records of 112 bytes make 280000 bytes, far more than one stdio buffer, so records also
    // lie across the borders between reads.
    for (int i = 0; i < 2500; ++i) {
        many.push_back(makeCand(std::to_string(i).c_str(), "ab", i, i));
    }
    const std::vector<CandT> one = {makeCand("A", "ab", 5, 6)};
    const struct {
        std::vector<CandT> recs;
        // Bytes after the last whole record: 111 is one short of a record, so with no records
        // before it the result is still none and a fragment of 111.
        std::size_t extra;
    } cases[] = {{{}, 0}, {{}, 111}, {one, 0}, {one, 1}, {one, 111}, {many, 0}, {many, 2}};
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("cands"), recordBytes(c.recs) + std::string(c.extra, 'x'));
        std::vector<CandT> recs;
        // Starts at a value no case expects, so a read that left it unset would fail even where
        // the fragment should be 0.
        std::size_t fragment = 99;
        EXPECT_EQ(systemFiles().readRecordsOf(dir.at("cands"), SIZE_MAX, recs, fragment).kind,
                  StatusKindT::OK);
        EXPECT_EQ(recordBytes(recs), recordBytes(c.recs)) << c.recs.size() << " + " << c.extra;
        EXPECT_EQ(fragment, c.extra) << c.recs.size();
    }
    // What is no regular file is refused without blocking, and named.
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    EXPECT_EQ(statusText(systemFiles().readRecordsOf(dir.work, SIZE_MAX, recs, fragment)),
              dir.work + ": Is a directory\n");
    EXPECT_EQ(statusText(systemFiles().readRecordsOf(dir.at("fifo"), SIZE_MAX, recs, fragment)),
              dir.at("fifo") + ": Not a regular file\n");
    // Neither refused read may have put a record into the list they share.
    EXPECT_EQ(recs.size(), 0u);
}

TEST(Scratch, IsInvisibleUntilCommittedAndGoneWhenDropped) {
    TempDir dir;
    writeFile(dir.at("cands.ok"), "old");
    HeldFileT held;
    holdIn(dir, 0640, held);
    // Each scratch is dropped uncommitted at the end of its round. The unnamed one never had a
    // directory entry, while the named one must take its own away.
    for (SystemFilesT* files : {&systemFiles(), &namingFiles()}) {
        ScratchT s;
        ASSERT_TRUE(files->create(held, ".ok", s).ok());
        ASSERT_TRUE(files->write(s, recordBytes({makeCand("A", "ab", 1, 2)})).ok());
        EXPECT_EQ(readFile(dir.at("cands.ok")), "old");
    }
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"cands", "cands.ok"}));
    EXPECT_EQ(readFile(dir.at("cands.ok")), "old");
}

TEST(Scratch, ReplacesItsTargetAndALinkOfThatNameWithTheModeGiven) {
    TempDir dir;
    // Lies in dir.root, outside the work directory, so it is not among the names listed at the
    // end.
    writeFile(dir.root + "/precious", "keep me");
    symlink((dir.root + "/precious").c_str(), dir.at("cands.ko").c_str());
    HeldFileT held;
    holdIn(dir, 0600, held);
    ScratchT s;
    ASSERT_TRUE(systemFiles().create(held, ".ko", s).ok());
    ASSERT_TRUE(systemFiles().write(s, recordBytes({makeCand("A", "ab", 1, 2)})).ok());
    // The rename replaces the link itself. Opening cands.ko for writing would have followed it and
    // overwritten the precious file.
    ASSERT_TRUE(systemFiles().commit(held, {&s}).ok());
    EXPECT_EQ(readFile(dir.root + "/precious"), "keep me");
    struct stat st {};
    ASSERT_EQ(lstat(dir.at("cands.ko").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mode is that of the held candidate file, which holdIn set to 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(dir.at("cands.ko")).size(), sizeof(CandT));
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"cands", "cands.ko"}));
}

TEST(Scratch, ANamedOneIsRemovedWhenDroppedOrEndedBySignal) {
    TempDir dir;
    {
        // The block ends the scratch and also the hold; were the lock still kept, the child's own
        // hold further down would get HOLD_IN_USE.
        HeldFileT held;
        holdIn(dir, 0640, held);
        ScratchT s;
        ASSERT_TRUE(namingFiles().create(held, "", s).ok());
        EXPECT_FALSE(s.anonymous);
        const std::vector<std::string> names = filesIn(dir.work);
        ASSERT_EQ(names.size(), 2u);
        // The temporary name begins with a dot, which sorts before the "c" of cands, so it comes
        // first of the two.
        EXPECT_TRUE(names[0].starts_with(".cands.")) << names[0];
    }
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});

    // In a process of its own that the signal ends before any program runs.
    RunOptions o;
    o.beforeExec = [&] {
        HeldFileT mine;
        StatusT why;
        ScratchT s;
        if (holdCandidateFile(dir.at("cands"), false, mine, why) != HOLD_OK ||
            !namingFiles().create(mine, "", s).ok()) {
            _exit(1);
        }
        // With the default action this would end the process at once and leave the named file
        // behind, as no destructor runs; it has to be removed on the signal's way.
        raise(SIGTERM);
        // cppcheck-suppress unreachableCode
        _exit(2);  // only if the signal did not end it
    };
    EXPECT_EQ(runAdmission(dir, {}, o).signal, SIGTERM);
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});

    HeldFileT held;
    holdIn(dir, 0640, held);
    ScratchT s;
    // An empty suffix makes the candidate file itself the target, so after the commit one name
    // remains, with the held file's mode.
    ASSERT_TRUE(namingFiles().create(held, "", s).ok());
    ASSERT_TRUE(namingFiles().write(s, recordBytes({makeCand("A", "ab", 1, 2)})).ok());
    ASSERT_TRUE(namingFiles().commit(held, {&s}).ok());
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});
    EXPECT_EQ(modeOf(dir.at("cands")) & 0777, 0640u);
}

TEST(Scratch, CannotReplaceADirectoryOrLiveInAMissingOne) {
    TempDir dir;
    mkdir(dir.at("cands.ok").c_str(), 0755);
    HeldFileT held;
    holdIn(dir, 0644, held);
    ScratchT s;
    // A directory in the target's place is refused already at create, before anything is written,
    // and not only when the rename would fail.
    const StatusT made = systemFiles().create(held, ".ok", s);
    EXPECT_FALSE(made.ok());
    EXPECT_EQ(made.err, EISDIR);
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"cands", "cands.ok"}));
    // Filled in by hand, since a real hold could not succeed in a directory that does not exist.
    HeldFileT elsewhere;
    elsewhere.name = dir.at("missing/cands");
    elsewhere.path = elsewhere.name;
    ScratchT t;
    const StatusT missing = systemFiles().create(elsewhere, ".ok", t);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.err, ENOENT);
}

TEST(Scratch, ARenameThatFailsAfterAnotherSaysWhichFilesWereReplaced) {
    // Whether the scratch files have names or not, the renames work the same.
    for (SystemFilesT* files : {&systemFiles(), &namingFiles()}) {
        TempDir dir;
        for (const char* name : {"cands", "cands.ok", "cands.ko"}) {
            writeFile(dir.at(name), "old");
        }
        {
            HeldFileT held;
            holdIn(dir, 0644, held);
            ScratchT ranked;
            ScratchT ok;
            ScratchT ko;
            for (ScratchT* s : {&ranked, &ok, &ko}) {
                const char* suffix = s == &ranked ? "" : s == &ok ? ".ok" : ".ko";
                ASSERT_TRUE(files->create(held, suffix, *s).ok());
                ASSERT_TRUE(files->write(*s, recordBytes({makeCand("New", "ab", 1, 2)})).ok());
            }
            // These short names make up the "replaced" list, while the line with the reason starts
            // with the full path of the target that failed.
            ranked.shown = "cands";
            ok.shown = "cands.ok";
            ko.shown = "cands.ko";
            // A directory with something in it has taken the second name since.
            std::filesystem::remove(dir.at("cands.ok"));
            // Done after create, which would have refused a directory already there; this way the
            // failure comes in the middle of the commit.
            std::filesystem::create_directories(dir.at("cands.ok/inside"));
            // The renames go in the order given: cands succeeds, cands.ok fails, and cands.ko is
            // not tried, so it keeps its old bytes although nothing blocks it.
            const StatusT status = files->commit(held, {&ranked, &ok, &ko});
            EXPECT_EQ(status.kind, StatusKindT::FAILED);
            const std::string text = statusText(status);
            EXPECT_TRUE(text.starts_with(dir.at("cands.ok") + ": ")) << text;
            EXPECT_TRUE(text.ends_with(
                "\nreplaced: cands; not replaced: cands.ok, cands.ko\n"
                "a crash may still bring back the old files: their directory was not synced\n"))
                << text;
        }  // the scratch files not renamed in are gone with them
        EXPECT_EQ(readFile(dir.at("cands")), recordBytes({makeCand("New", "ab", 1, 2)}));
        EXPECT_EQ(readFile(dir.at("cands.ko")), "old");
        EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"cands", "cands.ko", "cands.ok"}));
    }
}

TEST(Commit, ASignalWaitsForTheWholeCommitAndIsThenToldWhatWasDone) {
    // The signal comes before the commit and waits, as one that comes while
    // it renames; the name that blocks a rename is a directory.
    struct Case {
        // One outcome of a commit: which rename is blocked, and what the error stream and cands
        // must then show.
        const char* what;
        const char* blocked;  // the target that cannot be replaced, or null
        const char* said;     // how the error stream ends
        const char* ranked;   // what cands holds afterwards
    };
    const Case cases[] = {
        {"every file replaced", nullptr,
         "the job was complete when the signal came: cands, cands.ok and cands.ko were replaced\n", "new"},
        {"the second not replaced", "cands.ok",
         "\nreplaced: cands; not replaced: cands.ok, cands.ko\n"
         "a crash may still bring back the old files: their directory was not synced\n",
         "new"},
        // Nothing was replaced, and the job ends by the signal before its
        // program can say why: the signal says it.
        {"none replaced", "cands", "cands: Is a directory\n", "old"},
    };
    // A bus error that another program sends, with a file mapped, waits
    // as they do and tells what the commit did, not its own word.
    for (const int sig : {SIGTERM, SIGBUS}) {
        for (const Case& c : cases) {
            TempDir dir;
            for (const char* name : {"cands", "cands.ok", "cands.ko"}) {
                writeFile(dir.at(name), "old");
            }
            RunOptions o;
            o.beforeExec = [&] {
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, sig);
                // Blocked before the signal is raised, so that it is pending throughout the commit
                // and its delivery falls after the work and not at a chance moment within it.
                sigprocmask(SIG_BLOCK, &term, nullptr);
                tellAtEndingSignal(nullptr);  // what a commit of this process's tests left
                if (sig == SIGBUS) {
                    const rlimit noCore{0, 0};
                    setrlimit(RLIMIT_CORE, &noCore);
                    // Sets the word a bus error would normally end with. The expected endings are
                    // the same for both signals, so what the commit did must take its place.
                    endAtBusError("cands: cut short by another program: nothing was changed\n");
                }
                HeldFileT held;
                StatusT why;
                ScratchT ranked;
                ScratchT ok;
                ScratchT ko;
                if (holdCandidateFile("cands", false, held, why) != HOLD_OK) {
                    _exit(1);
                }
                for (ScratchT* s : {&ranked, &ok, &ko}) {
                    const char* suffix = s == &ranked ? "" : s == &ok ? ".ok" : ".ko";
                    // The bytes "new" are no candidate record: write takes what it is given, and
                    // the check for whole records belongs to reading.
                    if (!systemFiles().create(held, suffix, *s).ok() ||
                        !systemFiles().write(*s, "new").ok()) {
                        _exit(1);
                    }
                }
                if (c.blocked != nullptr) {
                    // Moved aside and not deleted, so that the old bytes can still be read under
                    // "moved" when cands itself is the blocked name.
                    std::filesystem::rename(c.blocked, "moved");
                    std::filesystem::create_directories(std::string(c.blocked) + "/inside");
                }
                raise(sig);  // blocked: it waits
                // cppcheck-suppress unreachableCode
                systemFiles().commit(held, {&ranked, &ok, &ko});
                // If the signal is still pending, it is delivered before this call returns, so the
                // exit below is not reached.
                sigprocmask(SIG_UNBLOCK, &term, nullptr);
                _exit(2);  // only if the signal did not end it
            };
            const RunResult r = runAdmission(dir, {}, o);
            EXPECT_EQ(r.signal, sig) << c.what;
            // Only the ending is compared, as a line with the reason for the failed rename comes
            // before the list of files.
            EXPECT_TRUE(r.err.ends_with(c.said)) << c.what << ": " << r.err;
            const bool candsMoved = c.blocked != nullptr && std::strcmp(c.blocked, "cands") == 0;
            EXPECT_EQ(readFile(dir.at(candsMoved ? "moved" : "cands")), c.ranked) << c.what;
            // cands.ko is renamed last, so it is new only when nothing was blocked; a failure at
            // either earlier name leaves it old.
            EXPECT_EQ(readFileIfAny(dir.at("cands.ko")), c.blocked == nullptr ? "new" : "old") << c.what;
            // No new file left under the name it was to be renamed from.
            for (const std::string& name : filesIn(dir.work)) {
                EXPECT_FALSE(name.starts_with(".")) << c.what << ": " << name;
            }
        }
    }
}

TEST(ReplaceRecords, TheNewFileIsHeldAsTheOldOneWas) {
    TempDir dir;
    writeFile(dir.at("cands"), recordBytes({makeCand("A", "ab", 1, 2)}));
    // An unusual mode, which a file created with default permissions would not get by chance.
    chmod(dir.at("cands").c_str(), 0604);
    HeldFileT held;
    StatusT err;
    ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, held, err), HOLD_OK);
    const std::vector<CandT> recs = {makeCand("B", "cd", 3, 4), makeCand("C", "ef", 5, 6)};
    ASSERT_EQ(replaceRecords(systemFiles(), held, recs).kind, StatusKindT::OK);
    EXPECT_EQ(readFile(dir.at("cands")), recordBytes(recs));
    struct stat st {};
    ASSERT_EQ(stat(dir.at("cands").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    HeldFileT other;
    // The rename puts a different file under the name, and a lock on the old one would not guard
    // it. The refusal shows that the new file is locked too, so no other job can slip in after the
    // replacement.
    EXPECT_EQ(holdCandidateFile(dir.at("cands"), false, other, err), HOLD_IN_USE);
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});
}

}  // namespace
