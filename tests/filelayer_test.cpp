#include "filelayer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "support.hpp"

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(HoldCandidateFile, OpensLocksAndCreatesOnlyWhenAsked) {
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
    HeldFileT second;  // another open file, as another job would have
    EXPECT_EQ(holdCandidateFile(dir.at("new"), true, second, err), HOLD_IN_USE);
}

TEST(HoldCandidateFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempDir dir;
    mkdir(dir.at("dir").c_str(), 0755);
    mkfifo(dir.at("fifo").c_str(), 0644);
    symlink("loop", dir.at("loop").c_str());
    for (const char* name : {"dir", "fifo", "loop", "/dev/null"}) {
        HeldFileT held;
        StatusT err;
        const std::string path = name[0] == '/' ? name : dir.at(name);
        EXPECT_EQ(holdCandidateFile(path, true, held, err), HOLD_CANNOT_OPEN) << name;
    }
}

TEST(HoldCandidateFile, FollowsLinksToTheFileItself) {
    TempDir dir;
    mkdir(dir.at("elsewhere").c_str(), 0755);
    writeFile(dir.at("elsewhere/cands"), "");
    symlink("elsewhere/cands", dir.at("link").c_str());
    symlink("link", dir.at("link2").c_str());
    HeldFileT held;
    StatusT err;
    ASSERT_EQ(holdCandidateFile(dir.at("link2"), true, held, err), HOLD_OK);
    EXPECT_EQ(held.path, dir.work + "/elsewhere/cands");
    EXPECT_EQ(held.name, dir.at("link2"));
}

TEST(ReadHeldRecords, OnlyWholeTerminatedRecordsMakeACandidateFile) {
    CandT unterminated = makeCand("A", "ab", 1, 2);
    std::memset(unterminated.opt, 'o', sizeof unterminated.opt);
    const std::string two = recordBytes({makeCand("A", "ab", 1, 2), makeCand("B", "cd", 3, 4)});
    const std::string refused = "cands: not a file of candidate records\n";
    const struct {
        const char* what;
        std::string bytes;
        std::size_t maxRecords;
        int exit;
        std::string err;
    } cases[] = {
        {"empty", "", 10, STATUS_OK, ""},
        {"two records", two, 10, STATUS_OK, ""},
        {"as many records as taken", two, 2, STATUS_OK, ""},
        {"more records than taken", two, 1, STATUS_TOO_BIG, "Too many records\n"},
        {"a fragment", std::string(55, 'x'), 10, STATUS_FAILED, refused},
        {"records and a fragment", recordBytes({makeCand("A", "ab", 1, 2)}) + "x", 10, STATUS_FAILED,
         refused},
        {"records and a fragment, too many", two + "x", 1, STATUS_FAILED, refused},
        {"unterminated options", recordBytes({makeCand("A", "ab", 1, 2), unterminated}), 10, STATUS_FAILED,
         refused},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("cands"), c.bytes);
        HeldFileT held;
        StatusT err;
        ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, held, err), HOLD_OK) << c.what;
        held.name = "cands";
        std::vector<CandT> recs;
        const StatusT status = readHeldRecords(held, c.maxRecords, recs);
        EXPECT_EQ(status.exit, c.exit) << c.what;
        EXPECT_EQ(statusText(status), c.err) << c.what;
        EXPECT_EQ(recordBytes(recs), c.exit == STATUS_OK ? c.bytes : "") << c.what;
    }
}

TEST(ReadRecords, EveryWholeRecordWhateverTheirNumberAndTheFragmentCounted) {
    std::vector<CandT> many;
    for (int i = 0; i < 2500; ++i) {
        many.push_back(makeCand(std::to_string(i).c_str(), "ab", i, i));
    }
    const std::vector<CandT> one = {makeCand("A", "ab", 5, 6)};
    const struct {
        std::vector<CandT> recs;
        std::size_t extra;
    } cases[] = {{{}, 0}, {{}, 111}, {one, 0}, {one, 1}, {one, 111}, {many, 0}, {many, 2}};
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("cands"), recordBytes(c.recs) + std::string(c.extra, 'x'));
        const int fd = open(dir.at("cands").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<CandT> recs;
        std::size_t fragment = 99;
        EXPECT_EQ(readRecords(fd, "cands", recs, fragment), STATUS_OK);
        EXPECT_EQ(recordBytes(recs), recordBytes(c.recs)) << c.recs.size() << " + " << c.extra;
        EXPECT_EQ(fragment, c.extra) << c.recs.size();
        close(fd);
    }
    // Also from what has no size to go by, and a read that fails is named.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = recordBytes(one) + "xyz";
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    const StatusT piped = readRecords(fds[0], "pipe", recs, fragment);
    close(fds[0]);
    EXPECT_EQ(statusText(piped), "pipe: Illegal seek\n");
    EXPECT_EQ(recs.size(), 0u);
    TempDir dir;
    const int fd = open(dir.work.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(statusText(readRecords(fd, "dir", recs, fragment)), "dir: Is a directory\n");
    close(fd);
}

TEST(Scratch, IsInvisibleUntilCommittedAndGoneWhenDropped) {
    TempDir dir;
    writeFile(dir.at("cands.ok"), "old");
    {
        ScratchT s;
        ASSERT_TRUE(isOk(createScratch(dir.at("cands.ok"), OwnerT{0640, 0, 0, false}, s)));
        ASSERT_TRUE(isOk(systemFiles().write(s, recordBytes({makeCand("A", "ab", 1, 2)}))));
        std::vector<CandT> back;
        ASSERT_EQ(readScratch(s, back), STATUS_OK);
        EXPECT_EQ(recordBytes(back), recordBytes({makeCand("A", "ab", 1, 2)}));
        EXPECT_EQ(readFile(dir.at("cands.ok")), "old");
    }
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands.ok"});
    EXPECT_EQ(readFile(dir.at("cands.ok")), "old");
}

