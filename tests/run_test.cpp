// The run over a file layer that fails each of its calls in turn: the three
// files old or new together, never a mix, and a failure always said.
#include "run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakefiles.hpp"
#include "support.hpp"

namespace {

// Calls carryOutAdmission eleven times against a fake file layer: in rounds 0 to 9 the call at
// that position fails, in the last round none does. Before that the real program runs on the same
// bytes in a temporary directory, and its files and output become the reference for the round
// without a failure. A failed round must leave the old contents, tell the failure in the expected
// words and make no further call. The order of the steps table is therefore part of what is
// tested.
const std::string PLACES = "2 places\nab,Informatics,1\ncd,Physics,1\n";

TEST(RunFiles, EveryCallFailedInTurnLeavesAllThreeOldOrAllNew) {
    const std::string cands = recordBytes({makeCand("Ann", "ab", 9, 9), makeCand("Bob", "ab cd", 8, 8),
                                           makeCand("Cy", "cd", 2, 7), makeCand("Di", "ab", 1, 1)});
    // The program itself, on a real directory, says what the new files are.
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"), cands);
    const RunResult real = runAdmission(dir, {"cands"});
    ASSERT_EQ(real.status, 0) << real.err;
    const std::string echo = "ab Informatics 1\ncd Physics 1\n";
    ASSERT_EQ(real.out.rfind(echo, 0), 0u);
    // Each call, and how its failure begins.
    const std::string cannotOpen = "Cannot open candidate file cands\n";
    // The position in this table is the failAt value, so a step added or moved also shifts the
    // limits 5 and 6 used for the listings below.
    const struct {
        std::string call;
        std::string told;
    } steps[] = {
        {"hold cands", cannotOpen},
        {"read cands", "cands: Input/output error\n"},
        {"create cands.ok", cannotOpen},
        {"create cands.ko", cannotOpen},
        {"create cands", "cands (new copy): Input/output error\n"},
        {"write cands", "cands (new copy): Input/output error\n"},
        {"write cands.ok", "cands.ok (new copy): Input/output error\n"},
        {"write cands.ko", "cands.ko (new copy): Input/output error\n"},
        {"unchanged cands", "cands: Input/output error\n"},
        {"commit cands cands.ok cands.ko", "cands: Input/output error\n"},
    };
    std::vector<std::string> job;
    for (const auto& step : steps) {
        job.push_back(step.call);
    }
    // The loop runs one past the end on purpose: failAt equal to job.size() names no call, which
    // gives the round that succeeds.
    for (std::size_t failAt = 0; failAt <= job.size(); ++failAt) {
        FakeFilesT fake;
        fake.files = {{"cands", cands}, {"cands.ok", "old ok"}, {"cands.ko", "old ko"}};
        fake.failAt = failAt;
        PlacesT places = placesFrom(PLACES);
        MemoryStreamT caught("stdout");
        MemoryStreamT err("stderr");
        JobT context{fake, caught.stream, err.stream, nullptr};
        const StatusT status = carryOutAdmission(context, "cands", places, RunSettingsT{});
        if (failAt < job.size()) {
            const std::string& call = job[failAt];
            EXPECT_EQ(status.kind, StatusKindT::FAILED) << call;
            EXPECT_EQ(fake.files["cands"], cands) << call;
            EXPECT_EQ(fake.files["cands.ok"], "old ok") << call;
            EXPECT_EQ(fake.files["cands.ko"], "old ko") << call;
            EXPECT_EQ(statusText(status), steps[failAt].told) << call;
            // Each file is listed once it is written.
            EXPECT_EQ(caught.text().find("sorted by final score") != std::string::npos, failAt > 5) << call;
            // With failAt 6 the write of cands.ok fails: the ranking is already listed, the
            // successful candidates are not.
            EXPECT_EQ(caught.text().find("Successful candidates") != std::string::npos, failAt > 6) << call;
            // The calls must stop at the failed one: for failAt 2 they are hold, read and create
            // cands.ok.
            EXPECT_EQ(fake.calls,
                      std::vector<std::string>(job.begin(), job.begin() + static_cast<long>(failAt) + 1))
                << call;
        } else {
            EXPECT_TRUE(status.ok()) << statusText(status);
            EXPECT_EQ(fake.calls, job);
            EXPECT_EQ(fake.files["cands"], readFile(dir.at("cands")));
            EXPECT_EQ(fake.files["cands.ok"], readFile(dir.at("cands.ok")));
            EXPECT_EQ(fake.files["cands.ko"], readFile(dir.at("cands.ko")));
            // The places are handed over already parsed here, so the program's echo of them has to
            // be put in front before comparing.
            EXPECT_EQ(echo + caught.text(), real.out);
        }
    }
}

}  // namespace
