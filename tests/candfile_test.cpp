// The rules of a candidate file, in process, through the file layer in
// memory: what holding and replacing it say, and that a failed call
// anywhere leaves the file as it was.
#include "candfile.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fakefiles.hpp"
#include "recordlimit.hpp"
#include "support.hpp"

namespace {

// The contents of the candidate file before a call, in both tests that hold it. recordBytes turns
// these records into the bytes that the fake file layer stores, so "unchanged" can be checked byte
// for byte.
const std::vector<CandT> OLD = {makeCand("Ann", "ab", 7, 8), makeCand("Bo", "cd", 6, 6)};

// Each row gets a fresh fake file layer and a single holdRecords call. The row sets up the file, a
// lock held elsewhere or a failing call. The test then compares the status text, the created flag,
// the records returned and whether the file exists afterwards.
TEST(CandidateFile, HoldingSaysWhyAFileCannotBeKept) {
    struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table reads in this order
        const char* what;
        bool exists;
        std::string bytes;
        bool lockedElsewhere;
        MissingT missing;
        // Position, counted from zero, of the file layer call that is made to fail: 0 hits the
        // open and 1 the read that follows it.
        std::size_t failAt;
        bool held;
        bool created;
        std::string err;
    };
    const std::string old = recordBytes(OLD);
    // The largest std::size_t, a position that no call reaches, so nothing fails in these rows.
    const std::size_t none = static_cast<std::size_t>(-1);
    const Case cases[] = {
        {"candidate records", true, old, false, MissingT::REFUSED, none, true, false, ""},
        {"no file, to be created", false, "", false, MissingT::CREATED, none, true, true, ""},
        {"no file, refused", false, "", false, MissingT::REFUSED, none, false, false,
         "cands: No such file or directory\n"},
        {"no file, refused naming --new", false, "", false, MissingT::REFUSED_NAMING_NEW, none, false, false,
         "cands: No such file or directory (give --new to start a new candidate file)\n"},
        {"held by another job", true, old, true, MissingT::REFUSED, none, false, false,
         "Candidate file cands is in use by another run\n"},
        {"a text file", true, "Ann,ab,7,8\n", false, MissingT::REFUSED, none, false, false,
         "cands: not a file of candidate records\n"},
        {"the open fails", true, old, false, MissingT::REFUSED, 0, false, false,
         "cands: Input/output error\n"},
        {"the read fails", true, old, false, MissingT::REFUSED, 1, false, false,
         "cands: Input/output error\n"},
    };
    for (const Case& c : cases) {
        FakeFilesT fake;
        if (c.exists) {
            fake.files["cands"] = c.bytes;
        }
        if (c.lockedElsewhere) {
            fake.locked.insert("cands");
        }
        fake.failAt = c.failAt;
        HeldFileT held;
        std::vector<CandT> recs;
        bool created = false;
        const StatusT status =
            holdRecords(fake, "cands", c.missing, DEFAULT_MAX_RECORDS, held, recs, created);
        EXPECT_EQ(status.ok(), c.held) << c.what;
        EXPECT_EQ(created, c.created) << c.what;
        EXPECT_EQ(statusText(status), c.err) << c.what;
        // A failed hold must hand back no records, even where the file has bytes, as in the row
        // with a text file. For a file just created both sides are empty.
        EXPECT_EQ(recordBytes(recs), c.held ? c.bytes : "") << c.what;
        // A refused missing file must not come into being as a side effect; only the row with
        // CREATED may add one.
        EXPECT_EQ(fake.files.count("cands"), c.exists || c.created ? 1u : 0u) << c.what;
    }
}

// Holds the file, adds a record and replaces the contents, once for each position at which a call
// can fail. Positions 0 and 1 stop inside holdRecords, while 2, 3 and 4 stop inside
// replaceRecords.
TEST(CandidateFile, EveryCallFailedInTurnLeavesTheFileOldOrNew) {
    std::vector<CandT> added = OLD;
    added.push_back(makeCand("Cy", "ab", 9, 9));
    const std::string old = recordBytes(OLD);
    const std::string now = recordBytes(added);
    // Without a fault: exactly these calls, and the new file.
    const std::vector<std::string> job = {"hold cands", "read cands", "create cands", "write cands",
                                          "commit cands"};
    // The bound is inclusive on purpose: with five calls in job, the sixth round has failAt 5,
    // which no call reaches, and so checks the run that succeeds.
    for (std::size_t failAt = 0; failAt <= job.size(); ++failAt) {
        FakeFilesT fake;
        fake.files["cands"] = old;
        fake.failAt = failAt;
        HeldFileT held;
        std::vector<CandT> recs;
        bool created = false;
        StatusT status =
            holdRecords(fake, "cands", MissingT::REFUSED, DEFAULT_MAX_RECORDS, held, recs, created);
        if (status.ok()) {
            EXPECT_EQ(recordBytes(recs), old) << failAt;
            // recs now equals added, so a successful replacement must store exactly the bytes in
            // now.
            recs.push_back(added.back());
            status = replaceRecords(fake, held, recs);
        }
        const bool done = status.ok();
        const std::string told = statusText(status);
        if (failAt < job.size()) {
            EXPECT_FALSE(done) << fake.calls[failAt];
            EXPECT_EQ(fake.files["cands"], old) << fake.calls[failAt];
            // rfind with start 0 matches only at the beginning, so this asks that the message open
            // with the file's name.
            EXPECT_EQ(told.rfind("cands", 0), 0u) << fake.calls[failAt] << ": " << told;
            EXPECT_TRUE(told.ends_with(": Input/output error\n")) << fake.calls[failAt] << ": " << told;
            // No further call may follow the failed one. With failAt 2, for example, the list must
            // be hold, read, create and nothing after them.
            EXPECT_EQ(fake.calls,
                      std::vector<std::string>(job.begin(), job.begin() + static_cast<long>(failAt) + 1));
        } else {
            EXPECT_TRUE(done) << told;
            EXPECT_EQ(told, "");
            EXPECT_EQ(fake.files["cands"], now);
            EXPECT_EQ(fake.calls, job);
            // The held file's size must follow the replacement: it is the length of three records
            // now, no longer that of the two that were read.
            EXPECT_EQ(held.size, static_cast<long long>(now.size()));
        }
        EXPECT_TRUE(fake.pending.empty()) << failAt;  // nothing written beside stays
    }
}

}  // namespace

namespace {

// The suffix counts only after a name that is not empty. A directory does not stand in for that
// name, so dir/.ko is refused like .ok, and cands.okay shows that the suffix must end the name.
TEST(CandidateFile, AResultFileIsACandidateFilesNameAndItsSuffix) {
    const struct {
        const char* name;
        bool result;
    } cases[] = {{"cands.ok", true}, {"dir/cands.ko", true}, {"cands", false}, {".ok", false},
                 {"dir/.ko", false}, {"cands.okay", false},  {"ok", false},    {"cands.withdrawn", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isResultFileName(c.name), c.result) << c.name;
    }
}

}  // namespace
