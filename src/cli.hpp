// The command line of every program: one table of options gives the
// getopt_long table, the usage lines and --help; the same --version, the
// same start-up and the same check of the standard streams at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "output.hpp"
#include "status.hpp"

// Ids every table uses for the two options all programs take.
constexpr int CLI_HELP = 1000;
constexpr int CLI_VERSION = 1001;
constexpr int CLI_MAX_RECORDS = 1002;
// What an option handler returns to let the parse go on.
constexpr int CLI_GO_ON = -1;

struct OptionT {
    const char* name;     // the long name, without "--"
    const char* argName;  // what the option takes, as the help names it; null: nothing
    const char* help;     // the help text; a line break starts a line under the first
    int id;               // handed to the program's handler
    char shortName = 0;   // 0: none
};

// The rows most programs take as they stand.
inline constexpr OptionT HELP_OPTION = {"help", nullptr, "show this text", CLI_HELP};
inline constexpr OptionT VERSION_OPTION = {"version", nullptr, "show the version", CLI_VERSION};
inline constexpr OptionT MAX_RECORDS_OPTION = {"max-records", "N",
                                               "rank at most N records, 0 for no limit (default 1000,\n"
                                               "or ADMISSION_MAX_RECORDS when it is set)",
                                               CLI_MAX_RECORDS};

struct ProgramT {
    const char* name;                       // as --version and a missing argv[0] show it
    std::span<const char* const> synopses;  // the usage lines after the program's name, options included
    const char* usageEnd;                   // a line after them; null: none
    const char* about;                      // --help: what the program does
    const char* helpEnd;                    // --help: after the options; null: nothing
    std::span<const OptionT> options;       // in the order --help lists them
    bool optionsAnywhere;                   // false: options end at the first other argument
    // A program that writes files reports a closed pipe and a write past the
    // file-size limit as failed writes; any other dies quietly of SIGPIPE,
    // as cat does.
    bool writesFiles;
    int usageStatus;  // the exit status of a bad command line
};

// Standard descriptors guarded, and SIGPIPE and SIGXFSZ as the program wants them.
void startProgram(const ProgramT& program);

// The name the program was started as, or its own when there is none.
const char* programName(const ProgramT& program, int argc, char* argv[]);

// Returns CLI_GO_ON or the exit status the program ends with.
using OptionHandlerT = std::function<int(int id, const char* arg)>;

// Parses the options of `argv`, handing each to `handle` in order; what is
// no option goes to `args`. A bad option gets getopt's own message and a
// line that points to --help, and the program's usage status. Returns
// CLI_GO_ON, or the exit status the program ends with.
int parseCommandLine(const ProgramT& program, int argc, char* argv[], const OptionHandlerT& handle,
                     std::vector<const char*>& args);

// The usage lines.
std::string usageText(const ProgramT& program, const char* self);
// The usage lines on the error stream; returns the usage status.
int usageError(const ProgramT& program, const char* self);
// --help and --version on standard output; each returns the exit status,
// with standard output checked.
int answerHelp(const ProgramT& program, const char* self, OutputT& out);
int answerVersion(const ProgramT& program, OutputT& out);

// The exit status of a run that ended with `status`: a failure stands, and
// a success stands only when the standard streams took everything.
int endOfRun(OutputT& out, int status);
// Standard output and the error stream took everything written to them:
// what is lost is said, once, and fails the job. A job that commits files
// asks before the commit, so nothing changes after a listing went missing.
StatusT streamsChecked(OutputT& out);
