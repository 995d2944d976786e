/*
 * Checks how one line of text becomes a candidate record. scanCandidate reads the plain
 * comma-separated form, scanCandidateLine also takes fields wholly in quotes, and lineRejection
 * turns the ScanT of a refused line into a reason. The tables for both scanners go through
 * expectScanned, which compares the record after a refusal too, so what a failed scan leaves
 * behind is fixed as well. The last test splits an options field into its codes with codesOf and
 * nextCode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "candidateline.hpp"
#include "support.hpp"

namespace {

struct ScanCase {
    const char* line;
    bool accepted;
    const char* name;
    const char* opt;
    double bac;
    double avg;
};

void expectScanned(const ScanCase& c, bool accepted, const CandT& rec) {
    EXPECT_EQ(accepted, c.accepted) << c.line;
    EXPECT_STREQ(rec.name, c.name) << c.line;
    EXPECT_STREQ(rec.opt, c.opt) << c.line;
    EXPECT_EQ(rec.bac, c.bac) << c.line;
    EXPECT_EQ(rec.avg, c.avg) << c.line;
    // The final score is set on acceptance alone: 7 and 8 give (7 + 8 * 4) / 5 = 7.8, while a
    // refused line leaves 0 even where its bac score was read.
    EXPECT_EQ(rec.final, c.accepted ? (c.bac + c.avg * 4) / 5 : 0.0) << c.line;
}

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
        // No field is set here, so the scanner itself has to leave terminated strings and zero
        // scores for a line it refuses early, such as the empty one.
        CandT rec;
        // rec goes in by reference, so the order in which the arguments are evaluated does not
        // matter: the scan is done before expectScanned looks at the record.
        expectScanned(c, scanCandidate(c.line, rec), rec);
    }
}

TEST(ScanCandidateLine, ReadsAFieldWhollyInQuotesAndEveryOtherLineAsTheEntry) {
    const ScanCase cases[] = {
        {"\"Nov\xC3\xA1k, Jan\",ab,7,8\n", true, "Nov\xC3\xA1k, Jan", "ab", 7, 8},
        {"\"Bob\",ab,7,8\n", true, "Bob", "ab", 7, 8},
        {"\"\"\"Quoted\"\" Name\",ab,7,8\n", true, "\"Quoted\" Name", "ab", 7, 8},
        {"\"@home\",\"ab, cd\",5,6", true, "@home", "ab, cd", 5, 6},
        {"Ann,\"\"\"x\",5,6\n", true, "Ann", "\"x", 5, 6},
        {"\"a,b\",c,d\",5,6\n", false, "a,b", "c", 0, 0},  // the options end at their comma
        // No quoted field: as the entry reads the line.
        {"\"Quoted\" Name,ab,7,8\n", true, "\"Quoted\" Name", "ab", 7, 8},
        {"\"Bob,ab,7,8\n", true, "\"Bob", "ab", 7, 8},
        {"\"a\"b,ab,7,8\n", true, "\"a\"b", "ab", 7, 8},
        {"\"a\"\",b\",ab,7,8\n", true, "a\",b", "ab", 7, 8},  // a doubled quote is no end
        {"Ann,\"ab\" cd,5,6\n", true, "Ann", "\"ab\" cd", 5, 6},
        // Rejected as the entry rejects the same fields.
        {"\"\",ab,7,8\n", false, "", "", 0, 0},
        {"Ann,\"\",7,8\n", false, "Ann", "", 0, 0},
        {"\"Bob\"\n", false, "Bob", "", 0, 0},
        {"\"Bob\",\"ab\"\n", false, "Bob", "ab", 0, 0},
        {"\"Bob\",ab,7 ,8\n", false, "Bob", "ab", 7, 0},
    };
    for (const ScanCase& c : cases) {
        CandT rec;
        // The table needs no more of scan than that the call takes it; the test of the reasons
        // below reads it.
        ScanT scan;
        expectScanned(c, scanCandidateLine(c.line, rec, scan), rec);
    }
}

TEST(ScanCandidateLine, SaysWhyAQuotedLineGivesNoCandidate) {
    // One byte more than the 60 a name may have.
    const std::string n61(61, 'n');
    const struct {
        std::string line;
        const char* why;
    } cases[] = {
        {"\"\",ab,7,8\n", "no name"},
        {"\"" + n61 + "\",ab,7,8\n", "name longer than 60 bytes"},
        {"\"Bob\"\n", "options, bac and average score missing"},
        {"\"Bob\",\"\",7,8\n", "no options"},
        {"\"Bob\",\"ab cd ef gh ij kl mn,o\",7,8\n", "options longer than 20 bytes"},
        {"\"Bob\",\"ab\"\n", "bac and average score missing"},
        {"\"Bob\",ab,x,8\n", "bac score is no number"},
        {"\"Bob\",ab,7 ,8\n", "blank between the bac score and its comma"},
        {"\"Bob\",ab,7,\n", "average score missing"},
    };
    for (const auto& c : cases) {
        CandT rec;
        ScanT scan;
        // The reason is asked for only after a refusal, with the same line and the ScanT that this
        // scan has filled.
        ASSERT_FALSE(scanCandidateLine(c.line, rec, scan)) << c.line;
        EXPECT_STREQ(lineRejection(c.line, scan), c.why) << c.line;
    }
}

TEST(ScanCandidate, NotANumberAndInfinityScanAsTheLibraryReadsThem) {
    CandT rec;
    ASSERT_TRUE(scanCandidate("Ann,ab,nan,inf\n", rec));
    // NaN compares unequal even to itself, so an EXPECT_EQ against it could not pass.
    EXPECT_TRUE(std::isnan(rec.bac));
    EXPECT_TRUE(std::isinf(rec.avg));
}

TEST(ScanCandidate, FieldsAtTheirLimitsAreStoredWholeAndLongerOnesRejectedCut) {
    const std::string n60(60, 'n');
    const std::string o20 = "ab cd ef gh ij kl mn";
    CandT rec;
    ASSERT_TRUE(scanCandidate(n60 + "," + o20 + ",5,6\n", rec));
    EXPECT_EQ(std::string(rec.name), n60);
    EXPECT_EQ(std::string(rec.opt), o20);

    EXPECT_FALSE(scanCandidate(n60 + "x," + o20 + ",5,6\n", rec));
    EXPECT_EQ(std::string(rec.name), n60);  // shown cut in the report
    // An overlong name does not end the scan: the fields after it are still read, so the report
    // can show them.
    EXPECT_EQ(rec.bac, 5);
    EXPECT_FALSE(scanCandidate("Ann," + o20 + "x,5,6\n", rec));
    EXPECT_EQ(std::string(rec.opt), o20);

    // Nothing after the terminators: the record is zero-filled first.
    ASSERT_TRUE(scanCandidate("A,b,1,2\n", rec));
    // This checks raw bytes up to bac. "A" and its terminator take bytes 0 and 1, and "b" is the
    // first byte of opt, so every other byte must be 0. rec still held 60 letters and 20 bytes of
    // options from the scans above, which would show here if the record were not cleared first.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&rec);
    for (std::size_t i = 2; i < offsetof(CandT, bac); ++i) {
        if (i != offsetof(CandT, opt)) {
            EXPECT_EQ(bytes[i], 0) << i;
        }
    }
}

TEST(OptionCodes, AreTheRunsBetweenBlanksWithinTheFieldsLength) {
    struct CodesCase {
        std::string opt;
        // The length is given apart from the text, so a case can end the field before its string
        // ends: "abcdef" with 3 gives abc.
        std::size_t len;
        std::vector<std::string> codes;
    };
    const CodesCase cases[] = {
        {"ab at eb et", 11, {"ab", "at", "eb", "et"}},
        {"  ab   at  ", 11, {"ab", "at"}},
        {"ab\tat cd", 8, {"ab\tat", "cd"}},  // only a blank separates codes
        {"", 0, {}},
        {"    ", 4, {}},
        {"abcdef", 3, {"abc"}},  // an unterminated field ends at its length
    };
    for (const CodesCase& c : cases) {
        CodesT codes = codesOf(c.opt.data(), c.len);
        std::vector<std::string> got;
        std::string_view code;
        while (nextCode(codes, code)) {
            // code is only a view, so each run is copied into a string of its own before the lists
            // are compared.
            got.emplace_back(code);
        }
        EXPECT_EQ(got, c.codes) << '"' << c.opt << '"';
    }
}

}  // namespace
