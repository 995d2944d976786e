// How a job ended: the one value every fallible function of the library
// returns. A failure carries what the person is told: the file and the
// system's reason ("file: reason"), or a whole message; the program's main
// hands it to the reporter once. The library never prints it.
#pragma once

#include <string>

// The exit statuses a library failure calls for; each program's own table
// (exits.hpp) says which of them it gives.
constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;     // a file that cannot be opened, read or written
constexpr int STATUS_BAD_COUNT = 2;  // the places count line is missing or no number
constexpr int STATUS_TOO_BIG = 3;    // more entries than a table can hold

struct StatusT {
    int exit = STATUS_OK;  // the exit status it calls for; STATUS_OK is success
    std::string file;      // the file it concerns, for "file: reason"
    int err = 0;           // the system's reason, an errno value
    std::string reason;    // the reason in words, where no errno says it
    std::string message;   // the whole text, line breaks included, when it is not "file: reason"
    StatusT() = default;
    // A bare exit status: a failure whose text the person already has.
    // cppcheck-suppress noExplicitConstructor
    StatusT(int exitStatus) : exit(exitStatus) {}  // NOLINT(google-explicit-constructor)
};
inline bool operator==(const StatusT& s, int exitStatus) { return s.exit == exitStatus; }
inline bool isOk(const StatusT& s) { return s.exit == STATUS_OK; }

// "file: reason" with the reason of errno value `err`.
StatusT systemError(const std::string& file, int err, int exit = STATUS_FAILED);
// The same with the current errno.
StatusT lastSystemError(const std::string& file, int exit = STATUS_FAILED);
// "file: reason" with a reason in words ("Not a regular file").
StatusT fileError(const std::string& file, const std::string& reason, int exit = STATUS_FAILED);
// A whole message, given with its line breaks.
StatusT failure(const std::string& message, int exit);
// The text a status stands for: "file: reason\n", or its message.
std::string statusText(const StatusT& s);
