// admission-show's explanations of an outcome checked against real runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ranking.hpp"
#include "recordlimit.hpp"
#include "support.hpp"

namespace {

// Reuses runAdmission's way of running a program in the directory, with only the program replaced.
RunResult show(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    return runAdmission(dir, args, o);
}

std::vector<std::string> namesOf(const std::vector<CandT>& recs) {
    std::vector<std::string> names;
    for (const CandT& c : recs) {
        // Copies up to the first NUL, so each record's name must be terminated.
        names.emplace_back(c.name);
    }
    return names;
}

// A places file's codes and names in file order, written out by hand.
using PlaceNamesT = std::vector<std::pair<std::string, std::string>>;

// The name of the first place of `code`, or "<none>".
std::string nameOf(const PlaceNamesT& places, const std::string& code) {
    // The comparison is exact and the first match wins, so codes that differ only in case, such as
    // in and IN, stay separate places.
    for (const auto& [c, name] : places) {
        if (c == code) {
            return name;
        }
    }
    return "<none>";
}

// `why` is the --why CSV of a file, `ranked` that file after a run, `ok` and
// `ko` the run's results: the same order, the same candidates admitted in
// the same places, the rest refused. Returns how often each reason came.
std::map<std::string, int> expectAgreement(const std::string& why, const std::vector<CandT>& ranked,
                                           const std::vector<CandT>& ok, const std::vector<CandT>& ko,
                                           const PlaceNamesT& places) {
    std::map<std::string, int> reasons;
    const std::vector<std::vector<std::string>> rows = parseCsv(why);
    EXPECT_EQ(rows.size(), ranked.size() + 1);
    // EXPECT_EQ lets the function go on, and gtest's ASSERT macros cannot be used in a function
    // that returns a value. Without this return, surplus rows would index past the end of ranked.
    if (rows.size() != ranked.size() + 1) {
        return reasons;
    }
    EXPECT_EQ(rows[0], (std::vector<std::string>{"rank", "name", "final", "outcome", "code", "place",
                                                 "reason", "tied"}));
    std::vector<std::string> order;
    std::vector<std::string> refused;
    std::size_t admitted = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string>& f = rows[k];
        EXPECT_EQ(f.size(), 8u);
        if (f.size() != 8) {
            continue;
        }
        EXPECT_EQ(f[0], std::to_string(k));
        // Row k belongs to ranked[k - 1] because row 0 is the header. The finals are compared as
        // floats, the precision at which ties are decided.
        EXPECT_EQ(std::strtof(f[2].c_str(), nullptr), toSingle(ranked[k - 1].final)) << f[1];
        order.push_back(f[1]);
        ++reasons[f[6]];
        EXPECT_EQ(f[3], f[6] == "admitted" ? "admitted" : "refused") << f[1];
        if (f[3] == "refused") {
            refused.push_back(f[1]);
            continue;
        }
        EXPECT_LT(admitted, ok.size()) << f[1];
        // Admitted rows are matched with ok one after another, which checks the order of the
        // results file as well as its content. The guard keeps a surplus admitted row from reading
        // past the end, after the check above has reported it.
        if (admitted < ok.size()) {
            const CandT& rec = ok[admitted++];
            EXPECT_EQ(f[1], rec.name);
            EXPECT_EQ(f[4], rec.opt) << f[1];
            EXPECT_EQ(f[5], nameOf(places, rec.opt)) << f[1];
        }
    }
    EXPECT_EQ(order, namesOf(ranked));
    // Catches records left over in ok that no row called admitted.
    EXPECT_EQ(admitted, ok.size());
    std::vector<std::string> lost = namesOf(ko);
    // Both lists are sorted, so the order of ko is not checked, but a name that occurs twice must
    // still occur twice on the other side.
    std::sort(lost.begin(), lost.end());
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, lost);
    return reasons;
}

