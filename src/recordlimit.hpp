// How many records a job ranks: 1000 unless a site sets its own default in
// ADMISSION_MAX_RECORDS or the command line says otherwise; 0 lifts the
// limit, so the machine's memory is the only one.
#pragma once

#include <cstddef>
#include <string>

#include "status.hpp"

constexpr std::size_t DEFAULT_MAX_RECORDS = 1000;
constexpr const char* MAX_RECORDS_VARIABLE = "ADMISSION_MAX_RECORDS";

// A count of records written in decimal digits only: no sign, no blanks,
// nothing behind it, and within the range of std::size_t.
bool parseRecordLimit(const char* text, std::size_t& limit);

// The limit a job takes: `given` (the --max-records value) when there is
// one, else ADMISSION_MAX_RECORDS when it is set, else the default. A value
// that is no count fails as USAGE, with a message naming where it came from.
StatusT chooseRecordLimit(const char* given, std::size_t& limit);

// More records than `limit` allows; nothing is beyond no limit.
inline bool beyondLimit(std::size_t count, std::size_t limit) { return limit != 0 && count > limit; }

// How many records a reader takes before it refuses a file without reading
// it: far beyond what a job ranks, so a listing would help nobody; any
// number (SIZE_MAX) with no limit.
std::size_t readLimitFor(std::size_t limit);

// The most records room is made for before they are read: about two
// million (224 MiB of records), more than a national admission holds; a
// batch beyond it grows its room as it comes.
constexpr std::size_t MAX_ROOM_AHEAD = std::size_t{1} << 21;

// Room for the `expected` records a batch seems to bring to a file of
// `held`: no more than a reader of the file under `limit` would take, nor
// than MAX_ROOM_AHEAD, so a size that lies cannot take the memory.
std::size_t roomAhead(std::size_t expected, std::size_t held, std::size_t limit);
