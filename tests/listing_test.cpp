/*
 * Compares the exact text made from candidate records: numbered listings, the by-place view, the
 * place summary, their CSV forms, and candidate lines that can be entered again. The tests build
 * records with makeCand and tables with placesFrom, let the tested function write to the stream
 * that captured supplies, and compare the whole string, so a single extra space fails. For the
 * place views, recordsByPlace or tallyPlaces works out groups and counts first, and the text and
 * CSV forms are both made from that one result. The candidate-line tests also scan their output
 * back and compare the records byte by byte.
 */
#include "listing.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "candidateline.hpp"
#include "csv.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace {

TEST(Records, OnlyTerminatedFieldsMakeACandidateRecord) {
    CandT c = makeCand("A", "ab", 1, 2);
    EXPECT_TRUE(isCandidateRecord(c));
    // Overwrites the whole array, terminator included, so no NUL is left within the field.
    std::memset(c.name, 'n', sizeof c.name);
    EXPECT_FALSE(isCandidateRecord(c));
    c = makeCand("A", "ab", 1, 2);
    std::memset(c.opt, 'o', sizeof c.opt);
    EXPECT_FALSE(isCandidateRecord(c));
}

std::string listing(const std::vector<CandT>& recs, KindT kind, const char* places = "0\n") {
    const PlacesT table = placesFrom(places);
    return captured([&](std::FILE* out) { showContents(recs, table, kind, out); });
}

TEST(Listing, NormalLineColumns) {
    const std::string n60(60, 'n');
    // The name has 13 characters and 47 spaces fill it to 60; the options have 11 and 9 fill them
    // to 20. The final is a fifth of bac plus four fifths of avg: 1.044 + 7.632 = 8.676, shown as
    // 8.68.
    EXPECT_EQ(listing({makeCand("Tomas Vrielek", "ab at eb et", 5.22, 9.54)}, KindT::NORMAL),
              "1.Tomas Vrielek" + std::string(47, ' ') + " ab at eb et" + std::string(9, ' ') +
                  " bac=5.220000 avg= 9.54 fin= 8.68\n");
    // Both texts fill their columns exactly, so only the single separating space stands between
    // them and what follows.
    EXPECT_EQ(listing({makeCand(n60.c_str(), "ab cd ef gh ij kl mn", 10, 10)}, KindT::NORMAL),
              "1." + n60 + " ab cd ef gh ij kl mn bac=10.000000 avg=10.00 fin=10.00\n");
    EXPECT_EQ(
        listing({makeCand("A", "", 0, 9.5)}, KindT::NORMAL),
        "1.A" + std::string(59, ' ') + " " + std::string(20, ' ') + " bac=0.000000 avg= 9.50 fin= 7.60\n");
}

TEST(Listing, LineNumbersAreNotPadded) {
    std::vector<CandT> recs(100, makeCand("X", "ab", 1, 1));
    const std::string out = listing(recs, KindT::NORMAL);
    const std::string rest =
        "X" + std::string(59, ' ') + " ab" + std::string(18, ' ') + " bac=1.000000 avg= 1.00 fin= 1.00\n";
    std::string expected;
    // Runs past 9 and 99 because the number's width grows there and must push the rest of the line
    // to the right.
    for (int n = 1; n <= 100; ++n) {
        expected += std::to_string(n) + "." + rest;
    }
    EXPECT_EQ(out, expected);
}

TEST(Listing, SuccessfulLinesShowThePlaceName) {
    CandT won = makeCand("Ann", "cd", 9, 8);
    // No place has the code zz, so the line keeps 50 blanks in the place column and the scores
    // stay aligned.
    CandT unknown = makeCand("Bob", "zz", 7, 6);
    const std::string out = listing({won, unknown}, KindT::SUCCESSFUL, "2\nab,Informatics,1\ncd,Physics,1\n");
    EXPECT_EQ(out, "1.Ann" + std::string(57, ' ') + " Physics" + std::string(43, ' ') +
                       " 9.000000 avg= 8.00 fin= 8.20\n" + "2.Bob" + std::string(57, ' ') + " " +
                       std::string(50, ' ') + " 7.000000 avg= 6.00 fin= 6.20\n");
}

