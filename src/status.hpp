// How a job ended: the one value every fallible function of the library
// returns. A failure has a kind, what went wrong, and carries what the
// person is told: the file and the system's reason ("file: reason"), or a
// whole message. The program's main reports it once and maps its kind to
// the program's exit status; the library never prints it.
#pragma once

#include <string>

// What went wrong, one kind for each row of the programs' exit tables.
enum class StatusKindT {
    OK = 0,
    FAILED,     // a file that cannot be opened, read or written, or in use
    USAGE,      // a command line that asks for what cannot be done
    BAD_COUNT,  // the places count line is missing or no number
    TOO_BIG,    // more places or records than a table or a run takes
    REJECTED,   // lines rejected (or, with --strict, warned about): nothing taken
    FINDINGS,   // the check found something
    CHANGED,    // outcomes differ from those of an earlier run
};

struct StatusT {
    StatusKindT kind = StatusKindT::OK;
    std::string file;     // the file it concerns, for "file: reason"
    int err = 0;          // the system's reason, an errno value
    std::string reason;   // the reason in words, where no errno says it
    std::string message;  // the whole text, line breaks included, when it is not "file: reason"
    StatusT() = default;
    // A bare kind: a failure whose text the person already has, or none.
    // cppcheck-suppress noExplicitConstructor
    StatusT(StatusKindT k) : kind(k) {}  // NOLINT(google-explicit-constructor)
    bool ok() const { return kind == StatusKindT::OK; }
};

// "file: reason" with the reason of errno value `err`.
StatusT systemError(const std::string& file, int err, StatusKindT kind = StatusKindT::FAILED);
// The same with the current errno.
StatusT lastSystemError(const std::string& file, StatusKindT kind = StatusKindT::FAILED);
// "file: reason" with a reason in words ("Not a regular file").
StatusT fileError(const std::string& file, const std::string& reason, StatusKindT kind = StatusKindT::FAILED);
// A whole message, given with its line breaks.
StatusT failure(const std::string& message, StatusKindT kind);
// The text a status stands for: "file: reason\n", or its message; nothing
// for success or a bare kind.
std::string statusText(const StatusT& s);

// A program's exit status for each kind, in StatusKindT order.
struct ExitTableT {
    int status[8];
    int of(StatusKindT kind) const { return status[static_cast<int>(kind)]; }
};
