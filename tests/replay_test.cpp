/*
 * Replays small made-up admissions and checks what is recorded about the candidates, both as data
 * and as written by the CSV and text listings. A table of cases drives the first test: over one
 * shared set of places, each case is replayed twice, once with the records kept and once with the
 * outcomes alone, and the two have to agree before the listings of the full one are compared. The
 * second test looks at layout: it counts the characters before the scores with helpers that do not
 * call the code under test.
 */
#include "replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "csv.hpp"
#include "listing.hpp"
#include "ranking.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace {

// ab has one seat, cd none, ef a negative count, AB repeats ab's code.
const char* const PLACES = "5\nab,Informatics,1\ncd,Physics,0\nef,Arts,-1\nAB,Evening,3\ngh,Geology,2\n";

// One row of the table below. The judged candidate has to come last both in cands and in the
// ranking, since the test reads the last outcome, the last CSV row and the end of the text. In the
// case with Di the file order is Ann, Di, Bo and the ranking is Di, Ann, Bo: Bo is last in both.
struct ReasonCase {
    const char* what;
    std::vector<CandT> cands;  // the last one is judged
    ReasonT reason;
    int32_t firstKnown;
    std::vector<std::string> csv;  // its CSV fields from the outcome on
    std::string text;              // its line from the outcome on
    const char* fin = nullptr;     // its final score as the line shows it, where not "%5.2lf"
};

// A record whose final score was set by hand.
CandT withFinal(const char* name, const char* opt, double final) {
    // The average of 8 passes the limit of 5, so the score set by hand is what ranks the record;
    // it need not agree with the two scores given here.
    CandT c = makeCand(name, opt, 8, 8);
    c.final = final;
    return c;
}

