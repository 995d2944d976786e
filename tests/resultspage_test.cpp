/*
 * Checks the HTML results page as text made by direct calls, as output of the admission-show
 * program run in a temporary directory, and as tidy, Chromium and a PDF text reader see it. The
 * fixture PageTest runs the program before each of its tests and leaves the page both in memory
 * and in results.html, so string checks and outside tools look at the same bytes. The string
 * checks rely on exact markup, down to class letters and the order of attributes, so a change to
 * the page's markup has to be followed here. Tests that need an outside tool ask for it before
 * they start it.
 */
#include "resultspage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

// U+FFFD in UTF-8, which the page shows in place of what it does not keep.
const char* const REPLACEMENT = "\xEF\xBF\xBD";

// An ill-formed sequence gives one U+FFFD for each of its bytes: the overlong E0 80 AF gives
// three. A well-formed character that is not let through, such as the control C2 85, gives one for
// both bytes. After a broken start the next byte is looked at afresh, so C3 followed by a bracket
// keeps the bracket.
TEST(HtmlText, MarkupEscapedAndOnlyWellFormedUtf8Kept) {
    const std::string r = REPLACEMENT;
    // Literals are split after an escape where the next letter is a hex digit, or the b after x01
    // would be read as part of the escape. The text with a zero byte is given its length, 3, since
    // a string made from the bare literal would end at the zero.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Tom & \"Jerry\" O'Neil", "Tom &amp; &quot;Jerry&quot; O&#39;Neil"},
        {"\xC5\xA0koda \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC5\xA0koda \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"a\x01"
         "b\x7F"
         "c\rd",
         "a" + r + "b" + r + "c" + r + "d"},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"Jos\xE9", "Jos" + r},                      // Latin-1, not UTF-8
        {"\xC3", r},                                 // cut short
        {"\xC3(", r + "("},                          // no continuation
        {"\xC0\xAF", r + r},                         // overlong
        {"\xE0\x80\xAF", r + r + r},                 // overlong
        {"\xED\xA0\x80", r + r + r},                 // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},         // beyond U+10FFFF
        {"\xC2\x85", r},                             // C1 control
        {"\xEF\xBF\xBE \xEF\xB7\x90", r + " " + r},  // noncharacters
    };
    for (const auto& c : cases) {
        // Data and size go in separately, so a zero byte does not end the text.
        EXPECT_EQ(captured([&](std::FILE* out) { putHtmlText(c.in.data(), c.in.size(), out); }), c.out)
            << c.in;
    }
}

// ab fills up, cd has one seat and a hostile name, ef no seats, gh nobody
// names first.
struct PageTest : testing::Test {
    // googletest builds a new fixture for each test, so each has a directory and a page to itself
    // and may add files there.
    TempDir dir;
    std::string page;
    // The file order is not the ranking: Refused Rita stands before Ann Lee, but her 7 is behind
    // Ann's 8, and the two seats of ab go to 9 and 8. One candidate is refused for each of the
    // four reasons. A failed assertion in here keeps the test body from running.
    void SetUp() override {
        writeFile(
            dir.at("Places.txt"),
            "4\nab,Informatics,2\ncd,<img src=x onerror=alert(1)>,1\nef,Arts & Crafts,0\ngh,Geology,3\n");
        writeFile(dir.at("cands"), recordBytes({
                                       makeCand("<script>alert(1)</script>", "ab", 9, 9),
                                       makeCand("Refused Rita", "ab cd", 7, 7),
                                       makeCand("Ann Lee", "zz ab", 8, 8),
                                       makeCand("Below Bob", "cd", 10, 4),
                                       makeCand("Kim \xC5\xA0\xC5\xA5\x61stn\xC3\xA1", "CD", 6, 6.5),
                                       makeCand("Nobody Ned", "zz", 9, 9),
                                       makeCand("Eve Ernst", "ef", 9, 9),
                                       makeCand("Jos\xE9 Latin", "xx gh", 5, 5),
                                   }));
        // The options name the program to start, which is how the same helper runs tidy, Chromium
        // and Python further down.
        RunOptions o;
        o.program = ADMISSION_SHOW_BIN;
        const RunResult r = runAdmission(dir, {"--html", "cands"}, o);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.err, "");
        page = r.out;
        writeFile(dir.at("results.html"), page);
    }
    // The part of the page about the place headed `heading`.
    std::string section(const std::string& heading) const {
        // The heading has to be given as escaped in the page, or an empty text comes back. The
        // closing tag is left out of the result.
        const std::size_t at = page.find("<section>\n<h2><bdi>" + heading + "</bdi></h2>");
        return at == std::string::npos ? "" : page.substr(at, page.find("</section>", at) - at);
    }
};

