/*
 * Checks readTextLine on in-memory text for line breaks, NULs and the length limit, and on a
 * write-only file for the error result.
 */
#include "linereader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

std::vector<std::string> linesOf(const std::string& input, std::size_t maxChars = LINE_MAX_CHARS,
                                 NulT nul = NUL_ENDS_LINE) {
    std::string text = input;
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    std::vector<std::string> lines;
    std::string line;
    while (readTextLine(f, line, maxChars, nul) == LINE_READ) {
        lines.push_back(line);
    }
    // The loop already used up one result that was not LINE_READ, so this asks again: the end must
    // still be reported on a repeated call.
    EXPECT_EQ(readTextLine(f, line, maxChars, nul), LINE_END);
    std::fclose(f);
    return lines;
}

TEST(ReadTextLine, LineRules) {
    using L = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\nbc\n"), (L{"a\n", "bc\n"}));
    EXPECT_EQ(linesOf("a\r\nb\rc\r\r\n"), (L{"a\n", "b\rc\r\n"}));
    EXPECT_EQ(linesOf("last"), (L{"last"}));
    EXPECT_EQ(linesOf("end\r"), (L{"end\r"}));
    EXPECT_EQ(linesOf("\n\n"), (L{"\n", "\n"}));
    // By default a NUL ends the line's text, and the skipped "cd\n" must not turn up as a line of
    // its own.
    EXPECT_EQ(linesOf(std::string("ab\0cd\nx\n", 8)), (L{"ab", "x\n"}));
    // The explicit lengths 9, 6 and 2 keep the embedded NULs, where a plain literal would stop at
    // the first.
    EXPECT_EQ(linesOf(std::string("ab\0cd\r\n\0\n", 9), 1023, NUL_KEPT),
              (L{std::string("ab\0cd\n", 6), std::string("\0\n", 2)}));
    EXPECT_EQ(linesOf("ab\nc\n", 3), (L{"ab\n", "c\n"}));
    EXPECT_EQ(linesOf("abc\r\nd", 4), (L{"abc\n", "d"}));  // CRLF counts as one character
    EXPECT_EQ(linesOf(""), L{});
}

TEST(ReadTextLine, ALongerLineKeepsItsStartAndSkipsItsRest) {
    std::string text = "abcdefg\r\nxy\nabc\n";
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    std::string line;
    EXPECT_EQ(readTextLine(f, line, 3), LINE_TOO_LONG);
    EXPECT_EQ(line, "abc");
    // The rest, "defg" and its CRLF, must be gone by now, or this call would not start at "xy".
    EXPECT_EQ(readTextLine(f, line, 3), LINE_READ);
    EXPECT_EQ(line, "xy\n");
    EXPECT_EQ(readTextLine(f, line, 3), LINE_TOO_LONG);  // the line break counts
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(readTextLine(f, line, 3), LINE_END);
    std::fclose(f);
}

TEST(ReadTextLine, AReadErrorIsNoEnd) {
    TempDir dir;
    std::FILE* f = std::fopen(dir.at("w").c_str(), "w");  // cannot be read
    std::string line;
    EXPECT_EQ(readTextLine(f, line), LINE_ERROR);
    std::fclose(f);
}

}  // namespace
