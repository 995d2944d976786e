#include "replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "csv.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace {

// ab has one seat, cd none, ef a negative count, AB repeats ab's code.
const char* const PLACES = "5\nab,Informatics,1\ncd,Physics,0\nef,Arts,-1\nAB,Evening,3\ngh,Geology,2\n";

struct ReasonCase {
    const char* what;
    std::vector<CandT> cands;  // the last one is judged
    ReasonT reason;
    int32_t firstKnown;
    std::vector<std::string> csv;  // its CSV fields from the outcome on
    std::string text;              // its line from the outcome on
};

TEST(Replay, EveryReasonWithItsPlace) {
    const PlacesT places = placesFrom(PLACES);
    const CandT ann = makeCand("Ann", "ab", 9, 9);
    const ReasonCase cases[] = {
        {"the first known option after unknown ones, in other letter case",
         {makeCand("Bo", "zz AB cd", 8, 8)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted"},
         "admitted: ab Informatics"},
        {"an average of exactly 5 passes",
         {makeCand("Bo", "ab", 8, 5)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted"},
         "admitted: ab Informatics"},
        {"an average just below 5, whatever the final score",
         {makeCand("Bo", "ab", 10, 4.999)},
         AVERAGE_BELOW_5,
         0,
         {"refused", "", "", "average-below-5"},
         "refused: average 4.999 below 5"},
        {"a refused candidate ranked higher takes no seat",
         {makeCand("Zed", "ab", 10, 4), makeCand("Bo", "ab", 5, 5)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted"},
         "admitted: ab Informatics"},
        {"an average that is no number",
         {makeCand("Bo", "ab", 10, std::nan(""))},
         AVERAGE_BELOW_5,
         0,
         {"refused", "", "", "average-below-5"},
         "refused: average is no number"},
        {"no option names a place",
         {makeCand("Bo", "xx  yy", 8, 8)},
         NO_KNOWN_OPTION,
         -1,
         {"refused", "", "", "no-known-option"},
         "refused: no option names a known place"},
        {"the first known option is full, though a later one has seats",
         {ann, makeCand("Bo", "Ab gh", 8, 8)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full"},
         "refused: first known option ab Informatics was full (cut-off 9.00)"},
        {"the first known option never had seats",
         {makeCand("Bo", "cd ab", 8, 8)},
         KNOWN_OPTION_NO_SEATS,
         1,
         {"refused", "cd", "Physics", "known-option-no-seats"},
         "refused: first known option cd Physics has no seats"},
        {"a negative seat count is no seats",
         {makeCand("Bo", "ef", 8, 8)},
         KNOWN_OPTION_NO_SEATS,
         2,
         {"refused", "ef", "Arts", "known-option-no-seats"},
         "refused: first known option ef Arts has no seats"},
    };
    for (const ReasonCase& c : cases) {
        ReplayT replay;
        ASSERT_EQ(replayAdmission(c.cands, places, replay), STATUS_OK) << c.what;
        ASSERT_EQ(replay.outcomes.size(), c.cands.size());
        EXPECT_EQ(replay.outcomes.back().reason, c.reason) << c.what;
        EXPECT_EQ(replay.outcomes.back().firstKnown, c.firstKnown) << c.what;
        const std::string csv = captured([&](std::FILE* out) { writeCsv(whyTable(replay, places), out); });
        const std::string text = captured([&](std::FILE* out) { showWhy(replay, places, out); });
        const std::size_t n = c.cands.size();
        const CandT& bo = c.cands.back();
        const std::vector<std::vector<std::string>> rows = parseCsv(csv);
        ASSERT_EQ(rows.size(), n + 1);
        const std::vector<std::string>& row = rows.back();
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[0], std::to_string(n));
        EXPECT_EQ(row[1], "Bo");
        const double final = std::strtod(row[2].c_str(), nullptr);
        EXPECT_TRUE(final == bo.final || (std::isnan(final) && std::isnan(bo.final))) << row[2];
        EXPECT_EQ(std::vector<std::string>(row.begin() + 3, row.end()), c.csv) << c.what;
        char fin[32];
        std::snprintf(fin, sizeof fin, "%5.2lf", bo.final);
        EXPECT_TRUE(
            text.ends_with(std::to_string(n) + "." + padded("Bo", 60) + " fin=" + fin + " " + c.text + "\n"))
            << c.what << "\n"
            << text;
    }
    // The table itself keeps its seats.
    EXPECT_EQ(placeAt(places, 0).seats, 1);
}

}  // namespace