// The bundled example, entered from its text file and run.
struct ExampleRun : testing::Test {
    // gtest builds a new fixture for each test, so each one gets its own directory and its own
    // run.
    TempDir dir;
    const PlaceNamesT places = {{"in", "Informatics"},
                                {"ph", "Physics"},
                                {"ma", "Mathematics"},
                                {"ch", "Chemistry"},
                                {"bi", "Biology"},
                                {"ar", "Architecture"},
                                {"IN", "Informatics (evening classes)"},
                                {"ec", "Economics"}};
    std::vector<CandT> ok;
    std::vector<CandT> ko;
    void SetUp() override {
        writeFile(dir.at("Places.txt"), readFile(EXAMPLES_DIR "/Places.txt"));
        writeFile(dir.at("candidates.txt"), readFile(EXAMPLES_DIR "/candidates.txt"));
        RunOptions o;
        o.input = "candidates.txt\n";
        // A fatal failure here makes gtest skip the test body, so no test works on results that
        // were never written.
        ASSERT_EQ(runAdmission(dir, {"cands"}, o).status, 0);
        ok = parseRecords(readFile(dir.at("cands.ok")));
        ko = parseRecords(readFile(dir.at("cands.ko")));
        // With an empty result file the comparisons in the tests could pass without having checked
        // a record.
        ASSERT_FALSE(ok.empty());
        ASSERT_FALSE(ko.empty());
    }
};

TEST_F(ExampleRun, ByPlaceHoldsEverySuccessfulRecordUnderThePlaceOfItsCode) {
    const RunResult r = show(dir, {"--by-place", "--csv", "cands.ok"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::vector<std::string>> rows = parseCsv(r.out);
    ASSERT_EQ(rows.size(), ok.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"code", "place", "rank", "name", "final"}));
    std::size_t row = 1;
    // Rebuilds the expected rows from the run's own output: places in table order and, within
    // each, the records of cands.ok in file order. The row index runs on across places while the
    // rank starts again at 1 for each.
    for (const auto& [code, name] : places) {
        int rank = 0;
        for (const CandT& rec : ok) {
            if (rec.opt != code) {
                continue;
            }
            ASSERT_LT(row, rows.size());
            const std::vector<std::string>& f = rows[row++];
            ASSERT_EQ(f.size(), 5u);
            EXPECT_EQ(f[0], code);
            EXPECT_EQ(f[1], name);
            EXPECT_EQ(f[2], std::to_string(++rank));
            EXPECT_EQ(f[3], rec.name);
            EXPECT_EQ(std::strtof(f[4].c_str(), nullptr), toSingle(rec.final)) << rec.name;
        }
    }
    // The loops account for each expected row, so a difference here means that some record's code
    // matched none of the places.
    EXPECT_EQ(row, rows.size());
}

