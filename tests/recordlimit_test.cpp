// Admissions of any size: the limit on the records a run ranks, from the
// environment, and runs beyond 1000 candidates checked against a replay of
// the rule written here.
#include "recordlimit.hpp"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ranking.hpp"
#include "support.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The accepted texts are runs of digits that fit a size_t, leading zeros included. With 64 bits
// the largest is 18446744073709551615, and one more is refused instead of wrapping to 0, which
// would read as no limit.
TEST(RecordLimit, OnlyPlainDigitsAreACount) {
    const struct {
        const char* text;
        bool ok;
        std::size_t limit;
    } cases[] = {
        {"0", true, 0},
        {"1000", true, 1000},
        {"007", true, 7},
        {"18446744073709551615", true, SIZE_MAX},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"5k", false, 0},
        {"1e6", false, 0},
    };
    for (const auto& c : cases) {
        // A start value that no case uses shows that a refused text leaves the caller's limit as
        // it was.
        std::size_t limit = 12345;
        EXPECT_EQ(parseRecordLimit(c.text, limit), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(limit, c.ok ? c.limit : 12345) << "'" << c.text << "'";
    }
}

// The room made before a batch is read: what it seems to bring, as far as
// a reader of the file would take and never beyond MAX_ROOM_AHEAD.
TEST(RecordLimit, RoomAheadIsWhatTheFileCouldHold) {
    const struct {
        std::size_t expected, held, limit, room;
    } cases[] = {
        {1000, 0, 0, 1000},
        {0, 5, 0, 0},
        {SIZE_MAX, 0, 0, MAX_ROOM_AHEAD},  // a size that lies
        {MAX_ROOM_AHEAD + 1, 10, 0, MAX_ROOM_AHEAD},
        {100000, 0, 1000, 64000},  // a reader takes 64 times the limit
        {100000, 63990, 1000, 10},
        {100000, 64000, 1000, 0},
        {100000, 70000, 1000, 0},
        {500, 100, 1000, 500},
        {1000, 0, SIZE_MAX, 1000},
    };
    // With a limit of 1000 a reader takes up to 64000 records, so 63990 held leave room for 10,
    // and 64000 or more leave 0 instead of wrapping below zero. A limit of 0 leaves only
    // MAX_ROOM_AHEAD as a bound. The SIZE_MAX row guards the multiplication by 64, whose product
    // does not fit a size_t.
    for (const auto& c : cases) {
        EXPECT_EQ(roomAhead(c.expected, c.held, c.limit), c.room)
            << c.expected << " " << c.held << " " << c.limit;
    }
}

// Records whose final scores meet every rule of the rank order: scores that
// are no number, both zeros, scores equal only at single precision, and
// many equal keys and names.
std::vector<CandT> generated(std::size_t n, unsigned seed) {
    // A generator seeded by the caller gives the same records for the same n and seed, so a
    // failure can be run again.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> score(0, 10);
    const char* const opts[] = {"ab cd", "cd", "AB ef", "zz cd ab", "ef", "", "  ab", "gh AB"};
    const char* const first[] = {"Zoe", "Adam", "adam", "Adams", "Eva", "\xc3\x89mile", "Ola", "Ida"};
    const double odd[] = {NaN, -NaN, 0.0, -0.0, INF, -INF, 9.0000001, 9.0000002, 9, 5, -3};
    std::vector<CandT> recs;
    for (std::size_t i = 0; i < n; ++i) {
        // The number is drawn from n / 3 + 1 values, 1667 for n = 5000, so that some full names
        // repeat and the order among equal names is put to the test.
        const std::string name = std::string(first[gen() % 8]) + " " + std::to_string(gen() % (n / 3 + 1));
        // The average lies between 4 and 9, which puts about one candidate in five below the pass
        // mark of 5.
        CandT c = makeCand(name.c_str(), opts[gen() % 8], score(gen), 4 + score(gen) / 2);
        // About one record in five gets a special score, and a quarter of the others get a
        // multiple of 0.5 from 0 to 9.5. The special ones split the list into stretches, the
        // halves make ties within them.
        if (gen() % 5 == 0) {
            c.final = odd[gen() % std::size(odd)];
        } else if (gen() % 4 == 0) {
            c.final = static_cast<double>(gen() % 20) / 2;  // ties
        }
        if (gen() % 50 == 0) {
            c.avg = NaN;
        }
        recs.push_back(c);
    }
    return recs;
}

