// What admission-show does with a file: the forms it draws, each with what
// it needs, and the one job that reads the file (and the places, and the
// earlier file of --changes), replays it where the form asks for a run, and
// draws the form. It changes nothing.
#pragma once

#include <cstddef>

#include "job.hpp"
#include "linecheck.hpp"
#include "recordlimit.hpp"
#include "status.hpp"

// The forms, each a view of the file or of what a run of it gives.
enum class FormKindT : unsigned char {
    LISTING,
    SUCCESSFUL,
    SUMMARY,
    WHY,
    BY_PLACE,
    WAITING,
    CHANGES,
    SEATS_LEFT,
    HTML,
    LINES,
    CHECK,
};

// Whether a form needs what a run of the file gives.
enum class RunT : unsigned char {
    NEVER,
    ALWAYS,
    UNLESS_RESULT,  // a result file counts as it stands, any other file as a run of it gives
    WITHIN_LIMIT,   // what a run gives, where a run would take the file
};

// The result files a form cannot answer from, refused with the file to give.
enum class RefusesT : unsigned char {
    NONE,
    UNSUCCESSFUL,  // a .ko file: it holds no place
    RESULTS,       // a .ok or .ko file: the form needs the candidates of a run
    RANKED,        // the same, for a form that ranks them as a run would
};

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table reads in this order
struct FormT {
    bool needsPlaces = false;
    RunT run = RunT::NEVER;
    bool csv = false;         // has a CSV form, and so a workbook form
    bool whole = false;       // takes no file with a cut-off end, as the run takes none
    bool placeLines = false;  // looks at the lines of the places file too
    RefusesT refuses = RefusesT::NONE;
    bool ofRecords = true;      // shows the records, or what they give, rather than something else
    bool sinceBefore = false;   // takes an earlier successful file before the file
    bool outcomesOnly = false;  // reads of a replay the outcomes alone, not the records it ranks
};
const FormT& formOf(FormKindT kind);

// What the command line asks for.
struct ShowOptionsT {
    FormKindT form = FormKindT::LISTING;
    const char* file = nullptr;
    const char* before = nullptr;  // the earlier successful file of --changes
    const char* places = "Places.txt";
    bool csv = false;
    bool xlsx = false;
    bool bom = false;
    bool semicolon = false;
    const char* title = nullptr;                   // the results page's, or null
    LineRulesT rules;                              // the scale of --check
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // what a replay ranks
};

// Draws the form of `o` on standard output; what it has to say goes to
// the error stream. A failure comes back with what the person is to be told.
StatusT showFile(JobT& job, const ShowOptionsT& o);
