// Withdrawing candidates, in process, through the file layer in memory:
// which records a command line names or why it is refused, and that a
// failed call anywhere leaves both files as they were, or the record in
// both but never in neither.
#include "withdrawal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fakefiles.hpp"
#include "streams.hpp"
#include "support.hpp"

namespace {

// Standard output and the error stream of a job, in memory.
struct CaughtStreams {
    // The buffers must be declared before the streams: members are initialised in this order, and
    // open_memstream stores into them.
    char* outBuf = nullptr;
    std::size_t outLen = 0;
    char* errBuf = nullptr;
    std::size_t errLen = 0;
    OutputT out{open_memstream(&outBuf, &outLen), "stdout"};
    ReporterT rep{open_memstream(&errBuf, &errLen), "stderr"};
    CaughtStreams() = default;
    ~CaughtStreams() {
        // Closing comes first, as fclose may still write to the buffers that are freed next.
        std::fclose(out.stream);
        std::fclose(rep.stream);
        std::free(outBuf);
        std::free(errBuf);
    }
    CaughtStreams(const CaughtStreams&) = delete;
    CaughtStreams& operator=(const CaughtStreams&) = delete;
    std::string told() const {
        // The buffer pointer and length are only up to date after a flush, and later writes may
        // move the buffer, so a copy is returned.
        std::fflush(rep.stream);
        return std::string(errBuf, errLen);
    }
};

// Sam stands twice, as records 2 and 4, to make a bare name ambiguous; the third name has a comma
// and a letter outside ASCII. Record numbers count from 1, indexes into this list from 0.
const std::vector<CandT> RECS = {makeCand("Ann", "ab", 9, 9), makeCand("Sam", "cd", 8, 8),
                                 makeCand("Novák, Jan", "ab", 7, 7), makeCand("Sam", "ab", 6, 6)};

std::vector<WithdrawalT> parsed(const std::vector<std::string>& args, const std::vector<std::string>& names) {
    std::vector<WithdrawalT> asked;
    for (const std::string& a : args) {
        WithdrawalT w;
        // A failed expectation does not stop the loop, so the argument is still added to the list.
        EXPECT_TRUE(parseWithdrawal(a, w)) << a;
        asked.push_back(w);
    }
    for (const std::string& n : names) {
        // Bare names are built by hand with number 0, because parseWithdrawal accepts just the
        // forms that begin with a number.
        asked.push_back({true, 0, true, n});
    }
    return asked;
}

TEST(Withdrawal, TheRecordsNamedOrWhyNot) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;
        std::vector<std::size_t> chosen;
        std::vector<std::string> refusals;
    };
    // The chosen indexes are expected in file order, whatever the order asked: "3", "1" gives 0
    // and 2. A refusal does not empty them: "2", "2" still chooses index 1 and refuses the repeat.
    // Leading zeros are dropped, so 007 is 7, and a number too large for 64 bits is held at the
    // highest value.
    const Case cases[] = {
        {{"3", "1"}, {}, {0, 2}, {}},
        {{"3=Novák, Jan"}, {"Ann"}, {0, 2}, {}},
        {{"007"}, {}, {}, {"cands: no record 7: the records are numbered 1 to 4"}},
        {{"0"}, {}, {}, {"cands: no record 0: the records are numbered 1 to 4"}},
        {{"99999999999999999999999"},
         {},
         {},
         {"cands: no record 18446744073709551615: the records are numbered 1 to 4"}},
        {{"2", "2"}, {}, {1}, {"cands: record 2 given twice"}},
        {{"1"}, {"Ann"}, {0}, {"cands: record 1 given twice"}},
        {{"3=Novak, Jan"}, {}, {}, {"cands: record 3 holds Novák, Jan, not Novak, Jan"}},
        {{"1="}, {}, {}, {"cands: record 1 holds Ann, not "}},
        {{}, {"Sam"}, {}, {"cands: 2 records hold the name Sam, 2 and 4: give the one meant as N=NAME"}},
        {{}, {"ann"}, {}, {"cands: no record holds the name ann"}},
        {{"4=Sam", "2=Sam"}, {}, {1, 3}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> chosen;
        EXPECT_EQ(findWithdrawn(RECS, "cands", parsed(c.args, c.names), chosen), c.refusals) << c.args.size();
        EXPECT_EQ(chosen, c.chosen);
    }
    WithdrawalT w;
    // Signs, spaces, fractions and a missing number are refused while parsing. "1=" is not among
    // these: it parses, and findWithdrawn refuses it above because the name differs.
    for (const char* bad : {"", "x", "-1", "+2", " 2", "2 ", "=Ann", "1.5"}) {
        EXPECT_FALSE(parseWithdrawal(bad, w)) << bad;
    }
}

struct WithdrawJob : testing::Test {
    FakeFilesT fake;
    std::string old = recordBytes(RECS);
    // The withdrawn file starts with a record in it, so a job that replaced its content instead of
    // adding to it would be noticed.
    std::string kept = recordBytes({makeCand("Earlier", "ab", 5, 5)});
    void SetUp() override {
        fake.files["cands"] = old;
        fake.files["cands.withdrawn"] = kept;
    }
    // The job's status, reported as runUpdate reports it, and what it told.
    StatusT withdraw(const std::vector<std::string>& args, std::string& told) {
        CaughtStreams streams;
        JobT job{fake, streams.out, streams.rep, stdin};
        UpdateJobT update{job};
        StatusT status = withdrawCandidates(update, "cands", parsed(args, {}), 1000);
        // The report has to be written before told() is read, as the error lines it adds are part
        // of what the tests compare.
        report(streams.rep, status);
        told = streams.told();
        return status;
    }
};

