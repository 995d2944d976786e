// Keeping a candidate file up to date: what admission-add and admission-edit
// share, from holding the file to their exit statuses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli.hpp"
#include "filelayer.hpp"
#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"

// Exit statuses of both programs.
enum KeepStatusT {
    KEEP_OK = 0,
    KEEP_UNUSABLE = 1,  // a file that cannot be used; nothing changed
    KEEP_USAGE = 2,
    KEEP_REJECTED = 3,  // lines rejected or warned about, and not taken
};

// What becomes of a candidate file that does not exist.
enum class MissingT {
    REFUSED = 0,             // "name: No such file or directory"
    REFUSED_NAMING_NEW = 1,  // the same, and the way to start one (--new)
    CREATED = 2,
};
// Holds `name` and reads its records, with the messages a run gives: in
// use by another run, not a file of candidate records, "name: reason", and
// "Too many records" far beyond what a run with `maxRecords` ranks.
// `created` says whether a missing file was created.
bool holdRecords(const std::string& name, MissingT missing, HeldFileT& held, std::vector<CandT>& recs,
                 bool& created, FileLayerT& files = systemFiles(),
                 std::size_t maxRecords = DEFAULT_MAX_RECORDS);

// The warning for a file that would hold more candidates than a run ranks;
// counts it in `warnings`.
void warnBeyondLimit(const std::string& name, std::size_t total, std::size_t maxRecords, int& warnings);

// The places that option codes are checked against: the file given, else
// "Places.txt" when the working directory has one, else none. A places file
// that does not read fails, with its message.
bool placesForChecks(const char* given, PlacesT& places, LineRulesT& rules);

// Ids of the options both programs know.
enum KeepOptionIdT {
    KEEP_OPT_SCALE = 1,
    KEEP_OPT_PLACES,
    KEEP_OPT_STRICT,
    KEEP_OPT_CSV,
    KEEP_OPT_ENCODING,
    KEEP_OPT_NEW,
};
inline constexpr OptionT SCALE_OPTION = {
    "scale", "MIN,MAX", "warn about scores outside MIN to MAX (default 0,10)", KEEP_OPT_SCALE};
inline constexpr OptionT PLACES_OPTION = {
    "places", "FILE", "check option codes against FILE (default Places.txt, if any)", KEEP_OPT_PLACES};

// What sets each program apart: its command line, and how many arguments
// follow the options.
struct KeepProgramT {
    ProgramT cli;
    std::size_t minArgs;
    std::size_t maxArgs;
};
struct KeepOptionsT {
    LineRulesT rules;
    const char* placesFile = nullptr;
    bool strict = false;
    bool csv = false;               // the sources are CSV with a header
    std::string encoding;           // their code page; empty: UTF-8
    bool newFile = false;           // --new: CANDFILE is to be a new candidate file
    std::vector<std::string> args;  // what follows the options
};
// What a job has done to its file, and the standard output it owns.
struct KeepJobT {
    OutputT& out;
    bool committed = false;  // the candidate file is the new one
};
// The new records in the held file's place, once everything told so far
// reached the person: a message lost on the error stream (or a listing on
// standard output) fails the job with nothing changed.
StatusT replaceKept(KeepJobT& job, HeldFileT& held, const std::vector<CandT>& recs,
                    FileLayerT& files = systemFiles());
// The whole of either program: started as every program is, the options
// parsed (--help and --version answered at once), `job` run on them, and
// the standard streams checked at the end. Once the file is the new one, a
// message lost after it no longer fails the job: its status says what was
// done.
int runKeeping(int argc, char* argv[], const KeepProgramT& program,
               int (*job)(const KeepOptionsT&, KeepJobT&));
