/*
 * Checks the way of a candidate from a text line to a record, from a stream back to a record, and
 * from records to printed lines. The scan tests compare the record field by field, also for
 * rejected lines, because what was read before the rejection stays in it. The listing tests go
 * through one helper that writes records to a temporary file and captures what is printed.
 * Expected lines are spelled out with their padding, so a change of a column width or a number
 * format shows up here.
 */
#include "candidates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support.hpp"

namespace {

// For a rejected line the four fields are what the scan had stored when it stopped; those it did
// not reach are empty or 0.
struct ScanCase {
    const char* line;
    bool accepted;
    const char* name;
    const char* opt;
    double bac;
    double avg;
};

// Name and options run up to a comma and keep their blanks, and a name can even take in the line
// break. One character of whatever kind separates the scores: in "5.22 ,9.54" the blank is used up
// as that separator, and the comma left over is no number, so the line is rejected. Decimal commas
// are not understood: "5,22,9,54" gives 5 and 22, and the rest is ignored.
TEST(ScanCandidate, FollowsTheScanFormat) {
    const ScanCase cases[] = {
        {"Tomas Vrielek,ab at eb et,5.22,9.54\n", true, "Tomas Vrielek", "ab at eb et", 5.22, 9.54},
        {"  Ann Lee ,ab ,7,8\n", true, "  Ann Lee ", "ab ", 7, 8},
        {"Ann,ab, 5.5, 6.5 \n", true, "Ann", "ab", 5.5, 6.5},
        {"Ann,ab,5.22 ,9.54\n", false, "Ann", "ab", 5.22, 0},
        {"Ann,ab,5.5;6.5\n", true, "Ann", "ab", 5.5, 6.5},
        {"Ann,ab,5.5 6.5\n", true, "Ann", "ab", 5.5, 6.5},
        {"Ann,ab,5,22,9,54\n", true, "Ann", "ab", 5, 22},
        {"Ann,ab,5,6,fifth field\n", true, "Ann", "ab", 5, 6},
        {"Ann,ab,5,6", true, "Ann", "ab", 5, 6},
        {"\n", false, "\n", "", 0, 0},
        {"Ann\n", false, "Ann\n", "", 0, 0},
        {",ab,5,6\n", false, "", "", 0, 0},
        {"Ann,,5,6\n", false, "Ann", "", 0, 0},
        {"Ann,ab,x,6\n", false, "Ann", "ab", 0, 0},
        {" @\n", false, " @\n", "", 0, 0},
        {"Ann,ab,0x1p3,0x10\n", true, "Ann", "ab", 8, 16},
        {"", false, "", "", 0, 0},
    };
    for (const ScanCase& c : cases) {
        CandT rec;
        EXPECT_EQ(scanCandidate(c.line, rec), c.accepted) << c.line;
        EXPECT_STREQ(rec.name, c.name) << c.line;
        EXPECT_STREQ(rec.opt, c.opt) << c.line;
        EXPECT_EQ(rec.bac, c.bac) << c.line;
        EXPECT_EQ(rec.avg, c.avg) << c.line;
        // The final score is computed only for accepted lines, and is compared exactly. Scores 5
        // and 6 give (5 + 24) / 5 = 5.8; a rejected line leaves 0.
        EXPECT_EQ(rec.final, c.accepted ? (c.bac + c.avg * 4) / 5 : 0.0) << c.line;
    }
}

// A NaN is unequal even to itself, so these values need isnan and isinf and cannot be rows of the
// table above.
TEST(ScanCandidate, NotANumberAndInfinityScanAsTheLibraryReadsThem) {
    CandT rec;
    ASSERT_TRUE(scanCandidate("Ann,ab,nan,inf\n", rec));
    EXPECT_TRUE(std::isnan(rec.bac));
    EXPECT_TRUE(std::isinf(rec.avg));
}

// The limits are 60 bytes for the name and 20 for the options. One record is reused for all the
// scans, so leftovers of an earlier line would be noticed.
TEST(ScanCandidate, FieldsAtTheirLimitsAreStoredWholeAndLongerOnesRejectedCut) {
    const std::string n60(60, 'n');
    const std::string o20 = "ab cd ef gh ij kl mn";
    CandT rec;
    ASSERT_TRUE(scanCandidate(n60 + "," + o20 + ",5,6\n", rec));
    EXPECT_EQ(std::string(rec.name), n60);
    EXPECT_EQ(std::string(rec.opt), o20);

    EXPECT_FALSE(scanCandidate(n60 + "x," + o20 + ",5,6\n", rec));
    EXPECT_EQ(std::string(rec.name), n60);  // shown cut in the report
    // Each scan clears the record first, so this 5 comes from the rejected line itself: the scores
    // are still read after a name that is too long.
    EXPECT_EQ(rec.bac, 5);
    EXPECT_FALSE(scanCandidate("Ann," + o20 + "x,5,6\n", rec));
    EXPECT_EQ(std::string(rec.opt), o20);

    // Nothing after the terminators: the record is zero-filled first.
    ASSERT_TRUE(scanCandidate("A,b,1,2\n", rec));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&rec);
    // Byte 0 is the A and byte 1 its terminator. From there up to bac only the first byte of opt,
    // the b, may be other than zero, padding included. Without the clearing, the long name and
    // options of the earlier scans would still be here.
    for (std::size_t i = 2; i < offsetof(CandT, bac); ++i) {
        if (i != offsetof(CandT, opt)) {
            EXPECT_EQ(bytes[i], 0) << i;
        }
    }
}

