#pragma once

// How a stage ended. The values are the program's exit statuses.
enum StatusT {
    STATUS_OK = 0,
    STATUS_FAILED = 1,     // a file that cannot be opened, read or written
    STATUS_BAD_COUNT = 2,  // the places count line is missing or no number
    STATUS_TOO_BIG = 3,    // more entries than a table can hold
};