// The length is bounded by the field, so a name that fills it without a terminator is not read
// beyond its end.
std::string nameOf(const CandT& c) { return {c.name, strnlen(c.name, sizeof c.name)}; }

struct PlaceRule {
    std::string code;
    int seats;
};

// Keeps ranked apart from the two halves because an admitted record has its options rewritten,
// while the ranked list keeps them as they were read.
struct Outcome {
    std::vector<CandT> ranked;
    std::vector<CandT> ok;
    std::vector<CandT> ko;
};

// The rule as the documents say it, at face value: each stretch between two
// final scores that are no number ranked alone, stably, best single-precision
// score first; each candidate with an average of at least 5 judged by the
// first option that names a place (the first place with that code, case
// ignored); the unsuccessful in descending byte order of names, stably.
Outcome replayRule(std::vector<CandT> recs, std::vector<PlaceRule> places) {
    // The score is compared as a float, so 9.0000001 and 9.0000002 both become 9 and tie.
    const auto key = [](const CandT& c) { return static_cast<float>(c.final); };
    // Each turn sorts up to the next score that is no number, leaves that record in place and goes
    // on behind it: 1, 3, NaN, 5, 7 becomes 3, 1, NaN, 7, 5. The sort must not see a NaN, because
    // comparisons with one give no consistent order.
    for (auto start = recs.begin(); start != recs.end();) {
        const auto stop = std::find_if(start, recs.end(), [](const CandT& c) { return std::isnan(c.final); });
        std::stable_sort(start, stop, [&](const CandT& a, const CandT& b) { return key(a) > key(b); });
        // At the end there is no record to step over, and stop + 1 would go past it.
        start = stop == recs.end() ? stop : stop + 1;
    }
    Outcome o;
    o.ranked = recs;
    // The loop works on a copy of each record, so rewriting the options below does not reach recs.
    for (CandT c : recs) {
        // Stays -1 when no option names a place, when the place named is full, or when the average
        // does not pass.
        int won = -1;
        const std::string opt(c.opt, strnlen(c.opt, sizeof c.opt));
        std::size_t at = 0;
        // The average is part of the loop condition so that a failed one skips the options
        // altogether. A NaN average compares false and fails the same way.
        while (c.avg >= 5 && at < opt.size()) {
            const std::size_t from = opt.find_first_not_of(' ', at);
            if (from == std::string::npos) {
                break;
            }
            // For the last word find returns npos, the largest value, and min turns that into the
            // end of the text. In "zz cd ab" the words span 0 to 2, 3 to 5 and 6 to 8.
            const std::size_t to = std::min(opt.find(' ', from), opt.size());
            const std::string code = opt.substr(from, to - from);
            at = to;
            // The search starts at the front, so "AB" finds the first place "ab" and the later
            // place "AB" is never reached. Sizes are compared first because strncasecmp looks only
            // at the length of the option: without that, the word "a" would match "ab".
            const auto known = std::find_if(places.begin(), places.end(), [&](const PlaceRule& p) {
                return p.code.size() == code.size() &&
                       strncasecmp(p.code.c_str(), code.c_str(), code.size()) == 0;
            });
            if (known != places.end()) {
                // The first known place decides even when it has no seats left, so the loop ends
                // either way and later options are not tried.
                won = known->seats > 0 ? static_cast<int>(known - places.begin()) : -1;
                break;
            }
        }
        if (won < 0) {
            o.ko.push_back(c);
            continue;
        }
        --places[static_cast<std::size_t>(won)].seats;
        // Three bytes are the two-letter code and its terminator. The rest of the field stays,
        // since the tests compare whole records: "zz cd ab" becomes "cd", a zero byte, then "cd
        // ab" as before.
        std::memcpy(c.opt, places[static_cast<std::size_t>(won)].code.c_str(), 3);
        o.ok.push_back(c);
    }
    // std::string compares its bytes as unsigned, so names with high bytes come before ASCII ones
    // in this descending order. The sort is stable and o.ko was filled in rank order, which equal
    // names therefore keep.
    std::stable_sort(o.ko.begin(), o.ko.end(),
                     [](const CandT& a, const CandT& b) { return nameOf(a) > nameOf(b); });
    return o;
}

