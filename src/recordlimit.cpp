// How many records a job ranks, from the environment or the command line.
#include "recordlimit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Reads a record limit from text and derives from it how far a reader may go and how much room is
// made ahead. A given value goes before the environment variable, and that before the default;
// text that does not parse leaves the default in `limit` beside a USAGE status. Zero means no
// limit, which readLimitFor turns into SIZE_MAX for roomAhead to build on.
bool parseRecordLimit(const char* text, std::size_t& limit) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    std::size_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        const auto digit = static_cast<std::size_t>(*p - '0');
        // Tested before multiplying, so the count cannot wrap: with a SIZE_MAX of
        // 18446744073709551615, 1844674407370955161 may take a 5 but not a 6.
        if (value > (SIZE_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    limit = value;
    return true;
}

namespace {

// The message for a limit that is no count.
std::string badRecordLimit(const char* option, const char* text) {
    return std::string(option) + " wants a number of records (0 for no limit), not '" + text + "'\n";
}

StatusT recordLimitFromEnvironment(std::size_t& limit) {
    limit = DEFAULT_MAX_RECORDS;
    const char* text = std::getenv(MAX_RECORDS_VARIABLE);
    if (text == nullptr) {
        return StatusKindT::OK;
    }
    if (!parseRecordLimit(text, limit)) {
        limit = DEFAULT_MAX_RECORDS;
        return failure(badRecordLimit(MAX_RECORDS_VARIABLE, text), StatusKindT::USAGE);
    }
    return StatusKindT::OK;
}

}  // namespace

StatusT chooseRecordLimit(const char* given, std::size_t& limit) {
    if (given == nullptr) {
        return recordLimitFromEnvironment(limit);
    }
    if (!parseRecordLimit(given, limit)) {
        limit = DEFAULT_MAX_RECORDS;
        return failure(badRecordLimit("--max-records", given), StatusKindT::USAGE);
    }
    return StatusKindT::OK;
}

std::size_t readLimitFor(std::size_t limit) {
    constexpr std::size_t FACTOR = 64;
    return limit == 0 || limit > SIZE_MAX / FACTOR ? SIZE_MAX : FACTOR * limit;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): counts of records, each its own
std::size_t roomAhead(std::size_t expected, std::size_t held, std::size_t limit) {
    const std::size_t readable = readLimitFor(limit);
    // The difference is unsigned, hence the test. Limit 1000 makes 64000 readable: with 63990
    // held, 500 expected get room for 10.
    return std::min({expected, MAX_ROOM_AHEAD, readable > held ? readable - held : 0});
}
