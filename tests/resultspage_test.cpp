#include "resultspage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

const char* const REPLACEMENT = "\xEF\xBF\xBD";

TEST(HtmlText, MarkupEscapedAndOnlyWellFormedUtf8Kept) {
    const std::string r = REPLACEMENT;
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
        EXPECT_EQ(captured([&](std::FILE* out) { putHtmlText(c.in.data(), c.in.size(), out); }), c.out)
            << c.in;
    }
}

// ab fills up, cd has one seat and a hostile name, ef no seats, gh nobody
// names first.
struct PageTest : testing::Test {
    TempDir dir;
    std::string page;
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
        const std::size_t at = page.find("<section>\n<h2>" + heading + "</h2>");
        return at == std::string::npos ? "" : page.substr(at, page.find("</section>", at) - at);
    }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(PageTest, SelfContainedEscapedAndRefusedCandidatesOnlyCounted) {
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(1)&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("Arts &amp; Crafts"), std::string::npos);
    EXPECT_NE(page.find("Kim \xC5\xA0\xC5\xA5\x61stn\xC3\xA1"), std::string::npos);
    EXPECT_NE(page.find(std::string("Jos") + REPLACEMENT + " Latin"), std::string::npos);
    // Nothing that a browser would fetch or run.
    EXPECT_FALSE(std::regex_search(page, std::regex("<[^>]*\\b(src|href|xlink:href|srcset|action)\\s*=")));
    for (const char* fetching :
         {"url(", "@import", "<link", "<iframe", "<object", "<embed", "<img", "<base"}) {
        EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
    for (const char* refused : {"Refused Rita", "Below Bob", "Nobody Ned", "Eve Ernst"}) {
        EXPECT_EQ(page.find(refused), std::string::npos) << refused;
    }
    EXPECT_NE(page.find("<p>8 candidates: 4 admitted, 4 refused.</p>"), std::string::npos);
    for (const char* row : {"<td>The average is below 5</td><td class=\"n\">1</td>",
                            "<td>No option names a known place</td><td class=\"n\">1</td>",
                            "<td>The first known option was full</td><td class=\"n\">1</td>",
                            "<td>The first known option has no seats</td><td class=\"n\">1</td>"}) {
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
}

TEST_F(PageTest, APicturePerPlaceOfThoseItsFirstKnownOptionJudged) {
    struct Case {
        const char* heading;
        std::size_t admitted, refused, below5;
        const char* cutOff;  // null: no line
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"ab Informatics", 2, 1, 0, "cut-off 8.00", {"&lt;script&gt;alert(1)&lt;/script&gt; ", "Ann Lee "}},
        {"cd &lt;img src=x onerror=alert(1)&gt;", 1, 0, 1, "cut-off 6.40", {"Kim "}},
        {"ef Arts &amp; Crafts", 0, 1, 0, nullptr, {}},
        {"gh Geology", 1, 0, 0, "cut-off 5.00", {"Jos"}},
    };
    for (const Case& c : cases) {
        const std::string s = section(c.heading);
        ASSERT_FALSE(s.empty()) << c.heading;
        EXPECT_EQ(count(s, "<svg class=\"plot\""), 1u) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"a\""), c.admitted) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"r\""), c.refused) << c.heading;
        EXPECT_EQ(count(s, "<rect class=\"b\""), c.below5) << c.heading;
        EXPECT_EQ(count(s, "<line class=\"cut\""), c.cutOff != nullptr ? 1u : 0u) << c.heading;
        if (c.cutOff != nullptr) {
            EXPECT_NE(s.find(c.cutOff), std::string::npos) << c.heading;
        }
        EXPECT_EQ(count(s, "<li>"), c.listed.size()) << c.heading;
        std::size_t at = 0;
        for (const std::string& name : c.listed) {
            at = s.find("<li>" + name, at);
            EXPECT_NE(at, std::string::npos) << name;
        }
    }
}