// The search goes on one character after the start of each match, so overlapping matches count
// too: aa is in aaa twice.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Whether the label of the dashed line in `section` stands clear of every
// bar of its picture: right of them all, or above them all.
bool labelClearsTheBars(const std::string& section) {
    // Takes x, y, the anchor and the first words from the label's text element. Without such a
    // label the answer is false, so this is to be asked only of a picture that has a dashed line.
    const std::regex label(
        "<text x=\"([0-9.]+)\" y=\"([0-9.]+)\" text-anchor=\"([a-z]+)\">(cut-off|lowest admitted)");
    std::smatch m;
    if (!std::regex_search(section, m, label)) {
        return false;
    }
    // x is the left edge of the words only when the anchor is start; with another anchor the
    // height alone can clear the label.
    const double x = std::stod(m[1]);
    const double y = std::stod(m[2]);
    // In SVG y grows downwards, so the highest edge of the bars is the smallest y, and top starts
    // from a very large value to be brought down. A bar at x 100 with width 20 ends at 120; a
    // label that starts at 121 is clear of it.
    double right = 0;
    double top = 1e9;
    const std::regex bar("<rect class=\"[arb]\" x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\"");
    for (std::sregex_iterator it(section.begin(), section.end(), bar), end; it != end; ++it) {
        right = std::max(right, std::stod((*it)[1]) + std::stod((*it)[3]));
        top = std::min(top, std::stod((*it)[2]));
    }
    // Words that start right of the bars, or a baseline above them by more
    // than the letters reach below it.
    return (m[3] == "start" && x > right) || y + 5 < top;
}

