/*
 * Compares the warnings about candidate records and places tables with expected lists, in wording,
 * number and order. Records pass through checked, which captures the lines checkRecords writes and
 * splits them; places are parsed first, and their findings are then joined to text by lines. The
 * rules for records are set up before the check: the known codes from a parsed table, the table's
 * name for the messages, and a scale where the usual one is not wanted. Two further tests guard
 * the search for copies and repeated names, one against a plain map and one by comparing hashes
 * with the name comparison they must agree with.
 */
#include "check.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "seen.hpp"
#include "support.hpp"

namespace {

// The first line is the count, and each place line has a code, a name and seats. The record tests
// need only the codes ab, cd and ef from it.
const std::string PLACES = "3\nab,Informatics,2\ncd,Physics,5\nef,Arts,1\n";

// Keeps the order of the findings, so comparing the result checks their order as well as their
// words.
std::vector<std::string> lines(const std::vector<FindingT>& findings) {
    std::vector<std::string> out;
    for (const FindingT& f : findings) {
        out.push_back(f.where + ": " + f.what);
    }
    return out;
}

// The lines checkRecords writes, which it counts.
std::vector<std::string> checked(const std::vector<CandT>& recs, const LineRulesT& rules) {
    std::size_t count = 0;
    const std::string text =
        captured([&](std::FILE* out) { count = checkRecords(recs, "cands", rules, out); });
    std::vector<std::string> out;
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        // Without this branch, end + 1 would wrap from npos to 0 and the loop would start over
        // forever. The unfinished tail is kept as a line, so the comparison in the test shows it
        // too.
        if (end == std::string::npos) {
            ADD_FAILURE() << "no line break at the end of " << text.substr(at);
            end = text.size();
        }
        out.push_back(text.substr(at, end - at));
    }
    // The count is of lines written, not of records at fault: two records can give three warnings,
    // as in the row for a copy of a faulty record.
    EXPECT_EQ(count, out.size());
    return out;
}

// Sets the three scores as given and does not compute the final one from the others, which is how
// the rows get records whose scores disagree.
CandT withScores(CandT rec, double bac, double avg, double final) {
    rec.bac = bac;
    rec.avg = avg;
    rec.final = final;
    return rec;
}

struct RecordsCase {
    const char* mistake;
    std::vector<CandT> recs;
    std::vector<std::string> findings;
};

