/*
 * Checks the file helpers against real streams and files: reading text lines under a length limit,
 * telling a missing file from a failed query, and creating a scratch file that is then moved over
 * its target. The line tests read strings opened as memory streams, while the tests that need real
 * paths each make their own TempDir, so none relies on files another has left.
 */
#include "fileio.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.hpp"

namespace {

// The stream reads straight from `text`, so the by-value copy must outlive it. The call after the
// loop checks that a reader already at the end says LINE_END again.
std::vector<std::string> linesOf(std::string text, std::size_t maxChars = LINE_MAX_CHARS) {
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    std::vector<std::string> lines;
    std::string line;
    while (readTextLine(f, line, maxChars) == LINE_READ) {
        lines.push_back(line);
    }
    EXPECT_EQ(readTextLine(f, line, maxChars), LINE_END);
    std::fclose(f);
    return lines;
}

TEST(ReadTextLine, LineRules) {
    using L = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\nbc\n"), (L{"a\n", "bc\n"}));
    // One CR directly before the LF is dropped, no more: "c\r\r\n" keeps its first CR, and the CR
    // inside "b\rc" stays.
    EXPECT_EQ(linesOf("a\r\nb\rc\r\r\n"), (L{"a\n", "b\rc\r\n"}));
    EXPECT_EQ(linesOf("last"), (L{"last"}));
    EXPECT_EQ(linesOf("end\r"), (L{"end\r"}));
    EXPECT_EQ(linesOf("\n\n"), (L{"\n", "\n"}));
    // The length 8 is given because the literal would otherwise stop at its NUL. The line is cut
    // at that NUL, and the rest, "cd" with its line break, is skipped.
    EXPECT_EQ(linesOf(std::string("ab\0cd\nx\n", 8)), (L{"ab", "x\n"}));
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
    EXPECT_EQ(readTextLine(f, line, 3), LINE_READ);
    EXPECT_EQ(line, "xy\n");
    EXPECT_EQ(readTextLine(f, line, 3), LINE_TOO_LONG);  // the line break counts
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(readTextLine(f, line, 3), LINE_END);
    std::fclose(f);
}

TEST(ReadTextLine, AReadErrorIsNoEnd) {
    TempDir dir;
    // Reading a stream opened only for writing fails, which must not pass for the end of the file.
    std::FILE* f = std::fopen(dir.at("w").c_str(), "w");  // cannot be read
    std::string line;
    EXPECT_EQ(readTextLine(f, line), LINE_ERROR);
    std::fclose(f);
}

TEST(QueryFile, OnlyAMissingFileCountsAsMissing) {
    TempDir dir;
    writeFile(dir.at("plain"), "12345");
    symlink("loop", dir.at("loop").c_str());
    EXPECT_EQ(queryFile(dir.at("plain").c_str()).state, FILE_EXISTS);
    EXPECT_EQ(queryFile(dir.at("plain").c_str()).size, 5);
    EXPECT_EQ(queryFile(dir.at("none").c_str()).state, FILE_MISSING);
    // A path below a regular file fails with ENOTDIR, which counts as missing just as ENOENT does;
    // the link to itself gives ELOOP, which does not.
    EXPECT_EQ(queryFile(dir.at("plain/below").c_str()).state, FILE_MISSING);
    EXPECT_EQ(queryFile(dir.at("loop").c_str()).state, FILE_QUERY_FAILED);
}

TEST(CreateScratch, ReplacesFilesAndLinksButNeverWritesThroughALink) {
    TempDir dir;
    const std::string scratch = dir.at("tmp");
    writeFile(dir.at("target"), "target");
    symlink(dir.at("target").c_str(), scratch.c_str());
    FilePtr f = createScratch(scratch.c_str());
    ASSERT_TRUE(f);
    std::fputs("new", f.get());
    ASSERT_TRUE(closeFile(f, "tmp"));
    EXPECT_EQ(readFile(dir.at("target")), "target");
    // lstat looks at the name itself, as stat would follow a link left there and report its
    // regular target.
    struct stat st {};
    ASSERT_EQ(lstat(scratch.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(scratch), "new");

    f = createScratch(scratch.c_str());  // an existing regular file is replaced
    ASSERT_TRUE(f);
    f.reset();
    EXPECT_EQ(readFile(scratch), "");
}

TEST(ReplaceFile, MovesTheScratchOverTheTargetOrLeavesTheTargetAlone) {
    TempDir dir;
    writeFile(dir.at("tmp"), "sorted");
    writeFile(dir.at("cands"), "old");
    EXPECT_TRUE(replaceFile(dir.at("tmp").c_str(), dir.at("cands")));
    EXPECT_EQ(readFile(dir.at("cands")), "sorted");
    EXPECT_FALSE(fileExists(dir.at("tmp")));

    writeFile(dir.at("tmp"), "sorted again");
    testing::internal::CaptureStderr();
    // The target's directory is missing, so the rename fails; the scratch file is removed all the
    // same.
    EXPECT_FALSE(replaceFile(dir.at("tmp").c_str(), dir.at("missing/cands")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              dir.at("missing/cands") + ": No such file or directory\n");
    EXPECT_FALSE(fileExists(dir.at("tmp")));
}

}  // namespace