TEST(Replay, EveryReasonWithItsPlace) {
    // One table serves all cases, so a replay must leave its seats alone. If admitting Bo in the
    // first case used up ab's one seat here, the second case would find ab full.
    const PlacesT places = placesFrom(PLACES);
    const CandT ann = makeCand("Ann", "ab", 9, 9);
    // The last number given to makeCand is the average, which has to reach 5. The final scores fit
    // 0.2 of the first number plus 0.8 of the average: Zed's 10 and 4 give 5.2, ahead of Bo's 5,
    // yet leave the seat free. At single precision 9.0000001 and 9.0000002 are both 9, hence a
    // tie; 7.4349 and 7.4312 both print as 7.43, and a third decimal parts them as 7.435 and
    // 7.431.
    const ReasonCase cases[] = {
        {"the first known option after unknown ones, in other letter case",
         {makeCand("Bo", "zz AB cd", 8, 8)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted", ""},
         "admitted: ab Informatics"},
        {"an average of exactly 5 passes",
         {makeCand("Bo", "ab", 8, 5)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted", ""},
         "admitted: ab Informatics"},
        {"an average just below 5, whatever the final score",
         {makeCand("Bo", "ab", 10, 4.999)},
         AVERAGE_BELOW_5,
         0,
         {"refused", "", "", "average-below-5", ""},
         "refused: average 4.999 below 5"},
        {"a refused candidate ranked higher takes no seat",
         {makeCand("Zed", "ab", 10, 4), makeCand("Bo", "ab", 5, 5)},
         ADMITTED,
         0,
         {"admitted", "ab", "Informatics", "admitted", ""},
         "admitted: ab Informatics"},
        {"an average that is no number",
         {makeCand("Bo", "ab", 10, std::nan(""))},
         AVERAGE_BELOW_5,
         0,
         {"refused", "", "", "average-below-5", ""},
         "refused: average is no number"},
        {"no option names a place",
         {makeCand("Bo", "xx  yy", 8, 8)},
         NO_KNOWN_OPTION,
         -1,
         {"refused", "", "", "no-known-option", ""},
         "refused: no option names a known place"},
        {"the first known option is full, though a later one has seats",
         {ann, makeCand("Bo", "Ab gh", 8, 8)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", ""},
         "refused: first known option ab Informatics was full (cut-off 9.00)"},
        {"the first known option never had seats",
         {makeCand("Bo", "cd ab", 8, 8)},
         KNOWN_OPTION_NO_SEATS,
         1,
         {"refused", "cd", "Physics", "known-option-no-seats", ""},
         "refused: first known option cd Physics has no seats"},
        {"a tie at the cut-off goes by file order",
         {ann, makeCand("Bo", "ab", 9, 9)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", "yes"},
         "refused: first known option ab Informatics was full (cut-off 9.00); tied with the last admitted, "
         "who is earlier in the file"},
        {"a tie behind a candidate ranked ahead of both",
         {ann, makeCand("Di", "gh", 9.5, 9.5), makeCand("Bo", "ab", 9, 9)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", "yes"},
         "refused: first known option ab Informatics was full (cut-off 9.00); tied with the last admitted, "
         "who is earlier in the file"},
        {"a tie at single precision, though the later score is higher",
         {withFinal("Ann", "ab", 9.0000001), withFinal("Bo", "ab", 9.0000002)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", "yes"},
         "refused: first known option ab Informatics was full (cut-off 9.00); tied with the last admitted, "
         "who is earlier in the file"},
        {"no tie, but the same two decimals: as many as tell them apart",
         {withFinal("Ann", "ab", 7.4349), withFinal("Bo", "ab", 7.4312)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", ""},
         "refused: first known option ab Informatics was full (cut-off 7.435)",
         "7.431"},
        {"a tie with one admitted to another place is none",
         {ann, makeCand("Cy", "gh", 8, 8), makeCand("Bo", "ab", 8, 8)},
         KNOWN_OPTION_FULL,
         0,
         {"refused", "ab", "Informatics", "known-option-full", ""},
         "refused: first known option ab Informatics was full (cut-off 9.00)"},
        {"a negative seat count is no seats",
         {makeCand("Bo", "ef", 8, 8)},
         KNOWN_OPTION_NO_SEATS,
         2,
         {"refused", "ef", "Arts", "known-option-no-seats", ""},
         "refused: first known option ef Arts has no seats"},
    };
    for (const ReasonCase& c : cases) {
        ReplayT replay;
        // Stops the test on failure, because the calls of back() below need at least one outcome.
        ASSERT_EQ(replayAdmission(c.cands, places, replay).kind, StatusKindT::OK) << c.what;
        ASSERT_EQ(replay.outcomes.size(), c.cands.size());
        EXPECT_EQ(replay.outcomes.back().reason, c.reason) << c.what;
        EXPECT_EQ(replay.outcomes.back().firstKnown, c.firstKnown) << c.what;
        // Kept without the records, the outcomes and ties are the same.
        ReplayT bare;
        ASSERT_TRUE(replayAdmission(c.cands, places, bare, DEFAULT_MAX_RECORDS, ReplayKeepT::OUTCOMES).ok());
        EXPECT_TRUE(bare.ranked.empty() && bare.ok.empty()) << c.what;
        EXPECT_EQ(bare.from, replay.from) << c.what;
        EXPECT_EQ(bare.last, replay.last) << c.what;
        ASSERT_EQ(bare.outcomes.size(), replay.outcomes.size()) << c.what;
        for (std::size_t k = 0; k < bare.outcomes.size(); ++k) {
            EXPECT_EQ(bare.outcomes[k].reason, replay.outcomes[k].reason) << c.what;
            EXPECT_EQ(bare.outcomes[k].place, replay.outcomes[k].place) << c.what;
            // bare.ranked is empty, so the call for it also hands over the candidates.
            EXPECT_EQ(tiedAtCutOff(bare, k, c.cands), tiedAtCutOff(replay, k)) << c.what;
        }
        const std::string csv = captured([&](std::FILE* out) { writeCsv(whyTable(replay, places), out); });
        const std::string text = captured([&](std::FILE* out) { showWhy(replay, places, out); });
        const std::size_t n = c.cands.size();
        const CandT& bo = c.cands.back();
        const std::vector<std::vector<std::string>> rows = parseCsv(csv);
        // A heading row comes first, then one row for each candidate in order of rank, so the
        // judged one is in row n.
        ASSERT_EQ(rows.size(), n + 1);
        const std::vector<std::string>& row = rows.back();
        // Rank, name and final score, then the five fields held in c.csv.
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[0], std::to_string(n));
        EXPECT_EQ(row[1], "Bo");
        // The final score as the ranking compares it, at single precision.
        const float final = std::strtof(row[2].c_str(), nullptr);
        // NaN is not equal to itself, so the case without a number needs isnan on both sides.
        EXPECT_TRUE(final == toSingle(bo.final) || (std::isnan(final) && std::isnan(bo.final))) << row[2];
        EXPECT_EQ(std::vector<std::string>(row.begin() + 3, row.end()), c.csv) << c.what;
        char fin[32];
        // Five characters wide, so 9 is written with a space before 9.00. A case brings its own
        // text where two decimals would make unequal scores look the same.
        std::snprintf(fin, sizeof fin, "%5.2lf", bo.final);
        if (c.fin != nullptr) {
            std::snprintf(fin, sizeof fin, "%s", c.fin);
        }
        // Just the end is compared, as the lines of the candidates ranked ahead come first.
        EXPECT_TRUE(
            text.ends_with(std::to_string(n) + "." + padded("Bo", 60) + " fin=" + fin + " " + c.text + "\n"))
            << c.what << "\n"
            << text;
    }
    // The table itself keeps its seats.
    EXPECT_EQ(placeAt(places, 0).seats, 1);
}

// Characters before `what` in `line`, counted without the code under test:
// every byte but a UTF-8 continuation byte starts one.
std::size_t charsBefore(const std::string& line, const std::string& what) {
    // A missing text gives 0, which no caller expects, so a lost score column fails the test. In
    // UTF-8 the top two bits of a continuation byte are 10: the bytes C5 A0 count as one
    // character, and a lone E9 counts as one too.
    const std::size_t at = line.find(what);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < at && i < line.size(); ++i) {
        chars += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 ? 1u : 0u;
    }
    return at == std::string::npos ? 0 : chars;
}

std::vector<std::string> linesOf(const std::string& text) {
    // Cuts at each newline and leaves it out; an empty text gives no lines. The last line has to
    // end in a newline as well, for the next start is reckoned from the one found.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(People, ScoresStandInOneColumnWhateverTheNamesAndRanks) {
    // NOLINTBEGIN(bugprone-suspicious-missing-comma): the last name is split over lines
    const char* const names[] = {
        "Ann",
        "\xC5\xA0\xC5\xA5\x61stn\xC3\xA1 Kim",  // two-byte letters
        "Eur\xE2\x82\xAC",                      // three bytes
        "Smile \xF0\x9F\x98\x80",               // four bytes
        "Jos\xE9 Latin",                        // a byte that is no UTF-8
        "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
        "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
        "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89",  // 30 letters in
                                                                                             // 60 bytes
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    std::vector<CandT> cands;
    // Each step lowers both scores by 0.1, so the ranking keeps the file order, and the last
    // average, 9 - 3.1 = 5.9, still passes. The name of 60 bytes gets no number appended and so
    // keeps that length.
    for (std::size_t i = 0; i < 32; ++i) {
        const double d = static_cast<double>(i) * 0.1;
        const std::string name = std::string(names[i % 6]) + (i % 6 == 5 ? "" : " " + std::to_string(i));
        cands.push_back(makeCand(name.c_str(), i % 3 == 0 ? "ab" : "gh", 10 - d, 9 - d));
    }
    // 11 candidates name ab and 21 name gh, so gh fills its 20 seats and one candidate is refused:
    // the column is checked on admitted and refused lines alike.
    const PlacesT places = placesFrom("2\nab,Informatics,20\ngh,Geology,20\n");
    ReplayT replay;
    ASSERT_EQ(replayAdmission(cands, places, replay).kind, StatusKindT::OK);
    const std::vector<std::string> why =
        linesOf(captured([&](std::FILE* out) { showWhy(replay, places, out); }));
    ASSERT_EQ(why.size(), 32u);
    for (std::size_t k = 0; k < why.size(); ++k) {
        // 63 is two characters of rank, the dot and a name padded to 60. The name of 60 bytes has
        // just 30 letters, so padding by bytes would put its score 30 columns too far left.
        EXPECT_EQ(charsBefore(why[k], " fin="), 63u) << why[k];
        // rfind from position 0 asks whether the line starts with the rank, which has a space
        // ahead of it from 1 to 9.
        EXPECT_EQ(why[k].rfind((k < 9 ? " " : "") + std::to_string(k + 1) + ".", 0), 0u) << why[k];
    }
    const ByPlaceT view = recordsByPlace(replay.ok, places);
    // Place 1 is gh; with ten or more admitted its list is long enough for numbers of two digits.
    ASSERT_GT(view.tallies.tally[1].admitted, 9);
    for (const std::string& line :
         linesOf(captured([&](std::FILE* out) { showByPlace(view, replay.ok, places, out); }))) {
        // Candidate lines are indented by two spaces, which makes 2 + 63 = 65; other lines are
        // passed over.
        if (line.rfind("  ", 0) == 0) {
            EXPECT_EQ(charsBefore(line, " fin="), 65u) << line;
        }
    }
}

}  // namespace