TEST_F(WithdrawJob, EveryCallFailedInTurnLeavesBothFilesAsTheyWere) {
    // Records 2 and 4 are indexes 1 and 3, so 0 and 2 remain. The withdrawn ones follow the
    // earlier record in file order, although 4 is asked for first.
    const std::string now = recordBytes({RECS[0], RECS[2]});
    const std::string keptNow = kept + recordBytes({RECS[1], RECS[3]});
    // Without a fault: exactly these calls, and both new files.
    const std::vector<std::string> calls = {"hold cands",
                                            "read cands",
                                            "read cands.withdrawn",
                                            "create cands.withdrawn",
                                            "write cands.withdrawn",
                                            "create cands",
                                            "write cands",
                                            "commit cands.withdrawn cands"};
    // failAt is the index of the call that fails, counted from 0. The last round, with failAt at
    // 8, lies past the end of the list, so nothing fails and the full result is checked.
    for (std::size_t failAt = 0; failAt <= calls.size(); ++failAt) {
        // The framework calls SetUp once per test, so each round restores both files and clears
        // the call log itself.
        SetUp();
        fake.calls.clear();
        fake.failAt = failAt;
        std::string told;
        const StatusT status = withdraw({"4=Sam", "2"}, told);
        if (failAt < calls.size()) {
            EXPECT_EQ(status.kind, StatusKindT::FAILED) << calls[failAt];
            EXPECT_EQ(fake.files["cands"], old) << calls[failAt];
            EXPECT_EQ(fake.files["cands.withdrawn"], kept) << calls[failAt];
            EXPECT_TRUE(told.ends_with(": Input/output error\n")) << calls[failAt] << ": " << told;
            // The failing call is logged too and must be the last one: with failAt at 2 the log
            // holds the hold and the two reads.
            EXPECT_EQ(fake.calls,
                      std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(failAt) + 1));
        } else {
            EXPECT_TRUE(status.ok()) << told;
            EXPECT_EQ(fake.calls, calls);
            EXPECT_EQ(fake.files["cands"], now);
            EXPECT_EQ(fake.files["cands.withdrawn"], keptNow);
            EXPECT_EQ(told,
                      "cands: record 2 withdrawn: Sam (kept in cands.withdrawn)\n"
                      "cands: record 4 withdrawn: Sam (kept in cands.withdrawn)\n");
        }
        EXPECT_EQ(fake.files.size(), 2u) << failAt;  // nothing else is made
    }
}

TEST_F(WithdrawJob, ARenameThatFailsAfterTheFirstLeavesTheRecordsInBothAndSaysWhich) {
    // Index 7 in the list of calls in the test above.
    fake.failAt = 7;  // the commit
    fake.failAfterFirst = true;
    std::string told;
    EXPECT_EQ(withdraw({"2", "1"}, told).kind, StatusKindT::FAILED);
    EXPECT_EQ(fake.files["cands"], old);
    // The commit names cands.withdrawn first, so stopping halfway leaves the records in both files
    // and loses none. They are kept in file order, though 2 was asked for before 1.
    EXPECT_EQ(fake.files["cands.withdrawn"], kept + recordBytes({RECS[0], RECS[1]}));
    EXPECT_EQ(told,
              "cands: Input/output error\n"
              "cands: still holds the records it was to give up, now in cands.withdrawn as well: 1 (Ann), "
              "2 (Sam)\n");
}

TEST_F(WithdrawJob, RefusedOrUnusableChangesNothing) {
    struct Case {
        const char* what;
        std::string keptBytes;  // what cands.withdrawn holds; "-" for no such file
        std::vector<std::string> args;
        StatusKindT kind;
        std::string told;
    };
    // In the refusal case both arguments are wrong and both are told in one go, before the line
    // saying that nothing was withdrawn. The first case shows that a missing withdrawn file is
    // simply created.
    const Case cases[] = {
        {"no withdrawn file yet",
         "-",
         {"1"},
         StatusKindT::OK,
         "cands: record 1 withdrawn: Ann (kept in cands.withdrawn)\n"},
        {"a refusal",
         kept,
         {"1=Bob", "9"},
         StatusKindT::REJECTED,
         "cands: record 1 holds Ann, not Bob\ncands: no record 9: the records are numbered 1 to 4\n"
         "cands: nothing withdrawn\n"},
        {"a withdrawn file that is no candidate file",
         "Ann,ab,9,9\n",
         {"1"},
         StatusKindT::FAILED,
         "cands.withdrawn: not a file of candidate records\n"},
    };
    for (const Case& c : cases) {
        // Clearing takes away the withdrawn file that SetUp made, so that each case starts with
        // its own or with none.
        fake.files.clear();
        fake.files["cands"] = old;
        if (c.keptBytes != "-") {
            fake.files["cands.withdrawn"] = c.keptBytes;
        }
        std::string told;
        EXPECT_EQ(withdraw(c.args, told).kind, c.kind) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
        if (c.kind == StatusKindT::OK) {
            EXPECT_EQ(fake.files["cands.withdrawn"], recordBytes({RECS[0]})) << c.what;
        } else {
            EXPECT_EQ(fake.files["cands"], old) << c.what;
            // A job that does not succeed must neither create the withdrawn file nor remove it.
            EXPECT_EQ(fake.files.count("cands.withdrawn"), c.keptBytes == "-" ? 0u : 1u) << c.what;
        }
    }
}

}  // namespace