const std::string PLACES = "4\nab,Informatics,700\ncd,Physics,400\nef,Arts,0\nAB,Evening,50\n";
// Must give the same codes and seats in the same order as PLACES, since one feeds the programs and
// the other the replay. The order matters as well: the first of two codes that differ only in case
// takes the candidates.
const std::vector<PlaceRule> PLACE_RULES = {{"ab", 700}, {"cd", 400}, {"ef", 0}, {"AB", 50}};

// Forty records pass at a limit of 40 and are refused at 39, while 0 sets no limit. A refused sort
// must leave the records as they came. The replay needs no places here because only its ranked
// list is used.
TEST(RecordLimit, TheSortTakesWhatTheLimitAllows) {
    const std::vector<CandT> recs = generated(40, 3);
    const struct {
        std::size_t limit;
        bool sorted;
    } cases[] = {{40, true}, {39, false}, {0, true}, {1, false}, {1000, true}};
    for (const auto& c : cases) {
        std::vector<CandT> got = recs;
        testing::internal::CaptureStderr();
        const StatusT status = sortRecords(got, KeyT::FINAL_SCORE, c.limit);
        const std::string err = testing::internal::GetCapturedStderr() + statusText(status);
        EXPECT_EQ(status.kind, c.sorted ? StatusKindT::OK : StatusKindT::TOO_BIG) << c.limit;
        EXPECT_EQ(err, c.sorted ? "" : "Too many records\n") << c.limit;
        const std::vector<CandT> expected = c.sorted ? replayRule(recs, {}).ranked : recs;
        EXPECT_EQ(recordBytes(got), recordBytes(expected)) << c.limit;
    }
}

TEST(RecordLimit, ThousandsRankAndSplitAsTheRuleSays) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        // The three seeds give 5000, 2122 and 2433 records, all beyond the default limit of 1000,
        // so the sort below is called with 0.
        const std::vector<CandT> recs = generated(seed == 1 ? 5000 : 1500 + seed * 311, seed);
        const Outcome expected = replayRule(recs, PLACE_RULES);
        std::vector<CandT> ranked = recs;
        ASSERT_EQ(sortRecords(ranked, KeyT::FINAL_SCORE, 0).kind, StatusKindT::OK);
        EXPECT_EQ(recordBytes(ranked), recordBytes(expected.ranked)) << seed;
        // The split counts seats down in the table it is given, so each seed needs a fresh one.
        PlacesT places = placesFrom(PLACES);
        // Afterwards the first nOk records are the admitted in rank order and the rest are the
        // unsuccessful by name, both in the same vector. The comparisons below cut it at that
        // point.
        const std::size_t nOk = splitBySeats(ranked, places);
        ASSERT_EQ(nOk, expected.ok.size()) << seed;
        EXPECT_EQ(recordBytes({ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(nOk)}),
                  recordBytes(expected.ok))
            << seed;
        EXPECT_EQ(recordBytes({ranked.begin() + static_cast<std::ptrdiff_t>(nOk), ranked.end()}),
                  recordBytes(expected.ko))
            << seed;
    }
}

// The records of a run, in its working directory.
struct RunFiles {
    std::string ranked;
    std::string ok;
    std::string ko;
};

// Reads what a finished run left under the fixed name cands, so it has to be called after the run.
RunFiles filesOf(const TempDir& dir) {
    return {readFile(dir.at("cands")), readFile(dir.at("cands.ok")), readFile(dir.at("cands.ko"))};
}

// Takes its environment apart from the run's, so a listing can be made without the limit that is
// under test.
RunResult showOf(const TempDir& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    o.env = env;
    return runAdmission(dir, args, o);
}