TEST_F(PageTest, SelfContainedEscapedAndRefusedCandidatesOnlyCounted) {
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(1)&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("Arts &amp; Crafts"), std::string::npos);
    EXPECT_NE(page.find("Kim \xC5\xA0\xC5\xA5\x61stn\xC3\xA1"), std::string::npos);
    // The Latin-1 byte alone is replaced, and the name goes on after it.
    EXPECT_NE(page.find(std::string("Jos") + REPLACEMENT + " Latin"), std::string::npos);
    // Nothing that a browser would fetch or run.
    EXPECT_FALSE(std::regex_search(page, std::regex("<[^>]*\\b(src|href|xlink:href|srcset|action)\\s*=")));
    // Searched through the whole page, style rules included.
    for (const char* fetching :
         {"url(", "@import", "<link", "<iframe", "<object", "<embed", "<img", "<base"}) {
        EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
    for (const char* refused : {"Refused Rita", "Below Bob", "Nobody Ned", "Eve Ernst"}) {
        EXPECT_EQ(page.find(refused), std::string::npos) << refused;
    }
    // The four reasons below add up to the 4 refused. Nobody Ned counts here but belongs to no
    // place, so the pictures of the next test hold 7 bars and not 8.
    EXPECT_NE(page.find("<p>8 candidates: 4 admitted, 4 refused.</p>"), std::string::npos);
    for (const char* row : {"<td>The average is below 5</td><td class=\"n\">1</td>",
                            "<td>No option names a known place</td><td class=\"n\">1</td>",
                            "<td>The first known option was full</td><td class=\"n\">1</td>",
                            "<td>The first known option has no seats</td><td class=\"n\">1</td>"}) {
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
}

TEST_F(PageTest, APicturePerPlaceOfThoseItsFirstKnownOptionJudged) {
    // The three numbers are bars drawn, one for each candidate. A candidate below 5 is not
    // waiting: Below Bob has a bar at cd, yet the paragraph there says waiting 0. The cut-off of
    // cd is Kim's score, 0.2 * 6 + 0.8 * 6.5 = 6.40.
    struct Case {
        const char* heading;
        std::size_t admitted, refused, below5;
        const char* said;  // the paragraph under the heading
        const char* line;  // what the dashed line marks; null: no line
        std::vector<std::string> listed;
    };
    // A cut-off only where the place filled up; gh has seats left.
    const Case cases[] = {
        {"ab Informatics",
         2,
         1,
         0,
         "<p>Seats 2, admitted 2, waiting 1, cut-off 8.00.</p>",
         ">cut-off<tspan",
         {"&lt;script&gt;alert(1)&lt;/script&gt;</bdi></td>", "Ann Lee</bdi></td>"}},
        {"cd &lt;img src=x onerror=alert(1)&gt;",
         1,
         0,
         1,
         "<p>Seats 1, admitted 1, waiting 0, cut-off 6.40.</p>",
         ">cut-off<tspan",
         {"Kim "}},
        {"ef Arts &amp; Crafts", 0, 1, 0, "<p>Seats 0, admitted 0.</p>", nullptr, {}},
        {"gh Geology",
         1,
         0,
         0,
         "<p>Seats 3, admitted 1, lowest admitted score 5.00, 2 seats left.</p>",
         ">lowest admitted<tspan",
         {"Jos"}},
    };
    for (const Case& c : cases) {
        const std::string s = section(c.heading);
        ASSERT_FALSE(s.empty()) << c.heading;
        EXPECT_EQ(count(s, "<svg class=\"plot\""), 1u) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"a\""), c.admitted) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"r\""), c.refused) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"b\""), c.below5) << c.heading;
        EXPECT_NE(s.find(c.said), std::string::npos) << c.heading;
        EXPECT_EQ(count(s, "<line class=\"cut\""), c.line != nullptr ? 1u : 0u) << c.heading;
        // Both labels are counted together, so one picture cannot carry the two.
        EXPECT_EQ(count(s, ">cut-off<") + count(s, ">lowest admitted<"), c.line != nullptr ? 1u : 0u);
        if (c.line != nullptr) {
            EXPECT_NE(s.find(c.line), std::string::npos) << c.heading;
            EXPECT_TRUE(labelClearsTheBars(s)) << c.heading;
        }
        // Every picture tells the three groups apart in its legend.
        if (c.admitted + c.refused + c.below5 > 0) {
            // All three keys are due even where a group is empty: gh has a bar for an admitted
            // candidate and no other.
            for (const char* key :
                 {"</svg> admitted", "</svg> refused, the place", "</svg> refused, the average is below 5"}) {
                EXPECT_NE(s.find(key), std::string::npos) << c.heading << ": " << key;
            }
        }
        // Rows of the list open with a numeric cell, the rank. Rows in the tables of places and
        // reasons open with a plain cell and are not counted.
        EXPECT_EQ(count(s, "<tr><td class=\"n\">"), c.listed.size()) << c.heading;
        // The list's head names the place again, for the printed pages.
        EXPECT_EQ(count(s, "<tr class=\"again\"><th colspan=\"3\"><bdi>" + std::string(c.heading) +
                               "</bdi></th></tr>"),
                  c.listed.empty() ? 0u : 1u)
            << c.heading;
        // Each search starts from the name found before, so the names have to stand in this order.
        // Once one is missing, at stays npos and those after it fail as well.
        std::size_t at = 0;
        for (const std::string& name : c.listed) {
            at = s.find("<td><bdi>" + name, at);
            EXPECT_NE(at, std::string::npos) << name;
        }
    }
}

TEST_F(PageTest, SaysTheRuleInWordsWithNoTokenOfTheCsv) {
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    // U+2068 and U+2069 isolate the words here, as a title element holds plain text and could not
    // contain a bdi.
    EXPECT_NE(page.find("<title>\u2068Admission results\u2069</title>"), std::string::npos);
    EXPECT_NE(page.find("later options are never tried"), std::string::npos);
    EXPECT_NE(page.find("Candidates with equal final scores are taken in the order of the candidate file."),
              std::string::npos);
    // The waiting are counted among the places, never named: Refused Rita
    // waits for ab.
    EXPECT_NE(page.find("<th class=\"n\">Waiting</th><th class=\"n\">Cut-off</th><th class=\"n\">Lowest "
                        "admitted (seats left)</th>"),
              std::string::npos);
    // ab is full, so it shows a cut-off and a dash for the lowest admitted. gh, with 2 of its 3
    // seats left, has them the other way round.
    EXPECT_NE(page.find("<tr><td>ab</td><td>Informatics</td><td class=\"n\">2</td><td class=\"n\">2</td><td "
                        "class=\"n\">1</td><td class=\"n\">8.00</td><td class=\"n\">&ndash;</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>gh</td><td>Geology</td><td class=\"n\">3</td><td class=\"n\">1</td><td "
                        "class=\"n\">0</td><td class=\"n\">&ndash;</td><td class=\"n\">5.00</td></tr>"),
              std::string::npos);
    // The whole page is searched, so a class name or an id made from one of these would fail too.
    // The last entry catches other words joined to seats by a hyphen.
    for (const char* token :
         {"known-option-full", "average-below-5", "no-known-option", "known-option-no-seats", "-seats"}) {
        EXPECT_EQ(page.find(token), std::string::npos) << token;
    }
    // "no seats" only where a place has none.
    EXPECT_NE(section("ef Arts &amp; Crafts").find("This place has no seats"), std::string::npos);
    // gh says 2 seats left, which does not contain the words looked for.
    for (const char* heading : {"ab Informatics", "cd &lt;img src=x onerror=alert(1)&gt;", "gh Geology"}) {
        EXPECT_EQ(section(heading).find("no seats"), std::string::npos) << heading;
    }
    // The rule for page breaks is searched from the print block onwards, so one that stood only
    // before it would not do.
    const std::size_t print = page.find("@media print{");
    ASSERT_NE(print, std::string::npos);
    EXPECT_NE(page.find("section{break-before:page}", print), std::string::npos);
}