TEST(Listing, EmptyFilesPrintNothing) { EXPECT_EQ(listing({}, KindT::NORMAL), ""); }

TEST(Listing, UnterminatedFieldsOfAHandMadeRecordStayInTheirColumns) {
    CandT c;
    // cppcheck-suppress memsetClassFloat
    std::memset(&c, 'z', sizeof c);
    c.bac = 1;
    c.avg = 2;
    c.final = 3;
    // The table does hold zz, but the options field is an unbroken run of z with no end, which is
    // not that code; the place column therefore stays blank.
    const std::string out = listing({c}, KindT::SUCCESSFUL, "1\nzz,Place,1\n");
    EXPECT_EQ(out,
              "1." + std::string(60, 'z') + " " + std::string(50, ' ') + " 1.000000 avg= 2.00 fin= 3.00\n");
}

TEST(ByPlace, EachPlaceInTableOrderWithItsRecordsRankedWithin) {
    // ef kept its line's newline in its name; AB is a code only a hand-made
    // file holds, zz none at all.
    const PlacesT places = placesFrom("4\nab,Informatics,2\ncd,Physics,5\nAB,Evening,3\nef,Arts\n");
    // The records are already in ranked order across all places. Bob comes third here but second
    // within ab, and his 8.00, the lowest final there, is that place's cut-off.
    const std::vector<CandT> ok = {makeCand("Ann", "ab", 9, 9), makeCand("Cy", "cd", 8, 8),
                                   makeCand("Bob", "ab", 8, 8), makeCand("Zed", "zz", 7, 7),
                                   makeCand("Eve", "AB", 6, 6)};
    const auto line = [](int rank, const std::string& name, const char* fin) {
        return "  " + std::to_string(rank) + "." + padded(name, 60) + " fin=" + fin + "\n";
    };
    const ByPlaceT view = recordsByPlace(ok, places);
    // Zed's code zz is in no table row, so he is only counted here and appears in neither output
    // below.
    EXPECT_EQ(view.tallies.unknown, 1);
    const std::string text = captured([&](std::FILE* out) { showByPlace(view, ok, places, out); });
    EXPECT_EQ(text, "ab Informatics: seats 2, admitted 2, cut-off 8.00\n" + line(1, "Ann", " 9.00") +
                        line(2, "Bob", " 8.00") + "\ncd Physics: seats 5, admitted 1, cut-off 8.00\n" +
                        line(1, "Cy", " 8.00") + "\nAB Evening: seats 3, admitted 1, cut-off 6.00\n" +
                        line(1, "Eve", " 6.00") + "\nef Arts: seats 0, admitted 0\n");
    // The CSV has one row per record, so ef, which admitted nobody, is absent although the text
    // view shows its heading. Finals are written as 9, not padded to 9.00.
    const std::string csv = captured([&](std::FILE* out) { writeCsv(byPlaceTable(view, ok, places), out); });
    EXPECT_EQ(csv,
              "code,place,rank,name,final\r\n"
              "ab,Informatics,1,Ann,9\r\n"
              "ab,Informatics,2,Bob,8\r\n"
              "cd,Physics,1,Cy,8\r\n"
              "AB,Evening,1,Eve,6\r\n");
}

TEST(Summary, APlaceLineBreakEndsItsTextButStaysInTheCsv) {
    // Arts had no seats field, so its name kept the line break; an empty
    // line made a place whose code is the line break.
    const PlacesT places = placesFrom("3\nab,Informatics,2\n\nef,Arts\n");
    const std::vector<CandT> ok = {makeCand("Ann", "ab", 9, 8)};
    const PlaceTalliesT held = tallyPlaces(ok, places);
    // Ann's final is 9 / 5 + 8 * 4 / 5 = 8.2, which is also the cut-off of ab. Places without
    // admitted candidates end after the count, with no cut-off at all.
    EXPECT_EQ(captured([&](std::FILE* out) { showSummary(held, places, out); }),
              padded("code", 4) + " " + padded("place", 50) + "      seats admitted cut-off\n" +
                  padded("ab", 4) + " " + padded("Informatics", 50) + "          2        1    8.20\n" +
                  padded("", 4) + " " + padded("", 50) + "          0        0\n" + padded("ef", 4) + " " +
                  padded("Arts", 50) + "          0        0\n");
    // A field holding a line break is quoted so that it stays one field, and a missing cut-off is
    // an empty last field.
    EXPECT_EQ(captured([&](std::FILE* out) { writeCsv(summaryTable(held, places), out); }),
              "code,place,seats,admitted,cutoff\r\n"
              "ab,Informatics,2,1,8.2\r\n"
              "\"\n\",,0,0,\r\n"
              "ef,\"Arts\n\",0,0,\r\n");
    const ByPlaceT view = recordsByPlace(ok, places);
    EXPECT_EQ(captured([&](std::FILE* out) { showByPlace(view, ok, places, out); }),
              "ab Informatics: seats 2, admitted 1, cut-off 8.20\n  1." + padded("Ann", 60) +
                  " fin= 8.20\n\n : seats 0, admitted 0\n\nef Arts: seats 0, admitted 0\n");
}