TEST(RecordLimit, TheEnvironmentSetsWhatARunRanks) {
    const struct {
        const char* what;
        std::vector<std::string> env;
        std::size_t records;
        int status;
        bool listed;  // the records listed before the run stopped
        std::string err;
    } cases[] = {
        {"the default takes 1000", {}, 1000, 0, true, ""},
        {"the default refuses 1001", {}, 1001, 3, true, "Too many records\n"},
        {"a site's own limit", {"ADMISSION_MAX_RECORDS=5"}, 5, 0, true, ""},
        {"beyond a site's limit", {"ADMISSION_MAX_RECORDS=5"}, 6, 3, true, "Too many records\n"},
        {"far beyond it, not even listed", {"ADMISSION_MAX_RECORDS=5"}, 321, 3, false, "Too many records\n"},
        {"no limit", {"ADMISSION_MAX_RECORDS=0"}, 2500, 0, true, ""},
        {"no count",
         {"ADMISSION_MAX_RECORDS=lots"},
         5,
         1,
         false,
         "ADMISSION_MAX_RECORDS wants a number of records (0 for no limit), not 'lots'\n"},
        {"empty",
         {"ADMISSION_MAX_RECORDS="},
         5,
         1,
         false,
         "ADMISSION_MAX_RECORDS wants a number of records (0 for no limit), not ''\n"},
    };
    // The default takes 1000 records and refuses 1001, but still lists them first. Under a limit
    // of 5 a reader stops at 64 * 5 = 320 records, so a file of 321 is refused before anything is
    // listed. An empty setting is an error, not a missing one.
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string bytes = recordBytes(generated(c.records, 9));
        writeFile(dir.at("cands"), bytes);
        RunOptions o;
        o.env = c.env;
        const RunResult r = runAdmission(dir, {"cands"}, o);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // The listing is made after the run, from the file as it then is: sorted after a success,
        // untouched after a refusal. In both cases it must appear in the run's output when the
        // records were listed.
        const RunResult listing = showOf(dir, {"cands"}, {});
        EXPECT_EQ(r.out.find(listing.out) != std::string::npos, c.listed || c.status == 0) << c.what;
        // A run that fails must leave the candidate file byte for byte as it was and no other file
        // behind.
        if (c.status != 0) {
            EXPECT_EQ(readFile(dir.at("cands")), bytes) << c.what;
            EXPECT_EQ(filesIn(dir.work), (std::vector<std::string>{"Places.txt", "cands"})) << c.what;
        }
    }
}

TEST(RecordLimit, ALiftedLimitRunsAsTheRuleSaysAndListsWhatTheFilesHold) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const std::vector<CandT> recs = generated(4000, 21);
    writeFile(dir.at("cands"), recordBytes(recs));
    // The run replaces cands with its sorted form, so the unsorted listing has to come from this
    // copy.
    writeFile(dir.at("before"), recordBytes(recs));
    RunOptions o;
    o.env = {"ADMISSION_MAX_RECORDS=0"};
    const RunResult r = runAdmission(dir, {"cands"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Outcome expected = replayRule(recs, PLACE_RULES);
    const RunFiles files = filesOf(dir);
    EXPECT_EQ(files.ranked, recordBytes(expected.ranked));
    EXPECT_EQ(files.ok, recordBytes(expected.ok));
    EXPECT_EQ(files.ko, recordBytes(expected.ko));
    // Listed from the bytes written: the same as the files show.
    const std::string echo = "ab Informatics 700\ncd Physics 400\nef Arts 0\nAB Evening 50\n";
    const std::string line = "-------------------------\n";
    // The whole output is put together in the order of the run: the places' echo, the unsorted
    // records, then the ranked, the successful and the unsuccessful, each under its heading. The
    // show program makes each listing, so a change of format has to reach both programs.
    EXPECT_EQ(r.out, echo + showOf(dir, {"before"}, {}).out + "Candidate file cands sorted by final score\n" +
                         line + showOf(dir, {"cands"}, {}).out + "Successful candidates\n" + line +
                         showOf(dir, {"--successful", "cands.ok"}, {}).out + "Unsuccessful candidates\n" +
                         line + showOf(dir, {"cands.ko"}, {}).out);
}

TEST(RecordLimit, TheReplayOfAnyFileTakesTheLimitOfTheEnvironment) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    const std::vector<CandT> recs = generated(3000, 5);
    writeFile(dir.at("cands"), recordBytes(recs));
    // With nothing in the environment the default of 1000 applies to the replay too, and 3000
    // records are refused.
    EXPECT_EQ(showOf(dir, {"--why", "--csv", "cands"}, {}).err, "Too many records\n");
    const RunResult r = showOf(dir, {"--why", "--csv", "cands"}, {"ADMISSION_MAX_RECORDS=0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Outcome expected = replayRule(recs, PLACE_RULES);
    const std::vector<std::vector<std::string>> rows = parseCsv(r.out);
    // The first row is the header, so row k belongs to the ranked record k - 1.
    ASSERT_EQ(rows.size(), recs.size() + 1);
    std::vector<std::string> admitted;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 8u);
        EXPECT_EQ(rows[k][1], nameOf(expected.ranked[k - 1])) << k;
        // Taking the admitted in row order checks their order as well as their names.
        if (rows[k][3] == "admitted") {
            admitted.push_back(rows[k][1]);
        }
    }
    std::vector<std::string> expectedAdmitted;
    for (const CandT& c : expected.ok) {
        expectedAdmitted.push_back(nameOf(c));
    }
    EXPECT_EQ(admitted, expectedAdmitted);
}

