// The programs' jobs in process, over the file layer in memory: what they
// draw is what the programs draw, and a call of the layer that fails
// anywhere gives the failure said once and every file as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "addjob.hpp"
#include "editjob.hpp"
#include "fakefiles.hpp"
#include "helpers.hpp"
#include "showjob.hpp"
#include "support.hpp"

namespace {

// Each test first writes down, in order, the calls its job should make of the file layer. It then
// runs the job on a fresh in-memory layer once per position in that list, with `failAt` as the
// zero-based index of the call that fails. A `failAt` equal to the list's length is past every
// call, so that round is the one that succeeds. What is compared each time is the status, the text
// on the streams, the calls recorded and the bytes left in `cands`.
const std::string PLACES = "2\nab,Informatics,1\ncd,Physics,2\n";

// The edit test depends on Cy: its script matches the line `Cy,cd,2,7` exactly, and its expected
// result replaces index 2. Change Cy's scores or place in this list only together with that test.
const std::vector<CandT> CANDS = {makeCand("Ann", "ab", 9, 9), makeCand("Bob", "ab cd", 8, 8),
                                  makeCand("Cy", "cd", 2, 7), makeCand("Di", "ab", 1, 1)};

// A job over `fake` whose streams are kept in memory.
struct FakeJobT {
    FakeFilesT fake;
    MemoryStreamT out{"stdout"};
    MemoryStreamT err{"stderr"};
    // Members are initialised in the order they are declared, so `job` has to stay last: it is
    // built from `fake` and the two streams.
    JobT job{fake, out.stream, err.stream, nullptr};
};

TEST(ShowJob, DrawsWhatTheProgramDrawsAndFailsWithEachCallOfTheLayer) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), recordBytes(CANDS));
    const struct {
        FormKindT form;
        const char* option;
        std::vector<std::string> calls;  // of the layer, in order
    } cases[] = {
        {FormKindT::LISTING, nullptr, {"read cands", "unchanged cands"}},
        {FormKindT::WHY, "--why", {"open Places.txt", "read cands", "unchanged cands"}},
        {FormKindT::SUMMARY, "--summary", {"open Places.txt", "read cands", "unchanged cands"}},
        {FormKindT::CHECK, "--check", {"open Places.txt", "read cands", "unchanged cands"}},
    };
    for (const auto& c : cases) {
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        std::vector<std::string> args;
        if (c.option != nullptr) {
            args.emplace_back(c.option);
        }
        args.emplace_back("cands");
        const RunResult real = runAdmission(dir, args, o);
        // The bound is inclusive. For the plain listing, 0 fails the read, 1 fails the `unchanged`
        // check and 2 fails nothing.
        for (std::size_t failAt = 0; failAt <= c.calls.size(); ++failAt) {
            FakeJobT j;
            j.fake.files = {{"Places.txt", PLACES}, {"cands", recordBytes(CANDS)}};
            j.fake.failAt = failAt;
            ShowOptionsT show;
            show.form = c.form;
            show.file = "cands";
            const StatusT status = showFile(j.job, show);
            report(j.err.stream, status);
            const std::string what =
                std::string(c.option != nullptr ? c.option : "listing") + ", call " + std::to_string(failAt);
            if (failAt < c.calls.size()) {
                // For --why, rounds 0 and 1 must print nothing, while round 2 fails after the view
                // is out and so has the whole of it on stdout.
                EXPECT_EQ(status.kind, StatusKindT::FAILED) << what;
                // The file is looked at again once the view is out.
                EXPECT_EQ(j.out.text(), failAt + 1 == c.calls.size() ? real.out : "") << what;
                EXPECT_TRUE(j.err.text().ends_with(": Input/output error\n")) << what << ": " << j.err.text();
            } else {
                // The job's status has to map to the program's exit code: OK to 0, any other kind
                // to 3.
                EXPECT_EQ(real.status, status.kind == StatusKindT::OK ? 0 : 3) << what;
                EXPECT_EQ(j.out.text(), real.out) << what;
                EXPECT_EQ(j.err.text(), real.err) << what;
            }
            // The failing call is itself recorded and none may follow it: with --why and `failAt`
            // 1 the record is `open Places.txt`, `read cands`. The `min` keeps the end iterator
            // within the list in the round without a failure.
            EXPECT_EQ(j.fake.calls, std::vector<std::string>(
                                        c.calls.begin(), c.calls.begin() + static_cast<long>(std::min(
                                                                               failAt + 1, c.calls.size()))))
                << what;
        }
    }
}