TEST_F(PageTest, TheTitleComesFromTheCommandLine) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    const RunResult titled = runAdmission(dir, {"--html", "--title", "Arts & <Crafts> 2026", "cands"}, o);
    EXPECT_EQ(titled.status, 0);
    EXPECT_NE(titled.out.find("<h1><bdi>Arts &amp; &lt;Crafts&gt; 2026</bdi></h1>"), std::string::npos);
    // A title beside --why is refused: the program ends with status 2 and prints no listing.
    const RunResult alone = runAdmission(dir, {"--why", "--title", "X", "cands"}, o);
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.out, "");
}

TEST(Page, TheTitleIsTheOneGivenEscaped) {
    const PlacesT places = placesFrom("1\nab,Informatics,1\n");
    ReplayT replay;
    ASSERT_EQ(replayAdmission(std::vector<CandT>{makeCand("Ann", "ab", 9, 9)}, places, replay).kind,
              StatusKindT::OK);
    const std::string page = captured(
        [&](std::FILE* out) { showResultsPage(replay, places, "Faculty <Science> & Arts 2026", out); });
    EXPECT_NE(page.find("<title>\u2068Faculty &lt;Science&gt; &amp; Arts 2026\u2069</title>"),
              std::string::npos);
    EXPECT_NE(page.find("<h1><bdi>Faculty &lt;Science&gt; &amp; Arts 2026</bdi></h1>"), std::string::npos);
    // The heading used when no title is given has to give way, not stand beside the given one.
    EXPECT_EQ(page.find("Admission results"), std::string::npos);
}

