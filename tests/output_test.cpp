// Standard output as the programs own it: the first reason a write failed,
// and a failure told once.
#include "output.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "report.hpp"

namespace {

TEST(Output, KeepsTheFirstReasonAndTellsItOnce) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the write reaches the device inside sayText, so its reason is there to be
    // kept before errno changes. With a buffer the failure would not show until a flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    OutputT out(full);
    sayText(out, "a listing line\n");
    errno = EBADF;  // what a later call may leave behind
    say(out, "%d more\n", 2);
    const StatusT first = outputChecked(out);
    EXPECT_EQ(first, STATUS_FAILED);
    EXPECT_EQ(statusText(first), "stdout: No space left on device\n");
    // The second check still fails, but its text is empty, so a caller that checks again does not
    // print the reason twice.
    const StatusT again = outputChecked(out);
    EXPECT_EQ(again, STATUS_FAILED);
    EXPECT_EQ(statusText(again), "");
    std::fclose(full);
}

TEST(Output, AFailureTheBufferHidesIsFoundAtTheCheck) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    OutputT out(full);
    // The stream keeps its default buffer and the short line fits in it, so fputs succeeds and
    // writeErr is still 0 afterwards.
    drawOn(out, [](std::FILE* f) { std::fputs("buffered, not yet written\n", f); });
    EXPECT_EQ(out.writeErr, 0);
    EXPECT_EQ(statusText(outputChecked(out)), "stdout: No space left on device\n");
    std::fclose(full);
}

TEST(Output, EverythingArrived) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    OutputT out(f);
    say(out, "%s %d\n", "ab", 3);
    EXPECT_EQ(outputChecked(out), STATUS_OK);
    std::rewind(f);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ab 3\n");
    std::fclose(f);
}

}  // namespace
