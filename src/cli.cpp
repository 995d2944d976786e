// The command line of every program: option rows, usage, --help, --version,
// start-up and the end of a run.
#include "cli.hpp"

#include <getopt.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "process.hpp"
#include "recordlimit.hpp"

#ifndef ADMISSION_VERSION
// Used when the build defines no version; answerVersion prints it after the program's name.
#define ADMISSION_VERSION "unknown"
#endif

OptionT helpOption(const char* help) { return {"help", nullptr, help, OptionKindT::HELP}; }

OptionT versionOption() { return {"version", nullptr, "show the version", OptionKindT::VERSION}; }

OptionT recordLimitOption(std::size_t* limit, const char* help) {
    OptionT o{"max-records", "N",
              help != nullptr ? help
                              : "rank at most N records, 0 for no limit (default 1000,\n"
                                "or ADMISSION_MAX_RECORDS when it is set)",
              OptionKindT::RECORD_LIMIT};
    // Set by name because limit is the last member: the row's flag, text and texts pointers before
    // it stay null.
    o.limit = limit;
    return o;
}

namespace {

// answerHelp calls this once to measure and once to print, so the column width always fits the
// labels. "--max-records N" is 15 characters.
std::string optionLabel(const OptionT& o) {
    std::string label = std::string("--") + o.name;
    if (o.argName != nullptr) {
        label += std::string(" ") + o.argName;
    }
    return label;
}

}  // namespace

void startProgram(const ProgramT& program) {
    guardStandardDescriptors();
    endWhenMemoryRunsOut(program.name, program.exits.of(StatusKindT::FAILED));
    // A program inherits an ignored SIGPIPE from whoever started it, so the default is set
    // explicitly too. When ignored, a write to a closed pipe fails with EPIPE and the program can
    // report it.
    signal(SIGPIPE, program.writesFiles ? SIG_IGN : SIG_DFL);
    catchFileSizeLimit();  // "File too large", not a silent death
}

const char* programName(const ProgramT& program, int argc, char* argv[]) {
    return argc > 0 && argv[0] != nullptr ? argv[0] : program.name;
}

StatusT parseCommandLine(const ProgramT& program, std::span<const OptionT> options, int argc, char* argv[],
                         ReporterT& rep, CommandLineT& cl) {
    // Cleared and named before the first return, so the caller finds a usable self even after an
    // error.
    cl = CommandLineT{};
    cl.self = programName(program, argc, argv);
    // With no argv[0] there is nothing to parse, and optind, which starts at 1, would put argv +
    // optind past the end below.
    if (argc < 1) {
        return StatusKindT::OK;
    }
    // getopt_long hands back the row's index, past any character it uses
    // for what is wrong.
    constexpr int FIRST_ROW = 256;
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const int hasArg = options[i].argName != nullptr ? required_argument : no_argument;
        // Row 0 comes back as 256 and row 3 as 259, while getopt's '?' is 63 and so stays below
        // every row.
        longOptions.push_back({options[i].name, hasArg, nullptr, FIRST_ROW + static_cast<int>(i)});
    }
    // getopt_long takes no length; it stops at this row of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    const char* limitText = nullptr;
    const OptionT* limitRow = nullptr;
    opterr = 1;  // getopt names what is wrong in its own words
    int c = 0;
    // A leading "+" stops parsing at the first argument that is no option. With "", GNU getopt
    // moves such arguments behind the options as it goes. The position is kept in the global
    // optind.
    while ((c = getopt_long(argc, argv, program.optionsAnywhere ? "" : "+", longOptions.data(), nullptr)) !=
           -1) {
        // Reached for an unknown option or a missing argument. getopt has already printed what is
        // wrong, so only the pointer to --help is added.
        if (c < FIRST_ROW || static_cast<std::size_t>(c - FIRST_ROW) >= options.size()) {
            say(rep, "Try '%s --help' for more information.\n", cl.self);
            return StatusKindT::USAGE;
        }
        const OptionT& o = options[static_cast<std::size_t>(c - FIRST_ROW)];
        // The kind decides which pointer of the row is followed, so a row must carry the target
        // that belongs to its kind. The texts stored are pointers into argv, not copies.
        switch (o.kind) {
            case OptionKindT::FLAG:
                *o.flag = true;
                break;
            case OptionKindT::TEXT:
                *o.text = optarg;
                break;
            case OptionKindT::TEXTS:
                o.texts->push_back(optarg);
                break;
            case OptionKindT::HELP:
                cl.help = true;
                break;
            case OptionKindT::VERSION:
                cl.version = true;
                break;
            case OptionKindT::RECORD_LIMIT:
                // Only remembered here and judged after the loop: the last one given counts, and a
                // bad number does not get in the way of --help.
                limitText = optarg;
                limitRow = &o;
                break;
        }
        // What follows on the command line is not looked at, so "--help --bogus" still succeeds;
        // cl.args stays empty and the record limit is not chosen.
        if (program.answersAtOnce && (cl.help || cl.version)) {
            return StatusKindT::OK;
        }
    }
    cl.args.assign(argv + optind, argv + argc);
    // The row is looked up even when the option was not given, since the environment variable or
    // the default must still reach *limit. limitText is then null.
    for (const OptionT& o : options) {
        limitRow = o.kind == OptionKindT::RECORD_LIMIT ? &o : limitRow;
    }
    if (limitRow != nullptr && !cl.help && !cl.version) {
        const StatusT limit = chooseRecordLimit(limitText, *limitRow->limit);
        if (!limit.ok()) {
            report(rep, limit);
            return StatusKindT::USAGE;
        }
    }
    return StatusKindT::OK;
}

