// The reporter: the one writer of the error stream. Failures, rejected
// lines, warnings, questions and counts all go through it, at once and in
// order, so what the person reads interleaves with standard output as it
// happens.
#pragma once

#include <cstdio>
#include <string>

#include "status.hpp"

struct ReporterT {
    std::FILE* stream = nullptr;  // stderr in the programs, a memory stream in tests
    int writeErr = 0;             // the reason of its first failed write
    bool lossTold = false;        // that something never reached it was said
};

// The process's reporter, on the error stream.
ReporterT& errorReporter();

// A failure, once, as statusText has it; nothing for success.
void report(ReporterT& rep, const StatusT& s);
// A line or lines of text as they stand (printf format).
void tell(ReporterT& rep, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text as it stands, no format.
void tellText(ReporterT& rep, const std::string& text);
// Pushes out what waits, before the program reads an answer.
void flushReports(ReporterT& rep);
// False when something told never reached the stream.
bool reportsReached(ReporterT& rep);

// What a person is told when a signal ends the job during an entry:
// "NAME: K candidates were stored before the interruption". Called from the
// signal handler itself, so it formats and writes with async-signal-safe
// calls alone, straight to the error stream's descriptor.
void tellStoredAtInterruption(const char* name, long long count);
// "PATH: not removed: REASON", from a signal handler in the same way.
void tellNotRemovedAtInterruption(const char* path, int err);
// "PROGRAM: Cannot allocate memory", in the same way: no memory is left to
// format it with.
void tellOutOfMemory(const char* program);
