// The exit status of each program, in one table apiece. The library's
// failures carry the run's numbers (status.hpp); a program gives them as
// its table says.
#pragma once

#include "status.hpp"

// admission
namespace run_exit {
constexpr int OK = STATUS_OK;
constexpr int FAILED = STATUS_FAILED;        // a file that cannot be used, usage, in use
constexpr int USAGE = STATUS_FAILED;         // a bad command line
constexpr int BAD_COUNT = STATUS_BAD_COUNT;  // the places count line is missing or no number
constexpr int TOO_BIG = STATUS_TOO_BIG;      // too many places or records
}  // namespace run_exit

// admission-show
namespace show_exit {
constexpr int OK = 0;
constexpr int FAILED = 1;  // a file that cannot be read, or no candidate file
constexpr int USAGE = 2;   // also the places count line's status
constexpr int TOO_BIG = 3;
constexpr int FINDINGS = 3;  // --check found something
constexpr int CHANGED = 4;   // --changes found outcomes that differ
}  // namespace show_exit

// admission-add and admission-edit
namespace keep_exit {
constexpr int OK = 0;
constexpr int UNUSABLE = 1;  // a file that cannot be used; nothing changed
constexpr int USAGE = 2;
constexpr int REJECTED = 3;  // lines were rejected (or, with --strict, warned about)
}  // namespace keep_exit
