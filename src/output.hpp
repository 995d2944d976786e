// Standard output as a program's main owns it: listings, tables and prompts
// go there, and whether all of it arrived is known before anything is
// committed.
#pragma once

#include <cstdio>
#include <string_view>

#include "status.hpp"

struct OutputT {
    std::FILE* stream = nullptr;  // stdout in the programs, a memory stream in tests
    int writeErr = 0;             // the reason of its first failed write
    bool told = false;            // its failure was reported: once is enough
    explicit OutputT(std::FILE* s) : stream(s) {}
    OutputT(const OutputT&) = delete;
    OutputT& operator=(const OutputT&) = delete;
};

// Keeps `writeErr` the reason of the first failed write: errno right after
// it, or EIO where errno says nothing.
void keepFirstWriteError(int& writeErr, bool worked);

// Text as it stands, and the system's printf formats.
void sayText(OutputT& out, std::string_view text);
void say(OutputT& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whatever `draw` writes to the stream, a view or a listing, checked right
// after it, before another system call can change errno.
template <class DrawT>
void drawOn(OutputT& out, const DrawT& draw) {
    draw(out.stream);
    keepFirstWriteError(out.writeErr, std::ferror(out.stream) == 0);
}
// Pushes out what waits, before the program reads an answer.
void flushOutput(OutputT& out);
// Everything written so far reached the stream; otherwise "stdout: reason"
// the first time it is asked, a bare failure after.
StatusT outputChecked(OutputT& out);
