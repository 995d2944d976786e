/*
 * Checks how the text of a places file becomes a table of places, and what is echoed, noted or
 * reported on the way. Most tests feed text through an in-memory stream: it is read into a table,
 * then the notes and the status text are gathered in one string and the echo in another, and both
 * are compared whole. Others look into the table itself for signed seats, zero filling and the
 * number of entries held against the number counted. The rest cover opening a missing file and
 * looking up a name by code.
 */
#include "places.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common.hpp"
#include "filelayer.hpp"

namespace {

struct Read {
    StatusT status;
    std::string echo;
    std::string err;
    PlacesT places;
};

// Runs one text through the read, the notes and the report. Notes and status text share one
// stream, notes first, so a test sees them in a fixed order and an empty err means that neither
// said anything.
Read readFrom(const std::string& text, bool echo = true) {
    Read r;
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (text.empty()) {
        f = fmemopen(nullptr, 1, "r");  // fmemopen wants a size; this one reads nothing
    }
    MemoryStreamT err;
    r.status = readPlacesFrom(f, "Places.txt", r.places);
    tellPlaceNotes(r.places, err.stream);
    report(err.stream, r.status);
    r.err = err.text();
    std::fclose(f);
    // The echo has a line for each counted place, so a test with a count of 100 million has to
    // leave it out.
    if (!echo) {
        return r;
    }
    MemoryStreamT out;
    echoPlaces(r.places, out.file);
    r.echo = out.text();
    return r;
}

struct EchoCase {
    const char* what;
    std::string file;
    std::string echo;
    std::string err;
};

// GoogleTest finds this by its name and argument types and uses it to show a failing parameter. It
// prints the short description instead of the raw bytes of the struct.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.what; }

class PlacesEcho : public testing::TestWithParam<EchoCase> {};

TEST_P(PlacesEcho, EchoesWhatTheFileSays) {
    const EchoCase& c = GetParam();
    const Read r = readFrom(c.file);
    EXPECT_EQ(r.status.kind, StatusKindT::OK);
    EXPECT_EQ(r.echo, c.echo);
    EXPECT_EQ(r.err, c.err);
}

const std::string name50(50, 'n');
// Line lengths count the line break: 1023 in all is read whole.
const std::string fits1023 = "ab,Name,7" + std::string(1013, ' ') + "\n";
// The nine characters of "ab,Name,7", 1014 blanks and the line break make 1024, one more than is
// read whole.
const std::string long1024 = "ab,Name,7" + std::string(1014, ' ') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, PlacesEcho,
    testing::Values(
        EchoCase{"plain", "3\nab,Informatics,10\ncd,Physics,2\nef,Art,0\n",
                 "ab Informatics 10\ncd Physics 2\nef Art 0\n", ""},
        EchoCase{"count line with blanks and text", "  2 places\nab,A,1\ncd,B,2\nzz,never read,9\n",
                 "ab A 1\ncd B 2\n", ""},
        EchoCase{"zero count", "0\nab,A,1\n", "", ""},
        EchoCase{"run of commas is one separator", "1\nab,,,Name,,4\n", "ab Name 4\n", ""},
        EchoCase{"leading comma moves fields forward", "1\n,ab,10\n", "ab 10\n 0\n", ""},
        EchoCase{"two fields keep the newline in the name", "1\nab,Informatics\n", "ab Informatics\n 0\n",
                 ""},
        EchoCase{"empty line is a place with a newline code", "2\n\nab,A,1\n", "\n  0\nab A 1\n", ""},
        EchoCase{"blanks belong to the fields", "1\n a,  Name ,3\n", " a   Name  3\n", ""},
        EchoCase{"seats scanned with leading blanks, rest ignored", "1\nab,A, 12 seats,junk\n", "ab A 12\n",
                 ""},
        EchoCase{"CRLF line ends", "2\r\nab,A,5\r\ncd,B\r\n", "ab A 5\ncd B\n 0\n", ""},
        EchoCase{"lone CR is kept", "1\nab,A\rB,5\n", "ab A\rB 5\n", ""},
        EchoCase{"minus one seats echo unsigned", "1\nab,A,-1\n", "ab A 4294967295\n", ""},
        EchoCase{"seats above the signed range", "1\nab,A,3000000000\n", "ab A 3000000000\n", ""},
        EchoCase{"junk seats", "2\nab,A,many\ncd,B,2\n", "ab A 0\ncd B 2\n",
                 "Wrong number f available places 0\n"},
        EchoCase{"seats field of blanks only", "1\nab,A,  \n", "ab A 0\n",
                 "Wrong number f available places 0\n"},
        EchoCase{"file ends before the count", "3\nab,A,1\n", "ab A 1\n  0\n  0\n", ""},
        EchoCase{"last line without newline", "1\nab,A,7", "ab A 7\n", ""},
        EchoCase{"line of 1023 characters is read whole", "1\n" + fits1023, "ab Name 7\n", ""},
        EchoCase{"longer line leaves its entry empty and is one line", "2\n" + long1024 + "cd,Phys,3\n",
                 "  0\ncd Phys 3\n", "Place 1 ignored: line longer than 1023 characters\n"},
        EchoCase{"long count line is used as its first 1023 characters",
                 "1" + std::string(3000, ' ') + "9\ncd,Phys,3\n", "cd Phys 3\n", ""},
        EchoCase{"name of 50 characters fits", "1\nab," + name50 + ",1\n", "ab " + name50 + " 1\n", ""},
        EchoCase{"code longer than 2 leaves the entry empty", "2\nabc,A,1\ncd,B,2\n", "  0\ncd B 2\n",
                 "Place 1 ignored: code longer than 2 or name longer than 50 characters\n"},
        EchoCase{"name longer than 50 leaves the entry empty", "1\nab," + name50 + "x,1\n", "  0\n",
                 "Place 1 ignored: code longer than 2 or name longer than 50 characters\n"}),
    [](const testing::TestParamInfo<EchoCase>& caseInfo) {
        // GoogleTest takes only letters, digits and underscores in a test name, so every other
        // character becomes an underscore: "zero count" gives zero_count. Descriptions must stay
        // distinct after this, since duplicate names are refused.
        std::string n;
        for (const char* p = caseInfo.param.what; *p != '\0'; ++p) {
            // A plain char may be negative, and isalnum is defined only for unsigned char values
            // and EOF, hence the cast.
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return n;
    });

// The echo shows seats unsigned, but the table holds them in 32 signed bits. -1 stays -1, and
// 3000000000 wraps to 3000000000 - 4294967296 = -1294967296, which is why only the sign is checked
// for the second place.
TEST(Places, NegativeSeatsAreStoredSigned) {
    const Read r = readFrom("2\nab,A,-1\ncd,B,3000000000\n");
    ASSERT_EQ(r.status.kind, StatusKindT::OK);
    EXPECT_EQ(placeAt(r.places, 0).seats, -1);
    EXPECT_LT(placeAt(r.places, 1).seats, 0);
}

// Two places are counted and one line follows, so the second entry must be zero in every byte. In
// the first entry the name is checked from index 5, its terminator, to the end of the field.
TEST(Places, TableIsZeroFilledBehindTheStrings) {
    const Read r = readFrom("2\na,Short,1\n");
    ASSERT_EQ(r.status.kind, StatusKindT::OK);
    ASSERT_EQ(r.places.nPlaces, 2);
    const PlaceT zero{};
    EXPECT_EQ(std::memcmp(&placeAt(r.places, 1), &zero, sizeof zero), 0);
    for (std::size_t i = std::strlen("Short"); i < sizeof placeAt(r.places, 0).name; ++i) {
        EXPECT_EQ(placeAt(r.places, 0).name[i], '\0');
    }
}

struct FailCase {
    const char* file;
    StatusKindT status;
    const char* err;
};

// The count comes from the first line alone, so an empty first line fails even with a 3 below it,
// and so do bytes in front of the digit. Numbers from 2147483648 on, one past the largest int32_t,
// are too big rather than bad, and -1 ends the same way. No failed read may leave a place to echo.
TEST(Places, BadCountLines) {
    const FailCase cases[] = {
        {"", StatusKindT::BAD_COUNT, "Invalid number of entries in options file\n"},
        {"many\nab,A,1\n", StatusKindT::BAD_COUNT, "Invalid number of entries in options file\n"},
        {"\n3\n", StatusKindT::BAD_COUNT, "Invalid number of entries in options file\n"},
        {"\xEF\xBB\xBF"
         "1\nab,A,5\n",
         StatusKindT::BAD_COUNT, "Invalid number of entries in options file\n"},
        {"-1\n", StatusKindT::TOO_BIG, "readOptions(): no more memory\n"},
        {"2147483648\n", StatusKindT::TOO_BIG, "readOptions(): no more memory\n"},
        {"4294967295\n", StatusKindT::TOO_BIG, "readOptions(): no more memory\n"},
    };
    for (const FailCase& c : cases) {
        const Read r = readFrom(c.file);
        EXPECT_EQ(r.status.kind, c.status) << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
        EXPECT_EQ(r.echo, "") << c.file;
    }
}

TEST(Places, HugeCountThatTheFileDoesNotBackIsCheap) {
    // 100 million entries take 6 GB of address space but only the pages the
    // file fills; reading must neither fail nor touch them all.
    const Read r = readFrom("100000000\nab,A,1\n", false);
    ASSERT_EQ(r.status.kind, StatusKindT::OK);
    EXPECT_EQ(r.places.nPlaces, 100000000);
    EXPECT_STREQ(placeAt(r.places, 0).code, "ab");
    // The last counted entry can be read and is empty although the file has one place line. This
    // touches memory at the far end of the table only.
    EXPECT_STREQ(placeAt(r.places, 99999999).code, "");
}

TEST(Places, TheViewsTakeOnlyThePlaceLinesTheFileHolds) {
    // Lines enough that the table grows as they are read.
    std::string text = "300\n";
    for (int i = 0; i < 200; ++i) {
        // The remainder keeps the code at two characters, the longest that is accepted: i = 137
        // gives "p7,Place 137,137". Codes repeat, so the loop below tells the places apart by name
        // and seats.
        text += "p" + std::to_string(i % 10) + ",Place " + std::to_string(i) + "," + std::to_string(i) + "\n";
    }
    // Both ways of reading must give the same table: 200 entries held, while counted keeps the 300
    // of the first line. The difference of 100 is what the message names.
    for (const PlacesReadT how : {PlacesReadT::HELD, PlacesReadT::LINES}) {
        std::FILE* f = fmemopen(text.data(), text.size(), "r");
        PlacesT places;
        ASSERT_TRUE(readPlacesFrom(f, "Places.txt", places, how).ok());
        // The stream is closed before the table is looked at, so the entries must not depend on
        // it.
        std::fclose(f);
        EXPECT_EQ(places.counted, 300);
        ASSERT_EQ(places.nPlaces, 200);
        for (int32_t i = 0; i < places.nPlaces; ++i) {
            EXPECT_EQ(std::string(placeAt(places, i).name), "Place " + std::to_string(i));
            EXPECT_EQ(placeAt(places, i).seats, i);
        }
        MemoryStreamT err;
        tellPlacesNotHeld(places, "Places.txt", err.stream);
        EXPECT_EQ(err.text(), "Places.txt: 100 more places were counted but are not in the file\n");
    }
    // A count the file does not back costs nothing.
    struct Case {
        std::string file;
        int32_t held;
        int32_t counted;
        const char* said;
    };
    const Case cases[] = {
        {"200000000\nab,A,1\n", 1, 200000000,
         "P: 199999999 more places were counted but are not in the file\n"},
        {"2\nab,A,1\n", 1, 2, "P: 1 more place was counted but is not in the file\n"},
        {"1\nab,A,1\ncd,B,2\n", 1, 1, ""},
        {"0\n", 0, 0, ""},
    };
    // The message gives counted minus held, as in 200000000 - 1 = 199999999, with its own wording
    // for a single place. Nothing is said when the two agree, and a place line beyond the count is
    // not held: a count of 1 with two lines keeps 1.
    for (const Case& c : cases) {
        std::FILE* f = fmemopen(const_cast<char*>(c.file.data()), c.file.size(), "r");
        PlacesT places;
        ASSERT_TRUE(readPlacesFrom(f, "P", places, PlacesReadT::HELD).ok()) << c.file;
        std::fclose(f);
        EXPECT_EQ(places.nPlaces, c.held) << c.file;
        EXPECT_EQ(places.counted, c.counted) << c.file;
        MemoryStreamT err;
        tellPlacesNotHeld(places, "P", err.stream);
        EXPECT_EQ(err.text(), c.said) << c.file;
    }
    // The run's table has every place counted, as the run echoes them.
    const Read counted = readFrom("3\nab,A,1\n");
    EXPECT_EQ(counted.places.nPlaces, 3);
    EXPECT_EQ(counted.places.counted, 3);
}

// The reason follows the file name on a line of its own, because the first part of the message
// already ends in a line break.
TEST(Places, MissingFileIsReportedWithTheSystemReason) {
    PlacesT places;
    const StatusT status = readPlaces(systemFiles(), "/nonexistent-dir/Places.txt", places);
    EXPECT_EQ(status.kind, StatusKindT::FAILED);
    EXPECT_EQ(statusText(status),
              "Cannot open file \"/nonexistent-dir/Places.txt\"\n: No such file or directory\n");
}

// A lookup gives the name of the first entry whose code matches in full and in case: "ab" finds
// First and never Second, "Ab" and "abc" find nothing. No match, an empty code and a table without
// entries all give a null pointer, so callers have to check.
TEST(Places, FindCodeIsExactAndTakesTheFirst) {
    const Read r = readFrom("4\nab,First,1\nAB,Upper,1\nab,Second,1\nc,Short,1\n");
    const PlacesT& t = r.places;
    EXPECT_STREQ(findCode("ab", t), "First");
    EXPECT_STREQ(findCode("AB", t), "Upper");
    EXPECT_STREQ(findCode("c", t), "Short");
    EXPECT_EQ(findCode("Ab", t), nullptr);
    EXPECT_EQ(findCode("abc", t), nullptr);
    EXPECT_EQ(findCode("", t), nullptr);
    EXPECT_EQ(findCode("ab", PlacesT{}), nullptr);
}

}  // namespace
