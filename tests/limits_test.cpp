// The programs that write under the limits a shell can set: a write past
// the file-size limit is a failed write like any other, and nothing the
// person has changes on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support.hpp"

namespace {

const std::string PLACES = "2\nab,Informatics,3\ncd,Physics,2\n";

// `count` candidates, each with a name of `nameChars` characters.
std::vector<CandT> candidates(int count, std::size_t nameChars = 8) {
    std::vector<CandT> recs;
    for (int i = 0; i < count; ++i) {
        std::string name = "Cand " + std::to_string(100 + i);
        name.resize(nameChars, 'x');
        recs.push_back(makeCand(name.c_str(), i % 2 == 0 ? "ab cd" : "cd", 5 + i % 5, 6 + i % 4));
    }
    return recs;
}

std::string lines(int count, const char* prefix) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(prefix) + " " + std::to_string(i) + ",ab,7,8\n";
    }
    return text;
}

// An editor that changes the first score of every line.
const char* const RESCORES = "#!/bin/sh\nsed -i 's/,5,/,4,/' \"$1\"\n";

TEST(FileSizeLimit, EveryWriterSaysFileTooLargeAndChangesNothing) {
    constexpr long LIMIT = 1024;  // as `ulimit -f 1` sets it
    struct Case {
        const char* what;
        std::string program;
        std::vector<CandT> before;  // empty: no candidate file yet
        std::string input;
        std::string errStart;  // the whole message, or its start (TMPDIR as the test's)
        std::string errEnd;    // and then its end
        std::vector<std::string> args = {"cands"};
    };
    const Case cases[] = {
        {"a run on an existing file", ADMISSION_BIN, candidates(20), "", "cands (new copy): File too large\n",
         ""},
        {"a batch added to an existing file", ADMISSION_ADD_BIN, candidates(3), lines(10, "Late"),
         "cands (new copy): File too large\n", ""},
        {"a batch that would make a new file",
         ADMISSION_ADD_BIN,
         {},
         lines(10, "New"),
         "cands (new copy): File too large\n",
         "",
         {"--new", "cands"}},
        {"an edit whose new file is too large", ADMISSION_EDIT_BIN, candidates(20), "",
         "cands (new copy): File too large\n", ""},
        // Its text alone is larger than the limit: 20 lines of 70 bytes.
        {"an edit whose text is too large", ADMISSION_EDIT_BIN, candidates(20, 60), "",
         "TMPDIR/admission-edit-", "/cands.txt: File too large\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string tmp = dir.root + "/tmp";
        std::filesystem::create_directory(tmp);
        const std::string editor = dir.root + "/rescores.sh";
        writeFile(editor, RESCORES);
        std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string bytes = recordBytes(c.before);
        if (!c.before.empty()) {
            writeFile(dir.at("cands"), bytes);
        }
        const std::vector<std::string> files = filesIn(dir.work);
        RunOptions o;
        o.program = c.program;
        o.input = c.input;
        o.fileSizeLimit = LIMIT;
        o.stdoutPath = "/dev/null";  // the listings are larger than the limit too
        o.env = {"TMPDIR=" + tmp, "VISUAL=", "EDITOR=" + editor};
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        if (c.errEnd.empty()) {
            EXPECT_EQ(r.err, c.errStart) << c.what;
        } else {
            const std::string start = tmp + c.errStart.substr(std::string("TMPDIR").size());
            EXPECT_EQ(r.err.rfind(start, 0), 0u) << c.what << ": " << r.err;
            EXPECT_TRUE(r.err.ends_with(c.errEnd)) << c.what << ": " << r.err;
        }
        EXPECT_EQ(filesIn(dir.work), files) << c.what;
        if (!c.before.empty()) {
            EXPECT_EQ(readFile(dir.at("cands")), bytes) << c.what;
        }
        EXPECT_EQ(filesIn(tmp), std::vector<std::string>{}) << c.what;
    }
}

TEST(FileSizeLimit, TheEntryKeepsTheWholeCandidatesStoredBeforeIt) {
    // Nine records fill 1008 bytes; the tenth crosses the limit of 1024.
    TempDir dir;
    const std::string tmp = dir.root + "/tmp";
    std::filesystem::create_directory(tmp);
    writeFile(dir.at("Places.txt"), PLACES);
    RunOptions o;
    o.input = "\n" + lines(12, "Typed") + "@\n";
    o.fileSizeLimit = 1024;
    o.env = {"TMPDIR=" + tmp};
    const RunResult r = runAdmission(dir, {"cands"}, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cands: File too large\ncands: 9 candidates were stored before the failure\n");
    EXPECT_EQ(readFile(dir.at("cands")).size(), 9u * 112);
    EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"}));
    EXPECT_EQ(filesIn(tmp), std::vector<std::string>{});
    // What was kept is a candidate file that the next run takes.
    const RunResult next = runAdmission(dir, {"cands"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(namesIn(dir.at("cands.ok")).size() + namesIn(dir.at("cands.ko")).size(), 9u);
}

// Every file of `dir` with its bytes.
std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : filesIn(dir)) {
        files[name] = readFile(dir + "/" + name);
    }
    return files;
}

// Sets the limit of a job's run, or none for -1.
using LimitT = std::function<void(RunOptions& o, std::vector<std::string>& args, long limit)>;

// Each job under each of `limits`: done whole (every file as the job
// leaves it without a limit) or not at all (every file as it was, and a
// message), never ended by a signal, nothing left in TMPDIR; under the
// last limit, done. Returns the messages of the jobs that failed.
std::vector<std::string> expectWholeOrNothing(const std::string& what, int count,
                                              const std::vector<long>& limits, const LimitT& limitRun) {
    struct Case {
        const char* what;
        std::string program;
        std::string input;
    };
    const Case cases[] = {
        {"a run", ADMISSION_BIN, ""},
        {"a batch", ADMISSION_ADD_BIN, "Lim A,ab,7,8\n"},
        {"an edit", ADMISSION_EDIT_BIN, ""},
    };
    std::vector<std::string> failures;
    const std::string cands = recordBytes(candidates(count, 12));  // every name its own
    for (const Case& c : cases) {
        // The candidates, and the results of an earlier run to be replaced.
        const auto seed = [&cands](const TempDir& dir) {
            writeFile(dir.at("Places.txt"), PLACES);
            writeFile(dir.at("cands"), cands);
            writeFile(dir.at("cands.ok"), recordBytes({makeCand("Earlier", "ab", 9, 9)}));
            writeFile(dir.at("cands.ko"), recordBytes({makeCand("Late", "zz", 1, 1)}));
        };
        const auto run = [&c, &limitRun](const TempDir& dir, long limit) {
            const std::string tmp = dir.root + "/tmp";
            const std::string editor = dir.root + "/rescores.sh";
            std::filesystem::create_directory(tmp);
            writeFile(editor, RESCORES);
            std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
            RunOptions o;
            o.program = c.program;
            o.input = c.input;
            o.stdoutPath = "/dev/null";
            o.env = {"TMPDIR=" + tmp, "VISUAL=", "EDITOR=" + editor};
            std::vector<std::string> args = {"--max-records=0", "cands"};
            limitRun(o, args, limit);
            return runAdmission(dir, args, o);
        };
        TempDir reference;
        seed(reference);
        const auto before = contents(reference.work);
        const RunResult done = run(reference, -1);
        EXPECT_EQ(done.status, 0) << c.what << ": " << done.err;
        const auto changed = contents(reference.work);
        EXPECT_FALSE(changed == before) << c.what;
        for (const long limit : limits) {
            TempDir dir;
            seed(dir);
            const RunResult r = run(dir, limit);
            const std::string at = std::string(c.what) + " under " + std::to_string(limit) + " " + what;
            EXPECT_EQ(r.signal, 0) << at;
            if (r.status == 0) {
                EXPECT_TRUE(contents(dir.work) == changed) << at;  // too large to print
            } else {
                EXPECT_NE(r.err, "") << at;
                EXPECT_TRUE(contents(dir.work) == before) << at << ": " << r.err;
                failures.push_back(r.err);
            }
            EXPECT_EQ(filesIn(dir.root + "/tmp"), std::vector<std::string>{}) << at;
            if (limit == limits.back()) {
                EXPECT_EQ(r.status, 0) << at << ": " << r.err;  // room enough for every job
            }
        }
    }
    return failures;
}

TEST(DescriptorLimit, EveryJobIsDoneWholeOrNotAtAll) {
    expectWholeOrNothing(
        "descriptors", 30, {4, 5, 6, 7, 8, 9, 10, 11, 12},
        [](RunOptions& o, std::vector<std::string>&, long limit) { o.descriptorLimit = limit; });
}

// Under the sanitizers a program reserves far more address space than it
// uses, so a limit on it says nothing there.
#if !defined(__SANITIZE_ADDRESS__)
TEST(MemoryLimit, EveryJobIsDoneWholeOrNotAtAll) {
    const char* const prlimit = "/usr/bin/prlimit";
    SKIP_UNLESS(std::filesystem::exists(prlimit), "prlimit");
    std::vector<long> mebibytes;
    for (long m = 4; m <= 48; m += 2) {
        mebibytes.push_back(m);
    }
    // Candidates enough that their records and text need more than the
    // programs start with.
    const std::vector<std::string> failures = expectWholeOrNothing(
        "MiB of address space", 30000, mebibytes,
        [prlimit](RunOptions& o, std::vector<std::string>& args, long limit) {
            if (limit < 0) {
                return;
            }
            args.insert(args.begin(), {"--as=" + std::to_string(limit << 20), o.program});
            o.program = prlimit;
        });
    long outOfMemory = 0;
    for (const std::string& err : failures) {
        outOfMemory += err.ends_with(": Cannot allocate memory\n") ? 1 : 0;
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was low enough to matter";
}

TEST(MemoryLimit, TheViewsTakeWhatTheFilesHoldNotWhatTheySay) {
    const char* const prlimit = "/usr/bin/prlimit";
    SKIP_UNLESS(std::filesystem::exists(prlimit), "prlimit");
    TempDir dir;
    writeFile(dir.at("Places.txt"), "200000000\nab,Informatics,3\n");
    writeFile(dir.at("cands"), recordBytes(candidates(20)));
    // A file of 5,000,000 records by its size, which nothing reads.
    writeFile(dir.at("huge"), "");
    std::filesystem::resize_file(dir.at("huge"), std::uintmax_t{5000000} * sizeof(CandT));
    const auto show = [&](long mebibytes, std::vector<std::string> args) {
        RunOptions o;
        o.program = prlimit;
        o.timeoutSeconds = 5;
        args.insert(args.begin(), {"--as=" + std::to_string(mebibytes << 20), ADMISSION_SHOW_BIN});
        return runAdmission(dir, args, o);
    };
    for (const char* form : {"--why", "--summary", "--html", "--by-place", "--waiting", "--seats-left"}) {
        const RunResult r = show(100, {form, "cands"});
        EXPECT_EQ(r.status, 0) << form << ": " << r.err;
        EXPECT_EQ(r.err, "Places.txt: 199999999 more places were counted but are not in the file\n") << form;
    }
    for (const char* form :
         {"--why", "--summary", "--html", "--by-place", "--waiting", "--seats-left", "--check"}) {
        const RunResult r = show(195, {form, "huge"});
        EXPECT_EQ(r.status, 3) << form << ": " << r.err;
        EXPECT_TRUE(r.err.ends_with("Too many records\n")) << form << ": " << r.err;
    }
    const RunResult changes = show(195, {"--changes", "huge", "cands"});
    EXPECT_EQ(changes.status, 3) << changes.err;
    EXPECT_TRUE(changes.err.ends_with("Too many records\n")) << changes.err;
}
// A CSV file whose size says billions of rows, where the bytes it holds are
// a few: the import makes room for what is there, and answers as it does
// for the same rows in a small file.
TEST(MemoryLimit, AnImportTakesWhatTheFileHoldsNotWhatItSays) {
    const char* const prlimit = "/usr/bin/prlimit";
    SKIP_UNLESS(std::filesystem::exists(prlimit), "prlimit");
    const std::string rows = "name,options,bac,avg\nAnn Lee,ab,7,8\nBob Ray,cd zz,6,5\nann lee,ab,9,9\n";
    const auto import = [&](std::uintmax_t size) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        writeFile(dir.at("rows.csv"), rows + std::string(4096, '\0'));
        // Holes after the rows: the reader meets zero bytes, as after a crash.
        std::filesystem::resize_file(dir.at("rows.csv"), size);
        RunOptions o;
        o.program = prlimit;
        o.timeoutSeconds = 20;
        const RunResult r = runAdmission(dir,
                                         {"--as=" + std::to_string(100 << 20), ADMISSION_ADD_BIN, "--csv",
                                          "--new", "--max-records=0", "cands", "rows.csv"},
                                         o);
        return std::make_pair(r, readFileIfAny(dir.at("cands")));
    };
    const auto [small, smallCands] = import(std::uintmax_t{2} << 20);
    EXPECT_EQ(small.status, 3) << small.err;
    EXPECT_TRUE(small.err.ends_with("\n3 added, 1 rejected, 2 warnings\n")) << small.err;
    const auto [huge, hugeCands] = import(std::uintmax_t{64} << 30);
    EXPECT_EQ(huge.status, small.status) << huge.err;
    EXPECT_EQ(huge.err, small.err);
    EXPECT_EQ(huge.out, small.out);
    EXPECT_EQ(hugeCands, smallCands);
    EXPECT_EQ(parseRecords(hugeCands).size(), 3u);
}
#endif

}  // namespace
