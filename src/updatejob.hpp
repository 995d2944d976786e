// A job that brings a candidate file up to date (admission-add,
// admission-edit, admission-withdraw): its command line, the places its
// lines are checked against, the new records put in place, and the end of
// the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "candfile.hpp"
#include "cli.hpp"
#include "job.hpp"
#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "sheetrows.hpp"

// The warning for a file that would hold more candidates than a run ranks;
// counts it in `warnings`.
void warnBeyondLimit(ReporterT& rep, const std::string& name, std::size_t total, std::size_t maxRecords,
                     int& warnings);

// The places that option codes are checked against: the file given, else
// "Places.txt" when the working directory has one, else none. A places file
// that does not read fails, with its message; what the reader says of its
// lines is told.
StatusT placesForChecks(JobT& job, const char* given, PlacesT& places, LineRulesT& rules);

struct UpdateOptionsT {
    const char* self = "";  // the name the program was started as
    LineRulesT rules;
    const char* scale = nullptr;
    const char* placesFile = nullptr;
    bool strict = false;
    bool csv = false;                  // the sources are CSV with a header
    const char* encoding = nullptr;    // their code page; null: UTF-8
    bool xlsx = false;                 // the sources are workbooks (.xlsx or .ods)
    const char* sheet = nullptr;       // the sheet of each; null: the first
    std::vector<const char*> columns;  // --column FIELD=HEADER, as given
    const char* join = nullptr;        // --join TEXT
    ColumnNamesT columnNames;          // what the two say
    bool newFile = false;              // --new: CANDFILE is to be a new candidate file
    std::vector<const char*> names;    // --name, in the order given
    std::vector<std::string> args;     // what follows the options
};
// The rows both programs take.
OptionT scaleOption(UpdateOptionsT& o);
OptionT placesOption(UpdateOptionsT& o);

// The exit statuses of every program that brings a candidate file up to
// date: 0 done, 1 a file cannot be used, 2 usage, 3 lines rejected or
// refused; in StatusKindT order.
inline constexpr ExitTableT UPDATE_EXITS = {{0, 1, 2, 1, 1, 3, 1, 1}};

// What sets each program apart: its command line, its options, and how many
// arguments follow them.
struct UpdateProgramT {
    ProgramT cli;
    std::vector<OptionT> (*options)(UpdateOptionsT& o);
    std::size_t minArgs;
    std::size_t maxArgs;
};
// What a job has done to its file, and the context it was handed.
struct UpdateJobT {
    JobT& job;
    bool committed = false;  // the candidate file is the new one
};
// The new records in the held file's place, once everything told so far
// reached the person: a message lost on the error stream (or a listing on
// standard output) fails the job with nothing changed.
StatusT commitRecords(UpdateJobT& update, HeldFileT& held, const std::vector<CandT>& recs);
// The same with the file `beside` it replaced first (replaceRecords).
StatusT commitRecords(UpdateJobT& update, HeldFileT& held, const std::vector<CandT>& recs, BesideT& beside);
// The whole of each of these programs in the context its main made: started as
// every program is, the options parsed (--help and --version answered at
// once), `job` run on them, its status reported and the standard streams
// checked at the end. Once the file is the new one, a message lost after it
// no longer fails the job: its status says what was done.
int runUpdate(JobT& context, int argc, char* argv[], const UpdateProgramT& program,
              StatusT (*job)(const UpdateOptionsT&, UpdateJobT&));