TEST_F(ExampleRun, WhyAgreesWithTheRun) {
    const RunResult r = show(dir, {"--why", "--csv", "cands"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The run has left cands in ranked order, so it is read only now, after SetUp, to give the
    // order the rows must follow.
    const std::map<std::string, int> reasons =
        expectAgreement(r.out, parseRecords(readFile(dir.at("cands"))), ok, ko, places);
    // The example's own mix: Informatics fills up, Architecture has no seats.
    EXPECT_GT(reasons.at("known-option-full"), 0);
    EXPECT_GT(reasons.at("known-option-no-seats"), 0);
    EXPECT_GT(reasons.at("average-below-5"), 0);
}

// ab and cd fill up, ef and gh have no seats, AB repeats ab in other case and
// ij has seats for all. Finals repeat, some only at single precision.
std::vector<CandT> generated() {
    const char* const combos[] = {"ab",    "AB cd", "zz ab", "cd ab", "Ab ij", "ef ab",   "gh cd",
                                  "xx zz", "IJ",    "zz",    "CD ij", "ij ab", "  ab ij", ""};
    const double bacs[] = {5, 6.5, 8, 9, 10, 7.25};
    const double avgs[] = {4.999999, 5, 6, 7.25, 8, 9.5, 4, 5};
    std::vector<CandT> recs;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Cand " + std::to_string(1000 - i);
        // The three cycles have different lengths, so options and scores meet in many
        // combinations. Record 100, for example, gets combos[2], bacs[4] and avgs[33 % 8], which
        // is "zz ab" with 10 and 5.
        recs.push_back(makeCand(name.c_str(), combos[i % 14], bacs[i % 6], avgs[(i / 3) % 8]));
    }
    CandT first = makeCand("Doe, Jan", "ab", 9, 9);
    CandT second = makeCand("Jan \"Jr\" Doe", "ab", 9, 9);
    // Neighbouring floats near 9 are about 0.00000095 apart, so both values become exactly 9 at
    // single precision while they still differ as doubles.
    first.final = 9.0000001;
    second.final = 9.0000002;
    // The lower final goes in first. The second position counts the record just inserted, so the
    // two end up at 100 and 200.
    recs.insert(recs.begin() + 100, first);
    recs.insert(recs.begin() + 200, second);
    return recs;
}

TEST(GeneratedRun, WhyPreviewsTheRunAndAgreesWithIt) {
    TempDir dir;
    const std::string placesText =
        "6\nab,Informatics,5\ncd,Physics,3\nef,Arts,0\ngh,Geology,-1\nAB,Evening,10\nij,Law,200\n";
    writeFile(dir.at("Places.txt"), placesText);
    writeFile(dir.at("cands"), recordBytes(generated()));
    // Has to come before the run, which rewrites cands in ranked order: the preview must work out
    // the ranking from the unsorted file.
    const RunResult preview = show(dir, {"--why", "--csv", "cands"});
    ASSERT_EQ(preview.status, 0);
    EXPECT_EQ(preview.err, "");
    ASSERT_EQ(runAdmission(dir, {"cands"}).status, 0);
    const std::vector<CandT> ranked = parseRecords(readFile(dir.at("cands")));
    const std::map<std::string, int> reasons =
        expectAgreement(preview.out, ranked, parseRecords(readFile(dir.at("cands.ok"))),
                        parseRecords(readFile(dir.at("cands.ko"))),
                        {{"ab", "Informatics"},
                         {"cd", "Physics"},
                         {"ef", "Arts"},
                         {"gh", "Geology"},
                         {"AB", "Evening"},
                         {"ij", "Law"}});
    // Makes sure that the generated data really reaches each of these reasons; otherwise the
    // agreement above would say nothing about the missing one.
    for (const char* reason :
         {"admitted", "average-below-5", "no-known-option", "known-option-full", "known-option-no-seats"}) {
        EXPECT_GT(reasons.count(reason), 0u) << reason;
    }
    // The single-precision tie keeps file order although the second is higher.
    const std::vector<std::string> names = namesOf(ranked);
    EXPECT_LT(std::find(names.begin(), names.end(), "Doe, Jan"),
              std::find(names.begin(), names.end(), "Jan \"Jr\" Doe"));
    // The ranked file replays to the same outcome.
    const RunResult after = show(dir, {"--why", "--csv", "cands"});
    // Ranking an already ranked file must change nothing, so tied records have to keep the order
    // they have in it.
    EXPECT_EQ(after.out, preview.out);
}

TEST(GeneratedRun, WhyRefusesTheFilesTheRunRefuses) {
    TempDir dir;
    writeFile(dir.at("Places.txt"), "1\nab,Informatics,5\n");
    // One record more than DEFAULT_MAX_RECORDS, the smallest count over the limit.
    writeFile(dir.at("cands"),
              recordBytes(std::vector<CandT>(DEFAULT_MAX_RECORDS + 1, makeCand("A", "ab", 9, 9))));
    const RunResult r = show(dir, {"--why", "--csv", "--bom", "cands"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Too many records\n");
    // Even with --bom and --csv nothing may be written, neither a byte order mark nor a header
    // row, before the file is refused.
    EXPECT_EQ(r.out, "");
}

}  // namespace