TEST(Page, ManyCandidatesOfAPlaceShowAsBinsAndOnlyTheAdmittedAreListed) {
    // Up to 200 candidates of a place get a bar each; beyond that they are grouped in bins. The
    // sizes lie on both sides of that step and far above it.
    struct Case {
        std::size_t candidates;
        bool binned;
    };
    // Every tenth candidate names cd: 222 make 200 for ab, 223 make 201.
    for (const Case c : {Case{222, false}, Case{223, true}, Case{1000, true}}) {
        const PlacesT places = placesFrom("2\nab,Informatics,150\ncd,Physics,5\n");
        std::vector<CandT> cands;
        std::size_t chose = 0;  // named ab
        for (std::size_t i = 0; i < c.candidates; ++i) {
            // Scores climb in runs of 97 candidates, with 0.001 more for each candidate, which
            // spreads them over the scale. Every seventh starts from an average of 3 instead of 5
            // and is refused until d / 2 adds the missing 2: number 0 stays at 3, while number 70,
            // with d = 4.97, reaches 5.485 and passes.
            const double d = static_cast<double>(i % 97) * 0.07 + static_cast<double>(i) * 0.001;
            cands.push_back(makeCand(("Cand " + std::to_string(i)).c_str(), i % 10 == 9 ? "cd" : "ab", 4 + d,
                                     (i % 7 == 0 ? 3 : 5) + d / 2));
            chose += i % 10 == 9 ? 0u : 1u;
        }
        ReplayT replay;
        ASSERT_EQ(replayAdmission(cands, places, replay).kind, StatusKindT::OK);
        const std::string page =
            captured([&](std::FILE* out) { showResultsPage(replay, places, nullptr, out); });
        const std::size_t from = page.find("<section>\n<h2><bdi>ab Informatics</bdi></h2>");
        ASSERT_NE(from, std::string::npos);
        const std::string ab = page.substr(from, page.find("</section>", from) - from);
        std::size_t admitted = 0;
        // Place 0 is ab. The number comes from the replay, so the page is held against the data it
        // was made from and not against its own figures.
        for (std::size_t k = 0; k < replay.outcomes.size(); ++k) {
            admitted += replay.outcomes[k].firstKnown == 0 && replay.outcomes[k].reason == ADMITTED ? 1u : 0u;
        }
        ASSERT_EQ(admitted, 150u);
        // Every admitted candidate named once, no refused one.
        EXPECT_EQ(count(page, "<tr><td class=\"n\">"), 150u + 5u) << c.candidates;  // both places fill up
        EXPECT_EQ(count(ab, "<tr><td class=\"n\">"), admitted) << c.candidates;
        // The classes are a for admitted, r for refused by a full place and b for an average below
        // 5.
        const std::size_t rects =
            count(ab, "<rect class=\"a\"") + count(ab, "<rect class=\"r\"") + count(ab, "<rect class=\"b\"");
        // The run with 222 candidates ends here, with 200 bars for the 200 who named ab. The
        // checks that follow are about bins.
        if (!c.binned) {
            EXPECT_EQ(rects, chose) << c.candidates;
            continue;
        }
        // 900 is three groups times the 300 bins allowed further down.
        EXPECT_LE(rects, 900u) << c.candidates;
        EXPECT_TRUE(labelClearsTheBars(ab)) << c.candidates;
        // At most three bars a bin, one of each group, and every candidate in one.
        std::vector<std::string> xs;
        // A named object, because the iterator only points to the regex and a temporary would be
        // gone by the first step.
        const std::regex bar("<rect class=\"[arb]\" x=\"([0-9.]+)\"");
        for (std::sregex_iterator it(ab.begin(), ab.end(), bar), end; it != end; ++it) {
            xs.push_back((*it)[1]);
        }
        // unique drops equal neighbours only, so the positions are sorted first. They can be
        // compared as text, since just equality counts. Bars of one bin share their x, so the
        // number of different positions is the number of bins.
        std::sort(xs.begin(), xs.end());
        const std::size_t bins = static_cast<std::size_t>(std::unique(xs.begin(), xs.end()) - xs.begin());
        EXPECT_LE(bins, 300u);
        EXPECT_GE(rects, bins);
        EXPECT_LE(rects, 3 * bins);
        std::size_t admittedInBins = 0;
        std::size_t inBins = 0;
        // The title of a bar opens with the number of candidates in it. The sums have to meet the
        // counts taken from the data, so a candidate dropped at the edge of a bin, or put in two
        // bins, would show.
        const std::regex counted(
            "<title>([0-9]+) (admitted|refused, the place was full|refused, the average is "
            "below 5), final score ");
        for (std::sregex_iterator it(ab.begin(), ab.end(), counted), end; it != end; ++it) {
            inBins += std::stoul((*it)[1]);
            admittedInBins += (*it)[2] == "admitted" ? std::stoul((*it)[1]) : 0;
        }
        EXPECT_EQ(inBins, chose) << c.candidates;
        EXPECT_EQ(admittedInBins, admitted) << c.candidates;
    }
}

// The page of `dir`'s cands, written to results.html there; false when
// admission-show does not make it.
bool writePage(const TempDir& dir) {
    // The page is written before the result is judged, so results.html is replaced after a failed
    // run too.
    RunOptions show;
    show.program = ADMISSION_SHOW_BIN;
    const RunResult html = runAdmission(dir, {"--html", "cands"}, show);
    writeFile(dir.at("results.html"), html.out);
    return html.status == 0 && html.err.empty();
}

TEST_F(PageTest, TidyFindsNothingToReport) {
    SKIP_UNLESS(access("/usr/bin/tidy", X_OK) == 0, "/usr/bin/tidy");
    // And the page of nothing at all.
    TempDir empty;
    // No places and no candidates, so the tables and lists of this page have nothing to show. The
    // page in dir was already written by SetUp.
    writeFile(empty.at("Places.txt"), "0\n");
    writeFile(empty.at("cands"), "");
    ASSERT_TRUE(writePage(empty));
    RunOptions o;
    o.program = "/usr/bin/tidy";
    o.timeoutSeconds = 60;
    for (const TempDir* d : {&dir, &empty}) {
        // With -q and -e tidy writes nothing but its findings, so an empty stderr means there are
        // none. The file name is relative and has to be found from the directory the program runs
        // in.
        const RunResult r = runAdmission(*d, {"-q", "-e", "results.html"}, o);
        EXPECT_EQ(r.status, 0) << r.err;  // 1 warnings, 2 errors
        EXPECT_EQ(r.err, "");
    }
}

