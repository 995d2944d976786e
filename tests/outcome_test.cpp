// admission-show's explanations of an outcome checked against real runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

RunResult show(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    return runAdmission(dir, args, o);
}

// The bundled example, entered from its text file and run.
struct ExampleRun : testing::Test {
    TempDir dir;
    PlacesT places;
    std::vector<CandT> ok;
    std::vector<CandT> ko;
    void SetUp() override {
        const std::string placesText = readFile(EXAMPLES_DIR "/Places.txt");
        writeFile(dir.at("Places.txt"), placesText);
        writeFile(dir.at("candidates.txt"), readFile(EXAMPLES_DIR "/candidates.txt"));
        RunOptions o;
        o.input = "candidates.txt\n";
        ASSERT_EQ(runAdmission(dir, {"cands"}, o).status, 0);
        places = placesFrom(placesText);
        ok = parseRecords(readFile(dir.at("cands.ok")));
        ko = parseRecords(readFile(dir.at("cands.ko")));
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
    for (int32_t i = 0; i < places.nOptions; ++i) {
        const OptT& p = places.opts[i];
        int rank = 0;
        for (const CandT& rec : ok) {
            if (std::strcmp(rec.opt, p.code) != 0) {
                continue;
            }
            ASSERT_LT(row, rows.size());
            const std::vector<std::string>& f = rows[row++];
            ASSERT_EQ(f.size(), 5u);
            EXPECT_EQ(f[0], p.code);
            EXPECT_EQ(f[1], p.name);
            EXPECT_EQ(f[2], std::to_string(++rank));
            EXPECT_EQ(f[3], rec.name);
            EXPECT_EQ(std::strtod(f[4].c_str(), nullptr), rec.final) << rec.name;
        }
    }
    EXPECT_EQ(row, rows.size());
}

}  // namespace