TEST_F(PageTest, SaysTheRuleInWordsWithNoTokenOfTheCsv) {
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Admission results</title>"), std::string::npos);
    EXPECT_NE(page.find("later options are never tried"), std::string::npos);
    for (const char* token :
         {"known-option-full", "average-below-5", "no-known-option", "known-option-no-seats", "-seats"}) {
        EXPECT_EQ(page.find(token), std::string::npos) << token;
    }
    // "no seats" only where a place has none.
    EXPECT_NE(section("ef Arts &amp; Crafts").find("This place has no seats"), std::string::npos);
    for (const char* heading : {"ab Informatics", "cd &lt;img src=x onerror=alert(1)&gt;", "gh Geology"}) {
        EXPECT_EQ(section(heading).find("no seats"), std::string::npos) << heading;
    }
    const std::size_t print = page.find("@media print{");
    ASSERT_NE(print, std::string::npos);
    EXPECT_NE(page.find("section{break-before:page}", print), std::string::npos);
}

TEST_F(PageTest, TheTitleComesFromTheCommandLine) {
    RunOptions o;
    o.program = ADMISSION_SHOW_BIN;
    const RunResult titled = runAdmission(dir, {"--html", "--title", "Arts & <Crafts> 2026", "cands"}, o);
    EXPECT_EQ(titled.status, 0);
    EXPECT_NE(titled.out.find("<h1>Arts &amp; &lt;Crafts&gt; 2026</h1>"), std::string::npos);
    const RunResult alone = runAdmission(dir, {"--why", "--title", "X", "cands"}, o);
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.out, "");
}

TEST(Page, TheTitleIsTheOneGivenEscaped) {
    const PlacesT places = placesFrom("1\nab,Informatics,1\n");
    ReplayT replay;
    ASSERT_EQ(replayAdmission({makeCand("Ann", "ab", 9, 9)}, places, replay).kind, StatusKindT::OK);
    const std::string page = captured(
        [&](std::FILE* out) { showResultsPage(replay, places, "Faculty <Science> & Arts 2026", out); });
    EXPECT_NE(page.find("<title>Faculty &lt;Science&gt; &amp; Arts 2026</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Faculty &lt;Science&gt; &amp; Arts 2026</h1>"), std::string::npos);
    EXPECT_EQ(page.find("Admission results"), std::string::npos);
}

TEST(Page, ManyCandidatesOfAPlaceShowAsBinsAndOnlyTheAdmittedAreListed) {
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
            const double d = static_cast<double>(i % 97) * 0.07 + static_cast<double>(i) * 0.001;
            cands.push_back(makeCand(("Cand " + std::to_string(i)).c_str(), i % 10 == 9 ? "cd" : "ab", 4 + d,
                                     (i % 7 == 0 ? 3 : 5) + d / 2));
            chose += i % 10 == 9 ? 0u : 1u;
        }
        ReplayT replay;
        ASSERT_EQ(replayAdmission(cands, places, replay).kind, StatusKindT::OK);
        const std::string page =
            captured([&](std::FILE* out) { showResultsPage(replay, places, nullptr, out); });
        const std::size_t from = page.find("<section>\n<h2>ab Informatics</h2>");
        ASSERT_NE(from, std::string::npos);
        const std::string ab = page.substr(from, page.find("</section>", from) - from);
        std::size_t admitted = 0;
        for (std::size_t k = 0; k < replay.outcomes.size(); ++k) {
            admitted += replay.outcomes[k].firstKnown == 0 && replay.outcomes[k].reason == ADMITTED ? 1u : 0u;
        }
        ASSERT_EQ(admitted, 150u);
        // Every admitted candidate named once, no refused one.
        EXPECT_EQ(count(page, "<li>"), 150u + 5u) << c.candidates;  // both places fill up
        EXPECT_EQ(count(ab, "<li>"), admitted) << c.candidates;
        const std::size_t rects =
            count(ab, "<rect class=\"a\"") + count(ab, "<rect class=\"r\"") + count(ab, "<rect class=\"b\"");
        if (!c.binned) {
            EXPECT_EQ(rects, chose) << c.candidates;
            continue;
        }
        EXPECT_LE(rects, 600u) << c.candidates;
        // At most two bars a bin, one of each kind, and every candidate in one.
        std::vector<std::string> xs;
        const std::regex bar("<rect class=\"[ar]\" x=\"([0-9.]+)\"");
        for (std::sregex_iterator it(ab.begin(), ab.end(), bar), end; it != end; ++it) {
            xs.push_back((*it)[1]);
        }
        std::sort(xs.begin(), xs.end());
        const std::size_t bins = static_cast<std::size_t>(std::unique(xs.begin(), xs.end()) - xs.begin());
        EXPECT_LE(bins, 300u);
        EXPECT_GE(rects, bins);
        EXPECT_LE(rects, 2 * bins);
        std::size_t admittedInBins = 0;
        std::size_t inBins = 0;
        const std::regex counted("<title>([0-9]+) (admitted|refused), final score ");
        for (std::sregex_iterator it(ab.begin(), ab.end(), counted), end; it != end; ++it) {
            inBins += std::stoul((*it)[1]);
            admittedInBins += (*it)[2] == "admitted" ? std::stoul((*it)[1]) : 0;
        }
        EXPECT_EQ(inBins, chose) << c.candidates;
        EXPECT_EQ(admittedInBins, admitted) << c.candidates;
    }
}