TEST(RecordLimit, KeepingWarnsBeyondTheLimitOfTheEnvironment) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), PLACES);
    writeFile(dir.at("cands"),
              recordBytes({makeCand("Ada Fox", "ab", 7, 8), makeCand("Bo Kim", "cd", 6, 6),
                           makeCand("Cy Dahl", "ab cd", 9, 7), makeCand("Di Roe", "ef", 5, 9)}));
    // Stands in for an interactive editor: it appends one candidate to the file it is given and
    // ends.
    writeFile(dir.at("editor.sh"), "#!/bin/sh\necho 'Ola Berg,ab,6,7' >> \"$1\"\n");
    // The script is started by its path, so it needs the execute bit.
    chmod(dir.at("editor.sh").c_str(), 0755);
    const std::string warning = "cands: warning: 6 candidates, more than the 5 a run ranks\n";
    RunOptions add;
    add.program = ADMISSION_ADD_BIN;
    add.input = "Eli Ness,ab,5,6\n";
    // Four records and one more make 5, which is the limit and not beyond it, so there is no
    // warning.
    add.env = {"ADMISSION_MAX_RECORDS=5"};
    RunResult r = runAdmission(dir, {"cands"}, add);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find(warning), std::string::npos) << r.err;
    RunOptions edit;
    edit.program = ADMISSION_EDIT_BIN;
    // VISUAL is emptied so that the script in EDITOR is the one used. It adds the sixth record
    // against a limit of 5, which brings the warning but still saves all six.
    edit.env = {"ADMISSION_MAX_RECORDS=5", "VISUAL=", "EDITOR=" + dir.at("editor.sh")};
    r = runAdmission(dir, {"cands"}, edit);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.at("cands")).size(), 6 * sizeof(CandT));
    // The seventh record passes without a warning because 0 lifts the limit. The eighth, against a
    // limit of 6, warns again, and the status stays 0.
    add.env = {"ADMISSION_MAX_RECORDS=0"};
    add.input = "Flo Grey,ab,5,6\n";
    r = runAdmission(dir, {"cands"}, add);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
    add.env = {"ADMISSION_MAX_RECORDS=6"};
    add.input = "Gus Hale,ab,5,6\n";
    r = runAdmission(dir, {"cands"}, add);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("cands: warning: 8 candidates, more than the 6 a run ranks\n"), std::string::npos)
        << r.err;
}

}  // namespace

