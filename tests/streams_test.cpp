// The streams the programs own: the first reason a write failed, and a loss
// told once.
#include "streams.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "common.hpp"

namespace {

TEST(Streams, KeepTheFirstReasonAndTellItOnce) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    OutputT out(full, "stdout");
    MemoryStreamT err("stderr");
    sayText(out, "a listing line\n");
    errno = EBADF;  // what a later call may leave behind
    say(out, "%d more\n", 2);
    const StatusT first = streamsChecked(out, err.stream);
    EXPECT_EQ(first.kind, StatusKindT::FAILED);
    EXPECT_EQ(err.text(), "stdout: No space left on device\n");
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