// Each row is checked on its own, so record numbers start at 1 in each. No scale is set here, and
// the messages show the one in force, 0 to 10.
TEST(CheckRecords, EachMistakeIsFoundOnceAndCleanRecordsAreSilent) {
    const PlacesT places = placesFrom(PLACES);
    LineRulesT rules;
    checkCodesIn(rules, places);
    rules.placesName = "Places.txt";
    // These two are sound, and stand first in several rows to show that they draw no warning
    // themselves. The codes in bob's options are in capitals, yet match cd in the table.
    const CandT ann = makeCand("Ann Lee", "ab cd", 9, 8);
    const CandT bob = makeCand("Bob Ray", "CD", 7, 6.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Some rows show which warning gives way to another. A copy is reported only as a copy, so its
    // bad score and option are not repeated. If no option is known there is one general warning;
    // if some are, the unknown code is named. Where bac or avg is no number, the final score is
    // not judged. The bounds belong to the scale: 10 and 0 pass. The 8.676 is what the formula
    // gives on paper for 5.22 and 9.54, but it is still reported, as the comparison allows no
    // rounding difference.
    const RecordsCase cases[] = {
        {"none", {ann, bob, makeCand("Cy", "ef", 10, 0)}, {}},
        {"a name met before",
         {ann, bob, makeCand("ann lee", "ef", 6, 6)},
         {"cands:3: warning: the same name as record 1"}},
        {"a copy", {ann, bob, ann}, {"cands:3: warning: the same as record 1"}},
        {"a copy of a faulty record",
         {makeCand("Cy", "zz", 95, 8), makeCand("Cy", "zz", 95, 8)},
         {"cands:1: warning: no option names a known place in Places.txt",
          "cands:1: warning: the bac score 95 is outside 0 to 10", "cands:2: warning: the same as record 1"}},
        {"scores outside the scale",
         {makeCand("Cy", "ab", -1, 10.5)},
         {"cands:1: warning: the bac score -1 is outside 0 to 10",
          "cands:1: warning: the average score 10.5 is outside 0 to 10"}},
        {"no known option",
         {makeCand("Cy", "xx yy", 8, 8), makeCand("Di", " ", 8, 8)},
         {"cands:1: warning: no option names a known place in Places.txt",
          "cands:2: warning: blanks at an end of the options",
          "cands:2: warning: no option names a known place in Places.txt"}},
        {"a code that names no place",
         {makeCand("Cy", "ab  zz EF", 8, 8)},
         {"cands:1: warning: the option zz names no place in Places.txt"}},
        {"blanks at the ends",
         {makeCand(" Cy", "ab", 8, 8), makeCand("Di\t", "ab ", 8, 8)},
         {"cands:1: warning: blanks at an end of the name", "cands:2: warning: blanks at an end of the name",
          "cands:2: warning: blanks at an end of the options"}},
        {"a byte order mark",
         {makeCand("\xEF\xBB\xBF"
                   "Cy",
                   "ab", 8, 8),
          makeCand("Di",
                   "\xEF\xBB\xBF"
                   "ab",
                   8, 8)},
         {"cands:1: warning: a byte order mark in the name",
          "cands:2: warning: a byte order mark in the options",
          "cands:2: warning: no option names a known place in Places.txt"}},
        {"control characters",
         {makeCand("Cy\x1B[1m", "ab", 8, 8), makeCand("Di\xC2\x85", "ab", 8, 8)},
         {"cands:1: warning: a control character in the name",
          "cands:2: warning: a control character in the name"}},
        {"no UTF-8",
         {makeCand("Ren\xE9", "ab", 8, 8), makeCand("Zo\xC3\xAB \xED\xA0\x80", "ab", 8, 8)},
         {"cands:1: warning: bytes that are no UTF-8 in the name",
          "cands:2: warning: bytes that are no UTF-8 in the name"}},
        {"letters lost in an export",
         {makeCand("Ioana ??giewnik", "ab", 8, 8), makeCand("Who? Me", "ab", 8, 8)},
         {"cands:1: warning: ? where a letter would stand in the name: letters may have been lost in an "
          "export"}},
        {"accented letters are sound",
         {makeCand("\xC5\xA0\xC5\xA5"
                   "astn\xC3\xA1",
                   "ab", 8, 8)},
         {}},
        {"a final score by hand",
         {withScores(ann, 5, 6, 9), withScores(bob, 5.22, 9.54, 8.676)},
         {"cands:1: warning: the final score 9 is not (bac + 4 * avg) / 5: made or changed by hand",
          "cands:2: warning: the final score 8.676 is not (bac + 4 * avg) / 5: made or changed by hand"}},
        {"scores that are no number",
         {withScores(ann, nan, 6, nan), withScores(bob, 5, -inf, -inf)},
         {"cands:1: warning: the bac score is no number", "cands:2: warning: the average score is infinite"}},
        {"a final score that is no number",
         {withScores(ann, 5, 6, nan), withScores(bob, 5, 6, inf)},
         {"cands:1: warning: the final score is no number", "cands:2: warning: the final score is infinite"}},
    };
    for (const RecordsCase& c : cases) {
        EXPECT_EQ(checked(c.recs, rules), c.findings) << c.mistake;
    }
}

// Many records from few names, options and scores, so that copies, names
// that differ only in case or in blanks at their ends, and scores that
// differ only in their bits (-0 and 0, two NaNs) are common: the copies and
// repeated names found are those a plain map of whole keys finds.
TEST(CheckRecords, CopiesAndRepeatedNamesAmongManyAreThoseAMapFinds) {
    // The seed is fixed and the standard defines this generator's sequence, so each run checks the
    // same records and a failure can be repeated.
    std::mt19937 gen(7);
    const char* const names[] = {"Ann", "ann", " Ann", "Ann\t", "ANN ",      "Bob",
                                 "bob", "Bo",  "",     " ",     "\xc3\x89va"};
    const char* const opts[] = {"ab", "ab cd", "AB", "zz"};
    // The two NaNs differ in their payload, and 0.0 equals -0.0 when compared as numbers. Only a
    // comparison of bits tells these apart.
    const double scores[] = {5, 0.0, -0.0, std::nan("1"), std::nan("2"), 7.25};
    std::vector<CandT> recs;
    // 11 names, 4 options and 6 values each for bac and final allow at most 11 * 4 * 6 * 6 = 1584
    // different records, so at least 3416 of the 5000 are copies.
    for (int i = 0; i < 5000; ++i) {
        CandT rec = makeCand(names[gen() % std::size(names)], opts[gen() % std::size(opts)], 5, 5);
        rec.bac = scores[gen() % std::size(scores)];
        rec.final = scores[gen() % std::size(scores)];
        recs.push_back(rec);
    }
    std::vector<std::string> expected;
    std::map<std::string, std::size_t> records;
    std::map<std::string, std::size_t> seenNames;
    for (std::size_t k = 0; k < recs.size(); ++k) {
        const CandT& r = recs[k];
        // The zero bytes keep the fields apart: without them, a name ending in the letters that
        // begin the next one's options could give the same key.
        std::string key = std::string(r.name) + '\0' + r.opt + '\0';
        for (const double d : {r.bac, r.avg, r.final}) {
            // Taking the bits as an integer makes a NaN equal to itself and keeps 0 and -0
            // distinct, which comparing the doubles would get the other way round.
            key += std::to_string(std::bit_cast<uint64_t>(d)) + ',';
        }
        const std::string where = "cands:" + std::to_string(k + 1) + ": warning: ";
        // emplace leaves an existing entry alone, so the number stored is that of the first record
        // with the key, and third and later copies refer to it as well.
        const auto [copied, isNew] = records.emplace(key, k + 1);
        if (!isNew) {
            expected.push_back(where + "the same as record " + std::to_string(copied->second));
            // A copy gets this one warning and skips the name check, which would otherwise report
            // the same pair again. Its name is already in the map from the first record.
            continue;
        }
        std::string name = r.name;
        const std::size_t first = name.find_first_not_of(" \t");
        // A name of nothing but blanks becomes empty, so " " and "" count as the same name. The
        // test for npos comes first because substr would throw on it.
        name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t") - first + 1);
        for (char& ch : name) {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which the bytes of an accented letter can be where char is signed.
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        const auto [seen, isNewName] = seenNames.emplace(name, k + 1);
        if (!isNewName) {
            expected.push_back(where + "the same name as record " + std::to_string(seen->second));
        }
    }
    std::vector<std::string> found;
    // The default rules have no codes taken from a table, and these records break other rules too,
    // such as the limit on their number. Only the lines on copies and names are kept for the
    // comparison.
    for (const std::string& line : checked(recs, LineRulesT{})) {
        if (line.find("the same") != std::string::npos) {
            found.push_back(line);
        }
    }
    EXPECT_EQ(found, expected);
}

// Names are hashed eight bytes at a time with their ASCII capitals made
// small: a capital anywhere in a word, or in the last one cut short, hashes
// as its small letter, and the bytes beside the capitals (@ [ ` {, and
// those with the top bit set) stay what they are.
TEST(CheckRecords, NamesHashAsTheyAreCompared) {
    // Lengths from 1 to 20 cover names shorter than one eight-byte word, names of exactly one or
    // two words, and tails of different lengths after them.
    for (std::size_t length = 1; length <= 20; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) {
            // The term 3 * length starts each length at another letter: length 1 gives "d" and
            // length 2 gives "gh".
            name.push_back(static_cast<char>('a' + (i + 3 * length) % 26));
        }
        for (std::size_t at = 0; at < length; ++at) {
            std::string capital = name;
            capital[at] = static_cast<char>(capital[at] - 'a' + 'A');
            // Equal names must have equal hashes, or a repeated name would be looked for in the
            // wrong spot and missed. The assertion first makes sure that the comparison does treat
            // the two as equal.
            ASSERT_TRUE(sameName(capital, name));
            EXPECT_EQ(nameHash(capital), nameHash(name)) << capital;
            // The two bytes of each pair differ only in the bit 0x20, just as a capital and its
            // small letter do: @ is 0x40 and ` is 0x60. Setting that bit in each byte without
            // checking for a letter would make them hash alike.
            for (const auto& [byte, other] :
                 {std::pair{'@', '`'}, {'[', '{'}, {'\xC1', '\xE1'}, {'\xDA', '\xFA'}}) {
                std::string a = name;
                std::string b = name;
                a[at] = byte;
                b[at] = other;
                ASSERT_FALSE(sameName(a, b));
                // Different names may in principle share a hash; that these do not is checked for
                // just these names. The plus sign prints the byte as a number, since some of them
                // are no printable characters.
                EXPECT_NE(nameHash(a), nameHash(b)) << length << " " << at << " " << +byte;
            }
        }
        // A name must not hash like itself without its last byte; at length 1 the other name is
        // empty.
        EXPECT_NE(nameHash(name), nameHash(name.substr(0, length - 1))) << length;
    }
}

TEST(CheckRecords, TheScaleIsTheOneGiven) {
    const PlacesT places = placesFrom(PLACES);
    LineRulesT rules;
    checkCodesIn(rules, places);
    rules.placesName = "other.txt";
    ASSERT_TRUE(parseScale("0,20", rules));
    EXPECT_EQ(checked({makeCand("Cy", "ab zz", 15, 20.5)}, rules),
              std::vector<std::string>({"cands:1: warning: the option zz names no place in other.txt",
                                        "cands:1: warning: the average score 20.5 is outside 0 to 20"}));
}

// The limit itself is still allowed: 1000 records are silent and the 1001st brings one warning. It
// concerns the whole file, so it has no record number. The numbered names keep warnings about
// repeated names out of the result.
TEST(CheckRecords, MoreThanARunRanks) {
    const PlacesT places = placesFrom(PLACES);
    LineRulesT rules;
    checkCodesIn(rules, places);
    rules.placesName = "Places.txt";
    std::vector<CandT> recs;
    for (std::size_t k = 1; k <= DEFAULT_MAX_RECORDS; ++k) {
        recs.push_back(makeCand(("C" + std::to_string(k)).c_str(), "ab", 8, 8));
    }
    EXPECT_EQ(checked(recs, rules), std::vector<std::string>{});
    recs.push_back(makeCand("Last", "ab", 8, 8));
    EXPECT_EQ(checked(recs, rules),
              std::vector<std::string>{"cands: warning: 1001 candidates, more than the 1000 a run ranks"});
}

struct PlacesCase {
    const char* mistake;
    std::string text;
    std::vector<std::string> findings;
};

TEST(CheckPlaces, EachMistakeIsFoundOnce) {
    // Blank lines after the counted places are not place lines, so the row with count 0 has two of
    // them; a blank line within the count is an empty place. Seats too large for the field wrap
    // around at 4294967296: 4294967297 is read as 1, while 3000000000 turns negative and leaves no
    // seats. A second comma ends the name, so the 30 of the Evening row is never reached. A name
    // of 50 bytes still fits, one of 51 does not.
    const PlacesCase cases[] = {
        {"none", PLACES + "\n \n", {}},
        {"a count too low",
         "2\nab,A,2\ncd,B,5\nef,C,1\n",
         {"Places.txt:1: the count 2 is lower than the 3 place lines that follow: the last is never read"}},
        {"a count far too low",
         "0\nab,A,2\n\ncd,B,5\n",
         {"Places.txt:1: the count 0 is lower than the 2 place lines that follow: the last 2 are never "
          "read"}},
        {"a count too high",
         "4\nab,A,2\ncd,B,5\n",
         {"Places.txt:1: the count 4 is higher than the 2 place lines there are: 2 places are empty"}},
        {"a count one too high",
         "2\nab,A,2",
         {"Places.txt:1: the count 2 is higher than the 1 place line there is: 1 place is empty"}},
        {"a code met before",
         "4\nin,Informatics,2\nph,Physics,1\nIN,Evening,3\nPh,Night,1\n",
         {"Places.txt:4: the code IN is the one of line 2, ignoring case: this place is never used",
          "Places.txt:5: the code Ph is the one of line 3, ignoring case: this place is never used"}},
        {"no seats field",
         "3\nab,Informatics\ncd,Physics,1\ne\n",
         {"Places.txt:2: no seats field: the name keeps the line break and the place has no seats",
          "Places.txt:4: no name and no seats field: the place has no seats"}},
        {"an empty place line",
         "2\n\ncd,B,1\n",
         {"Places.txt:2: an empty place line: the place has no code, no name and no seats"}},
        {"seats beyond the field",
         "6\nab,A,-1\ncd,B, 3000000000\nef,C,2147483647\ngh,D,-0\nij,E,4294967297\nkl,F,+2147483648\n",
         {"Places.txt:2: seats -1 below 0: the place has no seats",
          "Places.txt:3: seats 3000000000 above 2147483647: the place has no seats",
          "Places.txt:6: seats 4294967297 above 2147483647: read as 1 seat",
          "Places.txt:7: seats 2147483648 above 2147483647: the place has no seats"}},
        {"a comma in the name",
         "2\nls,Languages, Evening,30\nab,A,1\n",
         {"Places.txt:2: more than three fields, a comma in the name?: the name is read as Languages, the "
          "seats "
          "as  Evening, and the rest of the line is ignored",
          "Places.txt:2: the seats field  Evening is no number: the place has no seats"}},
        {"seats that are no number",
         "1\nab,A,many\n",
         {"Places.txt:2: the seats field many is no number: the place has no seats"}},
        {"fields too long for the table",
         "3\nabc,Arts,2\nab," + std::string(51, 'n') + ",3\n" + "cd," + std::string(50, 'n') + ",3\n",
         {"Places.txt:2: the code abc is longer than 2 bytes: the place is ignored",
          "Places.txt:3: a name of 51 bytes, longer than 50: the place is ignored"}},
        {"a line too long to read",
         "2\nab,A,1\ncd," + std::string(1100, 'n') + ",1\n",
         {"Places.txt:3: a line longer than 1023 characters: the place is ignored"}},
    };
    for (const PlacesCase& c : cases) {
        // The check works on the parsed table and not on the text, so what it reports about a line
        // has to be kept there by the parser.
        const PlacesT places = placesFrom(c.text);
        std::vector<FindingT> findings;
        checkPlaceLines(places, "Places.txt", findings);
        EXPECT_EQ(lines(findings), c.findings) << c.mistake;
    }
}

TEST(CheckPlaces, FindingsOfTheCountComeBeforeThoseOfItsLines) {
    const std::string text = "1\nab,A,-1\ncd,B,2\n";
    const PlacesT places = placesFrom(text);
    std::vector<FindingT> findings = {{"cands:1", "warning: the same as record 1"}};
    checkPlaceLines(places, "Places.txt", findings);
    EXPECT_EQ(
        lines(findings),
        std::vector<std::string>(
            {"cands:1: warning: the same as record 1",
             "Places.txt:1: the count 1 is lower than the 2 place lines that follow: the last is never read",
             "Places.txt:2: seats -1 below 0: the place has no seats"}));
}

}  // namespace