TEST(RecordLimit, TheOptionOverridesTheEnvironmentInEveryProgram) {
    const std::string bad = "--max-records wants a number of records (0 for no limit), not 'x'\n";
    const struct {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string errHas;  // empty: nothing on the error stream
    } cases[] = {
        {"run: below the default",
         ADMISSION_BIN,
         {"--max-records", "5", "cands"},
         {},
         3,
         "Too many records\n"},
        {"run: above the site's",
         ADMISSION_BIN,
         {"--max-records=10", "cands"},
         {"ADMISSION_MAX_RECORDS=5"},
         0,
         ""},
        {"run: lifted", ADMISSION_BIN, {"--max-records=0", "cands"}, {"ADMISSION_MAX_RECORDS=5"}, 0, ""},
        {"run: a bad value", ADMISSION_BIN, {"--max-records=x", "cands"}, {}, 1, bad},
        {"run: a bad site value is not asked",
         ADMISSION_BIN,
         {"--max-records=6", "cands"},
         {"ADMISSION_MAX_RECORDS=lots"},
         0,
         ""},
        {"show: the replay",
         ADMISSION_SHOW_BIN,
         {"--why", "--max-records=5", "cands"},
         {},
         3,
         "Too many records\n"},
        {"show: lifted",
         ADMISSION_SHOW_BIN,
         {"--why", "cands", "--max-records", "0"},
         {"ADMISSION_MAX_RECORDS=5"},
         0,
         ""},
        {"show: a bad value", ADMISSION_SHOW_BIN, {"--max-records=x", "--why", "cands"}, {}, 2, bad},
        {"add: the warning",
         ADMISSION_ADD_BIN,
         {"--max-records=5", "cands"},
         {},
         0,
         "cands: warning: 7 candidates, more than the 5 a run ranks\n"},
        {"add: a bad value", ADMISSION_ADD_BIN, {"--max-records=x", "cands"}, {}, 2, bad},
    };
    // Each case starts from six records in a directory of its own, since a run or an add changes
    // the file. So 5 is too few, while 6, 10 and 0 pass. A valid option also hides a bad value in
    // the environment, and a bad option ends the run with status 1 but show and add with 2.
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string bytes = recordBytes(generated(6, 3));
        writeFile(dir.at("cands"), bytes);
        RunOptions o;
        o.program = c.program;
        o.env = c.env;
        // With this line the add case reaches the 7 candidates its warning names.
        o.input = "Ola Berg,ab,6,7\n";
        const RunResult r = runAdmission(dir, c.args, o);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        if (c.errHas.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.what << ": " << r.err;
        }
        // A program that refuses the records or the option must not have touched the file.
        if (c.status != 0) {
            EXPECT_EQ(readFile(dir.at("cands")), bytes) << c.what;
        }
    }
}

TEST(RecordLimit, AQuietRunLeavesOutTheListingsAndWritesTheSameFiles) {
    TempDir loud;
    TempDir quiet;
    const std::vector<CandT> recs = generated(1500, 8);
    // Both directories get the same bytes, because each run rewrites its own cands and the two
    // could not share one.
    for (TempDir* d : {&loud, &quiet}) {
        writeFile(d->at("Places.txt"), PLACES);
        writeFile(d->at("cands"), recordBytes(recs));
    }
    RunOptions o;
    o.env = {"ADMISSION_MAX_RECORDS=0"};
    const RunResult full = runAdmission(loud, {"cands"}, o);
    const RunResult r = runAdmission(quiet, {"--quiet", "--max-records=0", "cands"}, o);
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Only the places' echo is left.
    EXPECT_EQ(r.out, "ab Informatics 700\ncd Physics 400\nef Arts 0\nAB Evening 50\n");
    const RunFiles a = filesOf(loud);
    const RunFiles b = filesOf(quiet);
    EXPECT_EQ(b.ranked, a.ranked);
    EXPECT_EQ(b.ok, a.ok);
    EXPECT_EQ(b.ko, a.ko);
    // Comparing the two runs alone would miss an error they have in common, so the successful are
    // also held against the replay.
    const Outcome expected = replayRule(recs, PLACE_RULES);
    EXPECT_EQ(b.ok, recordBytes(expected.ok));
}
