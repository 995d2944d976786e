// The streams the programs own: the first reason a write failed, and a loss
// told once.
#include "streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common.hpp"
#include "utf8.hpp"

namespace {

// Writes to /dev/full fail with ENOSPC, which gives a real write error without filling a disk.
TEST(Streams, KeepTheFirstReasonAndTellItOnce) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the first sayText already fails. With one, the error would surface only at
    // a flush, after errno has been overwritten below.
    std::setvbuf(full, nullptr, _IONBF, 0);
    OutputT out(full, "stdout");
    MemoryStreamT err("stderr");
    sayText(out, "a listing line\n");
    // The expected message is still the one for ENOSPC, so the reason has to be kept at the failed
    // write and not taken from errno at the check.
    errno = EBADF;  // what a later call may leave behind
    say(out, "%d more\n", 2);
    const StatusT first = streamsChecked(out, err.stream);
    EXPECT_EQ(first.kind, StatusKindT::FAILED);
    EXPECT_EQ(err.text(), "stdout: No space left on device\n");
    // A second check still returns FAILED but adds no text: the loss stays known and is told once.
    const StatusT again = streamsChecked(out, err.stream);
    EXPECT_EQ(again.kind, StatusKindT::FAILED);
    EXPECT_EQ(err.text(), "stdout: No space left on device\n");
    std::fclose(full);
}

TEST(Streams, AFailureTheBufferHidesIsFoundAtTheCheck) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    OutputT out(full, "stdout");
    MemoryStreamT err("stderr");
    // The short line fits into the stdio buffer, so fputs succeeds and writeErr stays 0. The error
    // turns up when streamsChecked forces the bytes out, which is why a program must check before
    // it ends.
    drawOn(out, [](std::FILE* f) { std::fputs("buffered, not yet written\n", f); });
    EXPECT_EQ(out.writeErr, 0);
    EXPECT_EQ(streamsChecked(out, err.stream).kind, StatusKindT::FAILED);
    EXPECT_EQ(err.text(), "stdout: No space left on device\n");
    std::fclose(full);
}

TEST(Streams, ALostMessageIsSaidOnTheErrorStreamAsFarAsItGoes) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    MemoryStreamT out("stdout");
    // Here the error stream itself is full, so the loss cannot be read anywhere. It still has to
    // make the result FAILED, although stdout is fine, and to be marked as told.
    ReporterT rep(full, "stderr");
    say(rep, "%s\n", "a warning");
    EXPECT_EQ(streamsChecked(out.stream, rep).kind, StatusKindT::FAILED);
    EXPECT_TRUE(rep.lossTold);
    std::fclose(full);
}

TEST(Streams, EverythingArrived) {
    MemoryStreamT out("stdout");
    MemoryStreamT err("stderr");
    say(out.stream, "%s %d\n", "ab", 3);
    EXPECT_TRUE(streamsChecked(out.stream, err.stream).ok());
    EXPECT_EQ(out.text(), "ab 3\n");
    EXPECT_EQ(err.text(), "");
}

}  // namespace

// Controls shown visibly on the error stream and as '?' on a terminal.
TEST(Controls, ShownNotObeyed) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
        // One '?' stands for one control, so the two bytes C2 9B give a single mark.
        std::string masked;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9B1m"
    // would swallow the 1. The explicit length 6 keeps the NUL from ending the string early.
    const Case cases[] = {
        {"plain text and a letter", "Ann \xC4\x8D\tx\n", "Ann \xC4\x8D\tx\n", "Ann \xC4\x8D\tx\n"},
        {"a title and a clear screen", "\033]0;pwned\007\033[2J", "^[]0;pwned^G^[[2J", "?]0;pwned??[2J"},
        {"NUL, CR and DEL", std::string("a\0b\rc\x7F", 6), "a^@b^Mc^?", "a?b?c?"},
        {"C1 written in UTF-8",
         "x\xC2\x9B"
         "1m\xC2\x85",
         "x\\u009b1m\\u0085", "x?1m?"},
        {"bytes 0x80 to 0x9F in no sequence",
         "\x9B"
         "1m \xC3\xA9\x90",
         "\\x9b1m \xC3\xA9\\x90", "?1m \xC3\xA9?"},
        {"the bytes inside a letter are none", "\xC4\x8D\xE2\x80\x9C\xF0\x9F\x98\x80",
         "\xC4\x8D\xE2\x80\x9C\xF0\x9F\x98\x80", "\xC4\x8D\xE2\x80\x9C\xF0\x9F\x98\x80"},
        {"a cut letter and other bytes that are no UTF-8 stay", "\xC4 \xFF\xE2\x80", "\xC4 \xFF\xE2\\x80",
         "\xC4 \xFF\xE2?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controlsShown(c.text, ControlsT::KEPT), c.text) << c.what;
        EXPECT_EQ(controlsShown(c.text, ControlsT::SHOWN), c.shown) << c.what;
        EXPECT_EQ(controlsShown(c.text, ControlsT::MASKED), c.masked) << c.what;
    }
    // Found wherever they stand, eight bytes at a time or in the rest.
    const std::string clean = "plain words of a message\tand a line\n";
    EXPECT_FALSE(hasControls(clean));
    // NUL is built by length, as a literal holding it would give an empty string.
    const std::string controls[] = {"\033", "\x7F", "\x9B", "\x80", "\r", std::string(1, '\0')};
    for (const std::string& control : controls) {
        // Trying each position, the end included, puts the control at every offset of a block. The
        // text has 36 bytes, 37 with the control: four blocks of eight and a rest of five.
        for (std::size_t at = 0; at <= clean.size(); ++at) {
            std::string text = clean;
            text.insert(at, control);
            EXPECT_TRUE(hasControls(text)) << at << " " << testing::PrintToString(text);
        }
    }
    EXPECT_TRUE(hasControls("\xC4\x8D"));  // may be part of one: looked at closely
    // These bytes lie just outside the ranges: A0 follows the last C1 byte 9F, and '~' is 7E, one
    // below DEL.
    EXPECT_FALSE(hasControls("\xC4\xA0 \xE2\xA0\xA0 ~"));
    // The error stream shows them in whatever way a message reaches it.
    for (const bool inBlocks : {false, true}) {
        MemoryStreamT err("stderr");
        err.stream.controls = ControlsT::SHOWN;
        {
            // The inner scope ends blocks before the text is compared. Setting inBlocks by hand
            // sends the same calls down both ways, which must give the same text.
            SaidInBlocksT blocks(err.stream);
            err.stream.inBlocks = inBlocks;
            sayText(err.stream, "stdin:2: \033[2J\n");
            say(err.stream, "%s:%d: %s\n", "c\007", 3, "\x9B");
            report(err.stream, failure("\033]0;x\007\n", StatusKindT::FAILED));
            // A C1 control whose bytes two pieces hold is one control.
            sayJoined(err.stream, {"in.csv:", "4", ": a\xC2", "\x9B", "1m\n"});
            sayJoined(err.stream, {"plain", " ", "words\n"});
        }
        EXPECT_EQ(err.text(), "stdin:2: ^[[2J\nc^G:3: \\x9b\n^[]0;x^G\nin.csv:4: a\\u009b1m\nplain words\n")
            << inBlocks;
    }
}