std::string usageText(const ProgramT& program, const char* self) {
    std::string text;
    for (std::size_t i = 0; i < program.synopses.size(); ++i) {
        // Seven blanks, as wide as "Usage: ", line up the further synopses.
        text += i == 0 ? "Usage: " : "       ";
        text += std::string(self) + " " + program.synopses[i] + "\n";
    }
    if (program.usageEnd != nullptr) {
        text += std::string(program.usageEnd) + "\n";
    }
    return text;
}

StatusT usageError(const ProgramT& program, const char* self, ReporterT& rep) {
    sayText(rep, usageText(program, self));
    return StatusKindT::USAGE;
}

void answerHelp(const ProgramT& program, std::span<const OptionT> options, const char* self, OutputT& out) {
    std::string text = usageText(program, self) + program.about;
    std::size_t width = 0;
    for (const OptionT& o : options) {
        width = std::max(width, optionLabel(o).size());
    }
    // Two blanks part the longest label from its help. If that label has 15 characters, the column
    // is 17 wide and "--help" gets 11 blanks after it.
    width += 2;
    for (const OptionT& o : options) {
        std::string label = optionLabel(o);
        label.resize(width, ' ');
        text += "  " + label;
        for (const char* h = o.help; *h != '\0'; ++h) {
            text += *h;
            // Later lines are indented by the column and the two blanks before each label, 19 for
            // a column of 17. A break that ends the text gets no indent.
            if (*h == '\n' && h[1] != '\0') {
                text += std::string(width + 2, ' ');
            }
        }
        text += '\n';
    }
    if (program.helpEnd != nullptr) {
        text += program.helpEnd;
    }
    sayText(out, text);
}

void answerVersion(const ProgramT& program, OutputT& out) {
    say(out, "%s %s\n", program.name, ADMISSION_VERSION);
}

int endProgram(const ProgramT& program, JobT& job, const StatusT& status) {
    report(job.rep, status);
    if (!status.ok()) {
        // Said now: a signal from here on must not say it again.
        const SignalsBlockedT blocked;
        tellAtEndingSignal(nullptr);
    }
    // Where the answer is what the job wrote, a lost stream leaves no answer.
    const bool answered = status.ok() || status.kind == StatusKindT::REJECTED ||
                          status.kind == StatusKindT::FINDINGS || status.kind == StatusKindT::CHANGED;
    // Checked after the report, so that a message the error stream did not take counts as well.
    const StatusT streams = streamsChecked(job.out, job.rep);
    // A failure or a usage error keeps its own exit status even when a stream was lost too.
    return program.exits.of(answered && !streams.ok() ? streams.kind : status.kind);
}