// Bytes that are too few for a record count as the end, not as an error. The whole record before
// them must still come back intact, which memcmp checks down to its padding.
TEST(Records, ATrailingFragmentIsNoRecord) {
    const CandT a = makeCand("A", "ab", 5, 6);
    for (const std::size_t extra : {0u, 1u, 111u}) {
        std::string bytes = recordBytes({a}) + std::string(extra, 'x');
        std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
        CandT rec;
        EXPECT_EQ(readRecord(f, rec), RECORD_READ);
        EXPECT_EQ(std::memcmp(&rec, &a, sizeof a), 0);
        EXPECT_EQ(readRecord(f, rec), RECORD_END) << extra;
        std::fclose(f);
    }
}

// Prints the records through showContents and returns the text. The default places text is a count
// of 0, a table without places.
std::string listing(const std::vector<CandT>& recs, KindT kind, const char* places = "0\n") {
    std::string p = places;
    std::FILE* pf = fmemopen(p.data(), p.size(), "r");
    PlacesT table;
    EXPECT_EQ(readPlacesFrom(pf, "Places.txt", table), STATUS_OK);
    std::fclose(pf);
    // The stream stands at its end once the records are written and is not rewound here:
    // showContents has to find the start itself.
    std::FILE* f = std::tmpfile();
    for (const CandT& c : recs) {
        writeRecord(f, c);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(showContents(f, "cands", table, kind), STATUS_OK);
    std::fflush(stdout);
    std::fclose(f);
    return testing::internal::GetCapturedStdout();
}

// The name is padded to 60 characters and the options to 20: 13 letters and 47 blanks, then 11 and
// 9. The last two scores take five places, so 10.00 fills the column that 9.50 leaves a blank in.
// The final score 8.676 is shown as 8.68.
TEST(Listing, NormalLineColumns) {
    const std::string n60(60, 'n');
    EXPECT_EQ(listing({makeCand("Tomas Vrielek", "ab at eb et", 5.22, 9.54)}, NORMAL),
              "1.Tomas Vrielek" + std::string(47, ' ') + " ab at eb et" + std::string(9, ' ') +
                  " bac=5.220000 avg= 9.54 fin= 8.68\n");
    EXPECT_EQ(listing({makeCand(n60.c_str(), "ab cd ef gh ij kl mn", 10, 10)}, NORMAL),
              "1." + n60 + " ab cd ef gh ij kl mn bac=10.000000 avg=10.00 fin=10.00\n");
    EXPECT_EQ(
        listing({makeCand("A", "", 0, 9.5)}, NORMAL),
        "1.A" + std::string(59, ' ') + " " + std::string(20, ' ') + " bac=0.000000 avg= 9.50 fin= 7.60\n");
}

// A hundred records take the number from one digit to three; the rest of the line moves right with
// it.
TEST(Listing, LineNumbersAreNotPadded) {
    std::vector<CandT> recs(100, makeCand("X", "ab", 1, 1));
    const std::string out = listing(recs, NORMAL);
    const std::string rest =
        "X" + std::string(59, ' ') + " ab" + std::string(18, ' ') + " bac=1.000000 avg= 1.00 fin= 1.00\n";
    std::string expected;
    for (int n = 1; n <= 100; ++n) {
        expected += std::to_string(n) + "." + rest;
    }
    EXPECT_EQ(out, expected);
}

// In this kind of listing the place's name, padded to 50, stands where the options were. A code
// missing from the table, here zz, leaves 50 blanks, and the line is still printed.
TEST(Listing, SuccessfulLinesShowThePlaceName) {
    CandT won = makeCand("Ann", "cd", 9, 8);
    CandT unknown = makeCand("Bob", "zz", 7, 6);
    const std::string out = listing({won, unknown}, SUCCESSFUL, "2\nab,Informatics,1\ncd,Physics,1\n");
    EXPECT_EQ(out, "1.Ann" + std::string(57, ' ') + " Physics" + std::string(43, ' ') +
                       " 9.000000 avg= 8.00 fin= 8.20\n" + "2.Bob" + std::string(57, ' ') + " " +
                       std::string(50, ' ') + " 7.000000 avg= 6.00 fin= 6.20\n");
}

TEST(Listing, EmptyAndFragmentFilesPrintNothing) {
    EXPECT_EQ(listing({}, NORMAL), "");
    std::string fragment(111, 'x');
    std::FILE* f = fmemopen(fragment.data(), fragment.size(), "rb");
    PlacesT none;
    testing::internal::CaptureStdout();
    EXPECT_EQ(showContents(f, "cands", none, NORMAL), STATUS_OK);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::fclose(f);
}

// The memset overwrites the terminators too, so printing has to stop at the field's width and not
// at a zero byte. The options are then one long run of z, which is not the code zz, so no place is
// shown although the table has one.
TEST(Listing, UnterminatedFieldsOfAHandMadeRecordStayInTheirColumns) {
    CandT c;
    std::memset(&c, 'z', sizeof c);
    c.bac = 1;
    c.avg = 2;
    c.final = 3;
    const std::string out = listing({c}, SUCCESSFUL, "1\nzz,Place,1\n");
    EXPECT_EQ(out,
              "1." + std::string(60, 'z') + " " + std::string(50, ' ') + " 1.000000 avg= 2.00 fin= 3.00\n");
}

}  // namespace