TEST_F(PageTest, TidyFindsNothingToReport) {
    SKIP_UNLESS(access("/usr/bin/tidy", X_OK) == 0, "/usr/bin/tidy");
    // And the page of nothing at all.
    TempDir empty;
    writeFile(empty.at("Places.txt"), "0\n");
    writeFile(empty.at("cands"), "");
    RunOptions show;
    show.program = ADMISSION_SHOW_BIN;
    const RunResult nothing = runAdmission(empty, {"--html", "cands"}, show);
    ASSERT_EQ(nothing.status, 0);
    writeFile(empty.at("results.html"), nothing.out);
    RunOptions o;
    o.program = "/usr/bin/tidy";
    o.timeoutSeconds = 60;
    for (const TempDir* d : {&dir, &empty}) {
        const RunResult r = runAdmission(*d, {"-q", "-e", "results.html"}, o);
        EXPECT_EQ(r.status, 0) << r.err;  // 1 warnings, 2 errors
        EXPECT_EQ(r.err, "");
    }
}

std::vector<std::string> chromium(const TempDir& dir) {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + dir.root + "/profile"};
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
    dump.insert(dump.end(), {"--dump-dom", url});
    const RunResult r = runAdmission(dir, dump, o);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& dom = r.out;
    for (const char* shown :
         {"<h1>Admission results</h1>", "<td>Informatics</td>", "<td>&lt;img src=x onerror=alert(1)&gt;</td>",
          "<td>Arts &amp; Crafts</td>", "<td>Geology</td>", "<td class=\"n\">8.00</td>",
          "<td class=\"n\">6.40</td>", "<td class=\"n\">5.00</td>", "cut-off 8.00</text>",
          "<li>&lt;script&gt;alert(1)&lt;/script&gt; "}) {
        EXPECT_NE(dom.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_EQ(count(dom, "<svg class=\"plot\""), 4u);

    std::vector<std::string> picture = chromium(dir);
    picture.insert(picture.end(), {"--screenshot=" + dir.at("results.png"), "--window-size=1000,2200", url});
    const RunResult taken = runAdmission(dir, picture, o);
    ASSERT_EQ(taken.status, 0) << taken.err;
    const std::string png = readFile(dir.at("results.png"));
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_GT(png.size(), 10000u);
    // For a person to look at, in the build's test directory.
    writeFile(ARTIFACTS_DIR "/results-page.png", png);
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
    RunOptions o;
    o.program = "/usr/bin/chromium";
    o.timeoutSeconds = 120;
    std::vector<std::string> args = chromium(dir);
    args.insert(args.end(),
                {"--allow-file-access-from-files", "--dump-dom", "file://" + dir.at("frame.html")});
    const RunResult r = runAdmission(dir, args, o);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("page ([0-9]+) visible ([0-9]+) end"))) << r.out;
    const int wide = std::stoi(m[1]);
    const int visible = std::stoi(m[2]);
    EXPECT_GT(visible, 300);
    EXPECT_LE(wide, visible);
}

}  // namespace