TEST(Scratch, ReplacesItsTargetAndALinkOfThatNameWithTheModeGiven) {
    TempDir dir;
    writeFile(dir.root + "/precious", "keep me");
    symlink((dir.root + "/precious").c_str(), dir.at("cands.ko").c_str());
    ScratchT s;
    ASSERT_TRUE(isOk(createScratch(dir.at("cands.ko"), OwnerT{0600, 0, 0, false}, s)));
    ASSERT_TRUE(isOk(systemFiles().write(s, recordBytes({makeCand("A", "ab", 1, 2)}))));
    ASSERT_EQ(commitScratches({&s}), STATUS_OK);
    EXPECT_EQ(readFile(dir.root + "/precious"), "keep me");
    struct stat st {};
    ASSERT_EQ(lstat(dir.at("cands.ko").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(dir.at("cands.ko")).size(), sizeof(CandT));
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands.ko"});
}

TEST(Scratch, ANamedOneIsRemovedWhenDroppedOrEndedBySignal) {
    TempDir dir;
    {
        ScratchT s;
        ASSERT_TRUE(isOk(createScratch(dir.at("cands"), OwnerT{0644, 0, 0, false}, s, false)));
        EXPECT_FALSE(s.anonymous);
        const std::vector<std::string> names = filesIn(dir.work);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".cands.")) << names[0];
    }
    EXPECT_TRUE(filesIn(dir.work).empty());

    // In a process of its own that the signal ends before any program runs.
    RunOptions o;
    o.beforeExec = [&] {
        ScratchT s;
        if (!isOk(createScratch(dir.at("cands"), OwnerT{0644, 0, 0, false}, s, false))) {
            _exit(1);
        }
        raise(SIGTERM);
        // cppcheck-suppress unreachableCode
        _exit(2);  // only if the signal did not end it
    };
    EXPECT_EQ(runAdmission(dir, {}, o).signal, SIGTERM);
    EXPECT_TRUE(filesIn(dir.work).empty());

    ScratchT s;
    ASSERT_TRUE(isOk(createScratch(dir.at("cands"), OwnerT{0640, 0, 0, false}, s, false)));
    ASSERT_TRUE(isOk(systemFiles().write(s, recordBytes({makeCand("A", "ab", 1, 2)}))));
    ASSERT_EQ(commitScratches({&s}), STATUS_OK);
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});
    EXPECT_EQ(modeOf(dir.at("cands")) & 0777, 0640u);
}

TEST(Scratch, CannotReplaceADirectoryOrLiveInAMissingOne) {
    TempDir dir;
    mkdir(dir.at("cands.ok").c_str(), 0755);
    for (const std::string& target : {dir.at("cands.ok"), dir.at("missing/cands.ok")}) {
        ScratchT s;
        const StatusT made = createScratch(target, OwnerT{0644, 0, 0, false}, s);
        EXPECT_FALSE(isOk(made)) << target;
        EXPECT_NE(made.err, 0) << target;
    }
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands.ok"});
}

TEST(Scratch, ARenameThatFailsAfterAnotherSaysWhichFilesWereReplaced) {
    // Whether the scratch files have names or not, the renames work the same.
    for (const bool nameless : {true, false}) {
        TempDir dir;
        for (const char* name : {"cands", "cands.ok", "cands.ko"}) {
            writeFile(dir.at(name), "old");
        }
        {
            ScratchT ranked;
            ScratchT ok;
            ScratchT ko;
            for (ScratchT* s : {&ranked, &ok, &ko}) {
                const std::string target = s == &ranked ? "cands" : s == &ok ? "cands.ok" : "cands.ko";
                ASSERT_TRUE(isOk(createScratch(dir.at(target), OwnerT{0644, 0, 0, false}, *s, nameless)));
                ASSERT_TRUE(isOk(systemFiles().write(*s, recordBytes({makeCand("New", "ab", 1, 2)}))));
            }
            ranked.shown = "cands";
            ok.shown = "cands.ok";
            ko.shown = "cands.ko";
            // A directory with something in it has taken the second name since.
            std::filesystem::remove(dir.at("cands.ok"));
            std::filesystem::create_directories(dir.at("cands.ok/inside"));
            const StatusT status = commitScratches({&ranked, &ok, &ko});
            EXPECT_EQ(status.exit, STATUS_FAILED);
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

TEST(ReplaceRecords, TheNewFileIsHeldAsTheOldOneWas) {
    TempDir dir;
    writeFile(dir.at("cands"), recordBytes({makeCand("A", "ab", 1, 2)}));
    chmod(dir.at("cands").c_str(), 0604);
    HeldFileT held;
    StatusT err;
    ASSERT_EQ(holdCandidateFile(dir.at("cands"), false, held, err), HOLD_OK);
    const std::vector<CandT> recs = {makeCand("B", "cd", 3, 4), makeCand("C", "ef", 5, 6)};
    ASSERT_EQ(replaceRecords(held, recs), STATUS_OK);
    EXPECT_EQ(readFile(dir.at("cands")), recordBytes(recs));
    struct stat st {};
    ASSERT_EQ(stat(dir.at("cands").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    HeldFileT other;
    EXPECT_EQ(holdCandidateFile(dir.at("cands"), false, other, err), HOLD_IN_USE);
    EXPECT_EQ(filesIn(dir.work), std::vector<std::string>{"cands"});
}

}  // namespace