TEST(CandidateLines, ScoresInTheFewestDigitsThatTheEntryReadsBackTheSame) {
    struct Case {
        double score;
        const char* text;
    };
    // The sum 0.1 + 0.2 needs all 17 digits, since 0.3 would read back as a different double.
    // Negative zero, a subnormal, the largest double and infinity cover the ends of the range.
    const Case cases[] = {
        {5.22, "5.22"},
        {9, "9"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {-0.0, "-0"},
        {DBL_MIN / 4, "5.562684646268003e-309"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        const std::vector<CandT> recs = {makeCand("Ann", "ab", c.score, 7)};
        // Starts at a value that the check below rejects, so the test fails if the count is never
        // assigned.
        std::size_t refused = 99;
        MemoryStreamT errors;
        const std::string out =
            captured([&](std::FILE* f) { refused = showLines(recs, "cands", f, errors.stream); });
        EXPECT_EQ(refused, 0u) << c.text;
        EXPECT_EQ(errors.text(), "") << c.text;
        EXPECT_EQ(out, std::string("Ann,ab,") + c.text + ",7\n");
        CandT back;
        ASSERT_TRUE(scanCandidate(out, back)) << c.text;
        // Comparing bytes tells -0 from 0, which == would treat as equal, and also covers the
        // final and the bytes behind each text.
        EXPECT_EQ(std::memcmp(&back, recs.data(), sizeof back), 0) << c.text;
    }
}

// Every name and options field a record can hold on one line comes back
// through the line, in quotes where it must.
TEST(CandidateLines, QuoteWhatALineCouldNotHoldOtherwise) {
    // A comma anywhere forces quotes, as does a quote at the start of a field; inside quotes each
    // quote is doubled. A quote further on stays plain, even right after a leading space. An @
    // matters only at the start of the line, so the name "@home" is quoted but the options "@c"
    // are not.
    const struct {
        const char* name;
        const char* opt;
        const char* line;
    } cases[] = {
        {"Ann Lee", "ab cd", "Ann Lee,ab cd,7,8\n"},
        {"Nov\xC3\xA1k, Jan", "ab", "\"Nov\xC3\xA1k, Jan\",ab,7,8\n"},
        {"\"Quoted\" Name", "ab", "\"\"\"Quoted\"\" Name\",ab,7,8\n"},
        {"@home", "ab", "\"@home\",ab,7,8\n"},
        {"Jo \"J\" Doe", "\"x", "Jo \"J\" Doe,\"\"\"x\",7,8\n"},
        {"Bo", "ab, cd", "Bo,\"ab, cd\",7,8\n"},
        {"a@b", "@c", "a@b,@c,7,8\n"},
        {" \"", "ab", " \",ab,7,8\n"},
        {",", ",", "\",\",\",\",7,8\n"},
    };
    for (const auto& c : cases) {
        const std::vector<CandT> recs = {makeCand(c.name, c.opt, 7, 8)};
        MemoryStreamT errors;
        const std::string out =
            captured([&](std::FILE* f) { EXPECT_EQ(showLines(recs, "cands", f, errors.stream), 0u); });
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(errors.text(), "") << c.line;
        CandT back;
        ScanT scan;
        ASSERT_TRUE(scanCandidateLine(out, back, scan)) << c.line;
        EXPECT_EQ(std::memcmp(&back, recs.data(), sizeof back), 0) << c.line;
    }
}

}  // namespace
