// The command line of every program: one table of option rows, each naming
// what it fills, gives the getopt_long table, the usage lines and --help;
// the same --version, the same record limit, the same start-up and the same
// end: the status reported once, the standard streams checked, the exit
// status from the program's table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "job.hpp"
#include "status.hpp"

// What an option row fills when the option is given.
enum class OptionKindT {
    FLAG,          // *flag = true
    TEXT,          // *text = the argument; the last one given counts
    TEXTS,         // the argument appended to *texts
    HELP,          // --help
    VERSION,       // --version
    RECORD_LIMIT,  // --max-records N, else ADMISSION_MAX_RECORDS, else the default, into *limit
};

struct OptionT {
    const char* name;     // the long name, without "--"
    const char* argName;  // what the option takes, as the help names it; null: nothing
    const char* help;     // the help text; a line break starts a line under the first
    OptionKindT kind = OptionKindT::FLAG;
    bool* flag = nullptr;
    const char** text = nullptr;
    std::vector<const char*>* texts = nullptr;
    std::size_t* limit = nullptr;
};

// Rows as programs write them.
inline OptionT flagOption(const char* name, const char* help, bool* flag) {
    return {name, nullptr, help, OptionKindT::FLAG, flag};
}
inline OptionT textOption(const char* name, const char* argName, const char* help, const char** text) {
    return {name, argName, help, OptionKindT::TEXT, nullptr, text};
}
inline OptionT textsOption(const char* name, const char* argName, const char* help,
                           std::vector<const char*>* texts) {
    return {name, argName, help, OptionKindT::TEXTS, nullptr, nullptr, texts};
}
OptionT helpOption(const char* help = "show this text");
OptionT versionOption();
// --max-records N, with the help of a program that ranks, or the help
// given, for a program that only keeps the limit of a run.
OptionT recordLimitOption(std::size_t* limit, const char* help = nullptr);

struct ProgramT {
    const char* name;                       // as --version and a missing argv[0] show it
    std::span<const char* const> synopses;  // the usage lines after the program's name, options included
    const char* usageEnd;                   // a line after them; null: none
    const char* about;                      // --help: what the program does
    const char* helpEnd;                    // --help: after the options; null: nothing
    bool optionsAnywhere;                   // false: options end at the first other argument
    // --help and --version answered as soon as they are met, not after the
    // whole command line was read.
    bool answersAtOnce;
    // A program that writes files reports a closed pipe as a failed write;
    // any other dies quietly of SIGPIPE, as cat does. A write past the
    // file-size limit is a failed write in every program.
    bool writesFiles;
    ExitTableT exits;  // the exit status of each kind of status
};

// Standard descriptors guarded, memory running out answered, and SIGPIPE and
// SIGXFSZ as the program wants them.
void startProgram(const ProgramT& program);

// The name the program was started as, or its own when there is none.
const char* programName(const ProgramT& program, int argc, char* argv[]);

// What the command line asks for beyond what the rows filled.
struct CommandLineT {
    const char* self = "";          // the program's name as started
    std::vector<const char*> args;  // what is no option, in order
    bool help = false;              // --help given
    bool version = false;           // --version given
};

// Parses the options of `argv` into their rows' targets, in order; what is
// no option goes to `cl.args`. A bad option gets getopt's own message and a
// line that points to --help; a record limit that is no count gets its
// message; both come back as a USAGE status, told already.
StatusT parseCommandLine(const ProgramT& program, std::span<const OptionT> options, int argc, char* argv[],
                         ReporterT& rep, CommandLineT& cl);

// The usage lines.
std::string usageText(const ProgramT& program, const char* self);
// The usage lines on the error stream; returns the bare USAGE status.
StatusT usageError(const ProgramT& program, const char* self, ReporterT& rep);
// --help and --version on standard output.
void answerHelp(const ProgramT& program, std::span<const OptionT> options, const char* self, OutputT& out);
void answerVersion(const ProgramT& program, OutputT& out);

// The end of every program: `status` reported once, the standard streams
// checked, and the exit status of the program's table; a success stands
// only when the streams took everything.
int endProgram(const ProgramT& program, JobT& job, const StatusT& status);