TEST(Controls, ATerminalGetsThemMaskedAndALetterCutByABlockWhole) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal's other end can be opened only after grantpt and unlockpt have succeeded.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode turns output processing off. Otherwise the terminal would turn the line break into
    // CR LF, and the bytes read back would not match.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::FILE* tty = fdopen(slave, "w");
    ASSERT_NE(tty, nullptr);
    // The four bytes of the clear-screen sequence and BUFSIZ - 5 letters make BUFSIZ - 1 bytes, so
    // C4 is the last byte of the first block and 8D the first of the next. Looked at alone, 8D
    // would be taken for a C1 control and masked.
    std::string text = "\033[2J" + std::string(BUFSIZ - 5, 'a') + "\xC4\x8D" + "\x9B\n";
    std::string seen;
    {
        OutputT out(tty, "stdout");
        ReporterT rep(stderr, "stderr");
        ASSERT_TRUE(guardStreams(out, rep, slave));
        EXPECT_EQ(rep.controls, ControlsT::SHOWN);
        // The letter straddles the end of the first block.
        drawOn(out, [&](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); });
        EXPECT_EQ(streamsChecked(out, rep).kind, StatusKindT::OK);
    }
    std::fclose(tty);
    // Every byte masked is one shown: read until as many came as were
    // written, however the terminal hands them over.
    const std::string shown = "?[2J" + std::string(BUFSIZ - 5, 'a') + "\xC4\x8D" + "?\n";
    char buf[4096];
    ssize_t got = 0;
    // The loop also ends when read fails or returns 0, so output that is too short shows up in the
    // comparison below.
    while (seen.size() < shown.size() && (got = read(master, buf, sizeof buf)) > 0) {
        seen.append(buf, static_cast<std::size_t>(got));
    }
    close(master);
    EXPECT_EQ(seen, shown);
    // A file or a pipe keeps every byte, through the stream as it is.
    std::FILE* file = std::tmpfile();
    OutputT out(file, "stdout");
    ReporterT rep(stderr, "stderr");
    EXPECT_FALSE(guardStreams(out, rep, fileno(file)));
    // The stream pointer is unchanged, so nothing was put between the program and the file.
    EXPECT_EQ(out.stream, file);
    std::fclose(file);
}

TEST(Utf8, TheUnfinishedLetterAtTheEndOfAText) {
    // The number is how many bytes at the end could still grow into a letter. It is 0 when the
    // last letter is complete and also when no further byte could make it valid: E0 alone gives 1,
    // but E0 80 gives 0. F4 90 would lie beyond U+10FFFF.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"ab", 0},
        {"a\xC4", 1},
        {"a\xC4\x8D", 0},
        {"\xE2\x80", 2},
        {"\xE2", 1},
        {"\xE0", 1},
        {"\xE0\x80", 0},  // overlong
        {"\xED\xA0", 0},  // a surrogate
        {"\xF0\x9F\x98", 3},
        {"\xF4\x90", 0},
        {"\x80\x80", 0},
        {"\xFF", 0},
    };
    for (const auto& [text, n] : cases) {
        EXPECT_EQ(unfinishedUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()), n)
            << testing::PrintToString(text);
    }
}