// The arguments shared by the Chromium runs; the caller adds what to do and the address to open.
// The profile lies in the test's own directory, so a run neither reads nor changes the profile of
// the user.
std::vector<std::string> chromium(const TempDir& dir) {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + dir.root + "/profile"};
    // Chromium does not start as root while its sandbox is on.
    if (runningAsRoot()) {
        args.emplace_back("--no-sandbox");
    }
    return args;
}

TEST_F(PageTest, ChromiumShowsThePlacesAndCutOffs) {
    SKIP_UNLESS(access("/usr/bin/chromium", X_OK) == 0, "/usr/bin/chromium");
    RunOptions o;
    o.program = "/usr/bin/chromium";
    o.timeoutSeconds = 120;
    const std::string url = "file://" + dir.at("results.html");
    std::vector<std::string> dump = chromium(dir);
    // --dump-dom prints the tree after parsing, written out as HTML again. So this checks what a
    // browser made of the page: a name taken for markup would turn up as an element.
    dump.insert(dump.end(), {"--dump-dom", url});
    const RunResult r = runAdmission(dir, dump, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& dom = r.out;
    for (const char* shown :
         {"<h1><bdi>Admission results</bdi></h1>", "<td>Informatics</td>",
          "<td>&lt;img src=x onerror=alert(1)&gt;</td>", "<td>Arts &amp; Crafts</td>", "<td>Geology</td>",
          "<td class=\"n\">8.00</td>", "<td class=\"n\">6.40</td>", "<td class=\"n\">5.00</td>",
          ">8.00</tspan></text>", "<td><bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi></td>"}) {
        EXPECT_NE(dom.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    // One picture for each of the four places, with ef, which has no seats, among them.
    EXPECT_EQ(count(dom, "<svg class=\"plot\""), 4u);

    // A second run, begun after the first has ended, since both use the same profile directory and
    // Chromium lets one instance at a time work on a profile.
    std::vector<std::string> picture = chromium(dir);
    picture.insert(picture.end(), {"--screenshot=" + dir.at("results.png"), "--window-size=1000,2200", url});
    const RunResult taken = runAdmission(dir, picture, o);
    ASSERT_EQ(taken.status, 0) << taken.err;
    const std::string png = readFile(dir.at("results.png"));
    // A PNG file begins with these eight bytes. The size is checked as well, because a picture cut
    // off after them would pass this line.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 10000u);
    // For a person to look at, in the build's test directory.
    writeFile(ARTIFACTS_DIR "/results-page.png", png);
}

// The direction characters stay in the names and the title. What counts is that each text is
// closed in, by bdi in the markup and by U+2068 and U+2069 where plain text stands, so that the
// words and numbers next to it keep their places.
TEST(Page, NoNameOrTitleReordersTheWordsAndScoresAroundIt) {
    // U+202E (right-to-left override), U+202B (right-to-left embedding) and
    // U+200F (right-to-left mark) at the start of texts from the files.
    const PlacesT places = placesFrom(
        "1\nab,\xE2\x80\xAB"
        "Arts,2\n");
    ReplayT replay;
    // The names are split after the escape because A and B are hex digits and would be read as
    // part of it. Scores of 6.1 and 6 put Anna first, which the rows with ranks 1 and 2 at the end
    // rely on.
    ASSERT_EQ(replayAdmission(std::vector<CandT>{makeCand("\xE2\x80\xAE"
                                                          "Anna Evil",
                                                          "ab", 6.1, 6.1),
                                                 makeCand("\xE2\x80\x8F"
                                                          "Bo",
                                                          "ab", 6, 6)},
                              places, replay)
                  .kind,
              StatusKindT::OK);
    const std::string page = captured([&](std::FILE* out) {
        showResultsPage(replay, places,
                        "\xE2\x80\xAE"
                        "Results",
                        out);
    });
    // Each text is matched together with what follows it, so the end of the isolation is checked
    // and not just its start. In the last one it has to end before the colon.
    for (const char* isolated : {"<td><bdi>\xE2\x80\xAE"
                                 "Anna Evil</bdi></td><td class=\"n\">6.10</td>",
                                 "<td><bdi>\xE2\x80\x8F"
                                 "Bo</bdi></td><td class=\"n\">6.00</td>",
                                 "<h2><bdi>ab \xE2\x80\xAB"
                                 "Arts</bdi></h2>",
                                 "<th colspan=\"3\"><bdi>ab \xE2\x80\xAB"
                                 "Arts</bdi></th>",
                                 "<h1><bdi>\xE2\x80\xAE"
                                 "Results</bdi></h1>",
                                 "<title>\xE2\x81\xA8\xE2\x80\xAE"
                                 "Results\xE2\x81\xA9</title>",
                                 "first known option was \xE2\x81\xA8"
                                 "ab \xE2\x80\xAB"
                                 "Arts\xE2\x81\xA9: 2 admitted"}) {
        EXPECT_NE(page.find(isolated), std::string::npos) << isolated;
    }
    // The checks on the text above need no browser and have run by now.
    SKIP_UNLESS(access("/usr/bin/chromium", X_OK) == 0, "/usr/bin/chromium");
    // As a browser builds it: every name in an isolating element, which
    // neither the rank before it nor the score after it is part of.
    TempDir dir;
    writeFile(dir.at("results.html"), page);
    RunOptions o;
    o.program = "/usr/bin/chromium";
    o.timeoutSeconds = 120;
    std::vector<std::string> dump = chromium(dir);
    dump.insert(dump.end(), {"--dump-dom", "file://" + dir.at("results.html")});
    const RunResult r = runAdmission(dir, dump, o);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* shown : {"<td class=\"n\">1</td><td><bdi>\xE2\x80\xAE"
                              "Anna Evil</bdi></td><td class=\"n\">6.10</td>",
                              "<td class=\"n\">2</td><td><bdi>\xE2\x80\x8F"
                              "Bo</bdi></td><td class=\"n\">6.00</td>",
                              "<h1><bdi>\xE2\x80\xAE"
                              "Results</bdi></h1>"}) {
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
    }
}

TEST_F(PageTest, FitsANarrowWindowWithoutScrollingSideways) {
    SKIP_UNLESS(access("/usr/bin/chromium", X_OK) == 0, "/usr/bin/chromium");
    // Headless windows are at least 500 pixels wide: the page is measured
    // in a frame of 400.
    writeFile(dir.at("frame.html"),
              "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"results.html\" "
              "width=\"400\" height=\"700\" style=\"border:0\"></iframe><script>\n"
              "window.onload = function () {\n"
              "  var d = document.getElementById('f').contentDocument.documentElement;\n"
              "  var p = document.createElement('pre');\n"
              "  p.textContent = 'page ' + d.scrollWidth + ' visible ' + d.clientWidth + ' end';\n"
              "  document.body.appendChild(p);\n"
              "};\n</script></body></html>\n");
    // The script in frame.html waits until the frame has loaded, then adds both widths to the
    // outer page as text, which is how they get into the dump.
    RunOptions o;
    o.program = "/usr/bin/chromium";
    o.timeoutSeconds = 120;
    std::vector<std::string> args = chromium(dir);
    // Chromium treats local files as separate origins, so without the first option the script
    // could not read the document inside the frame.
    args.insert(args.end(),
                {"--allow-file-access-from-files", "--dump-dom", "file://" + dir.at("frame.html")});
    const RunResult r = runAdmission(dir, args, o);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // The source of the script is in the dump too but does not match, as a quote and not a digit
    // follows the word page there.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("page ([0-9]+) visible ([0-9]+) end"))) << r.out;
    const int wide = std::stoi(m[1]);
    const int visible = std::stoi(m[2]);
    // A frame that was never laid out could give 0 for both widths and pass the next check. A
    // scrollbar may take a little off the 400.
    EXPECT_GT(visible, 300);
    // scrollWidth is not smaller than clientWidth, so the two are equal when nothing sticks out.
    EXPECT_LE(wide, visible);
}

TEST(Page, PrintedAPlaceRepeatsItsHeadingOnEveryPageItsListRunsOver) {
    SKIP_UNLESS(access("/usr/bin/chromium", X_OK) == 0 && access("/usr/bin/python3", X_OK) == 0,
                "/usr/bin/chromium and /usr/bin/python3");
    TempDir dir;
    // There is a seat for each of the 210, so all are listed: 150 at ab, more than a page holds,
    // and 60 at cd.
    writeFile(dir.at("Places.txt"), "2\nab,Informatics,150\ncd,Physics,60\n");
    std::vector<CandT> cands;
    for (int i = 0; i < 210; ++i) {
        // Counting from 1000 makes each number start with 1, from Ann 1000 to Bob 1209, so a
        // search for Ann 1 or Bob 1 finds any candidate of that place.
        const std::string name = (i < 150 ? "Ann " : "Bob ") + std::to_string(1000 + i);
        cands.push_back(makeCand(name.c_str(), i < 150 ? "ab" : "cd", 9 - i * 0.01, 9));
    }
    writeFile(dir.at("cands"), recordBytes(cands));
    ASSERT_TRUE(writePage(dir));
    RunOptions o;
    o.program = "/usr/bin/chromium";
    o.timeoutSeconds = 120;
    std::vector<std::string> print = chromium(dir);
    print.insert(print.end(), {"--no-pdf-header-footer", "--print-to-pdf=" + dir.at("results.pdf"),
                               "file://" + dir.at("results.html")});
    ASSERT_EQ(runAdmission(dir, print, o).status, 0);
    o.program = "/usr/bin/python3";
    // The text of the PDF comes back with a form feed between pages, where the loop below cuts it.
    const RunResult text = runAdmission(dir, {TESTS_DIR "/pdf_text.py", dir.at("results.pdf")}, o);
    ASSERT_EQ(text.status, 0) << text.err;
    // Each page that lists candidates of a place names that place.
    std::size_t pages = 0;
    std::size_t abPages = 0;
    // min turns a missing form feed into the end of the text, so a last page without one is read
    // too; at then lies past the end and the loop stops. A form feed at the very end adds no empty
    // page.
    for (std::size_t at = 0, end = 0; at < text.out.size(); at = end + 1, ++pages) {
        end = std::min(text.out.find('\f', at), text.out.size());
        const std::string pageText = text.out.substr(at, end - at);
        for (const auto& [listed, heading] :
             {std::pair<const char*, const char*>{"Ann 1", "ab Informatics"}, {"Bob 1", "cd Physics"}}) {
            // Asked only where a candidate is listed; a page without a list owes no heading.
            if (pageText.find(listed) != std::string::npos) {
                EXPECT_NE(pageText.find(heading), std::string::npos) << "page " << pages + 1 << ":\n"
                                                                     << pageText;
            }
        }
        abPages += pageText.find("Ann 1") != std::string::npos ? 1u : 0u;
        // Each place has to start on a new page, so the two headings may not meet on one.
        EXPECT_EQ(pageText.find("ab Informatics") != std::string::npos &&
                      pageText.find("cd Physics") != std::string::npos,
                  false)
            << "page " << pages + 1;
    }
    // Three pages of ab mean that its heading was repeated at least twice. The two lower limits
    // also keep the test from passing on a text in which no candidate was found.
    EXPECT_GE(abPages, 3u) << text.out;
    EXPECT_GE(pages, 5u);
}

TEST(Page, TheAxesAreLabelledAtRoundScores) {
    // A final score above 10 stretches the scale to 10.4.
    const PlacesT places = placesFrom("1\nab,Informatics,1\n");
    // 3 candidates stay single bars, while 400 at one place are past the 200 where bins begin.
    // Top's score is 0.2 * 12 + 0.8 * 10 = 10.4.
    for (const std::size_t n : {std::size_t{3}, std::size_t{400}}) {  // bars, then bins
        std::vector<CandT> cands = {makeCand("Top", "ab", 12, 10)};
        // With averages from 6 to 8.9 the others end between 5.8 and 8.12, so Top alone sets the
        // upper end of the scale.
        for (std::size_t i = 1; i < n; ++i) {
            cands.push_back(
                makeCand(("C" + std::to_string(i)).c_str(), "ab", 5, 6 + static_cast<double>(i % 30) * 0.1));
        }
        ReplayT replay;
        ASSERT_TRUE(replayAdmission(cands, places, replay).ok());
        const std::string page =
            captured([&](std::FILE* out) { showResultsPage(replay, places, nullptr, out); });
        std::vector<std::string> scores;
        // The scores are the texts anchored at their end when there are bars, and in the middle
        // when there are bins. The label of the dashed line does not match either pattern, as a
        // tspan follows its first words.
        const std::regex tick(n < 200 ? "text-anchor=\"end\">([^<]*)</text>"
                                      : "text-anchor=\"middle\">([^<]*)</text>");
        for (std::sregex_iterator it(page.begin(), page.end(), tick), end; it != end; ++it) {
            scores.push_back((*it)[1]);
        }
        // Steps of 2 from 0, the last one below 10.4; the top of the scale gets no label of its
        // own. Comparing the full list also catches a label drawn twice or out of order.
        EXPECT_EQ(scores, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"})) << n;
    }
}

}  // namespace