TEST(AddJob, EachCallOfTheLayerFailedLeavesTheFileAsItWas) {
    const std::vector<std::string> calls = {"open Places.txt", "open late.txt", "hold cands",  "read cands",
                                            "create cands",    "write cands",   "commit cands"};
    // The old candidates keep their order and the new one comes last, as the bytes compared at the
    // end require.
    std::vector<CandT> added = CANDS;
    added.push_back(makeCand("Eve", "cd", 8, 7.5));
    for (std::size_t failAt = 0; failAt <= calls.size(); ++failAt) {
        FakeJobT j;
        j.fake.files = {
            {"Places.txt", PLACES}, {"cands", recordBytes(CANDS)}, {"late.txt", "Eve,cd,8,7.5\n"}};
        j.fake.failAt = failAt;
        UpdateOptionsT o;
        o.args = {"cands", "late.txt"};
        UpdateJobT update{j.job};
        const StatusT status = addCandidates(o, update);
        report(j.err.stream, status);
        const std::string what = failAt < calls.size() ? calls[failAt] : "no failure";
        EXPECT_EQ(j.fake.calls,
                  std::vector<std::string>(
                      calls.begin(), calls.begin() + static_cast<long>(std::min(failAt + 1, calls.size()))))
            << what;
        if (failAt < calls.size()) {
            EXPECT_EQ(status.kind, StatusKindT::FAILED) << what;
            EXPECT_TRUE(j.err.text().ends_with(": Input/output error\n")) << what << ": " << j.err.text();
            // This holds for the last index too: a failed `commit cands` comes after the new bytes
            // were written, yet `cands` must still have the old ones.
            EXPECT_EQ(j.fake.files["cands"], recordBytes(CANDS)) << what;
        } else {
            EXPECT_TRUE(status.ok()) << j.err.text();
            EXPECT_EQ(j.err.text(), "1 added, 0 rejected, 0 warnings\n");
            EXPECT_EQ(j.fake.files["cands"], recordBytes(added));
        }
    }
}

TEST(EditJob, EachCallOfTheLayerFailedLeavesTheFileAsItWasAndNothingBehind) {
    TempDir dir;
    // An editor that corrects Cy's average, as a person would.
    const std::string editor = dir.root + "/editor.sh";
    // The pattern is anchored at both ends, so only Cy's whole line can change.
    writeFile(editor, "#!/bin/sh\nsed -i 's/^Cy,cd,2,7$/Cy,cd,2,7.5/' \"$1\"\n");
    ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
    const TempDir tmp;
    // The job runs inside the test process, so the editor and the temporary directory are set in
    // this process's own environment.
    const EnvSetT visual("VISUAL", editor);
    // A directory used for nothing else, so whatever is found in it afterwards was left by the
    // job.
    const EnvSetT tmpdir("TMPDIR", tmp.work);
    std::vector<CandT> corrected = CANDS;
    corrected[2] = makeCand("Cy", "cd", 2, 7.5);
    // `create cands` is listed twice, before the private text is made and after it is read back,
    // and each of the two is failed in its own round.
    const std::vector<std::string> calls = {
        "hold cands",    "read cands",   "create cands", "private admission-edit cands.txt",
        "read private",  "create cands", "write cands",  "commit cands",
        "remove private"};
    // The last call, `remove private`, is left out because it comes after the commit: `cands` has
    // been replaced by then, so the checks for an unchanged file could not hold. With nine calls,
    // `failAt` runs from 0 to 7.
    for (std::size_t failAt = 0; failAt + 1 < calls.size(); ++failAt) {
        FakeJobT j;
        j.fake.files = {{"cands", recordBytes(CANDS)}};
        j.fake.failAt = failAt;
        UpdateOptionsT o;
        o.args = {"cands"};
        UpdateJobT update{j.job};
        const StatusT status = editCandidates(o, update);
        const std::string& call = calls[failAt];
        EXPECT_EQ(status.kind, StatusKindT::FAILED) << call;
        EXPECT_TRUE(statusText(status).ends_with(": Input/output error\n"))
            << call << ": " << statusText(status);
        EXPECT_EQ(j.fake.files["cands"], recordBytes(CANDS)) << call;
        EXPECT_FALSE(update.committed) << call;
        // Only the call at `failAt` is compared, not the whole record, so calls made after the
        // failure do not matter here.
        EXPECT_EQ(j.fake.calls[failAt], call);
        EXPECT_TRUE(filesIn(tmp.work).empty()) << call;
    }
    // The round without a failure: `failAt` keeps its default, and the record must match the full
    // list, with the removal at its end.
    FakeJobT j;
    j.fake.files = {{"cands", recordBytes(CANDS)}};
    UpdateOptionsT o;
    o.args = {"cands"};
    UpdateJobT update{j.job};
    const StatusT status = editCandidates(o, update);
    EXPECT_TRUE(status.ok()) << statusText(status);
    EXPECT_TRUE(update.committed);
    EXPECT_EQ(j.fake.calls, calls);
    EXPECT_EQ(j.fake.files["cands"], recordBytes(corrected));
    // `report` is not called in this test, so this line is written by the edit itself. It counts
    // all the candidates in the file, not the one that changed.
    EXPECT_EQ(j.err.text(), "cands: 4 candidates written\n");
    EXPECT_TRUE(filesIn(tmp.work).empty());
}

}  // namespace
