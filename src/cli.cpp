// The command line of every program: options, usage, --help, --version,
// start-up and the check at the end of a run.
#include "cli.hpp"

#include <getopt.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "filelayer.hpp"
#include "report.hpp"
#include "signals.hpp"

#ifndef ADMISSION_VERSION
#define ADMISSION_VERSION "unknown"
#endif

namespace {

std::string optionLabel(const OptionT& o) {
    std::string label;
    if (o.shortName != 0) {
        label = std::string("-") + o.shortName + ", ";
    }
    label += std::string("--") + o.name;
    if (o.argName != nullptr) {
        label += std::string(" ") + o.argName;
    }
    return label;
}

}  // namespace

void startProgram(const ProgramT& program) {
    guardStandardDescriptors();
    endWhenMemoryRunsOut(program.name, STATUS_FAILED);
    signal(SIGPIPE, program.writesFiles ? SIG_IGN : SIG_DFL);
    if (program.writesFiles) {
        signal(SIGXFSZ, SIG_IGN);  // "File too large", not a silent death
    }
}

const char* programName(const ProgramT& program, int argc, char* argv[]) {
    return argc > 0 && argv[0] != nullptr ? argv[0] : program.name;
}

int parseCommandLine(const ProgramT& program, int argc, char* argv[], const OptionHandlerT& handle,
                     std::vector<const char*>& args) {
    args.clear();
    if (argc < 1) {
        return CLI_GO_ON;
    }
    // getopt_long hands back the row's index, past any character.
    constexpr int FIRST_ROW = 256;
    std::string shortOptions = program.optionsAnywhere ? "" : "+";
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < program.options.size(); ++i) {
        const OptionT& o = program.options[i];
        const int hasArg = o.argName != nullptr ? required_argument : no_argument;
        longOptions.push_back({o.name, hasArg, nullptr, FIRST_ROW + static_cast<int>(i)});
        if (o.shortName != 0) {
            shortOptions += o.shortName;
            if (hasArg == required_argument) {
                shortOptions += ':';
            }
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    opterr = 1;  // getopt names what is wrong in its own words
    int c = 0;
    while ((c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1) {
        std::size_t row = program.options.size();
        if (c >= FIRST_ROW) {
            row = static_cast<std::size_t>(c - FIRST_ROW);
        } else {
            for (std::size_t i = 0; i < program.options.size(); ++i) {
                if (program.options[i].shortName != 0 && program.options[i].shortName == c) {
                    row = i;
                }
            }
        }
        if (row >= program.options.size()) {
            tell(errorReporter(), "Try '%s --help' for more information.\n",
                 programName(program, argc, argv));
            return program.usageStatus;
        }
        const int status = handle(program.options[row].id, optarg);
        if (status != CLI_GO_ON) {
            return status;
        }
    }
    args.assign(argv + optind, argv + argc);
    return CLI_GO_ON;
}

std::string usageText(const ProgramT& program, const char* self) {
    std::string text;
    for (std::size_t i = 0; i < program.synopses.size(); ++i) {
        text += i == 0 ? "Usage: " : "       ";
        text += std::string(self) + " " + program.synopses[i] + "\n";
    }
    if (program.usageEnd != nullptr) {
        text += std::string(program.usageEnd) + "\n";
    }
    return text;
}

int usageError(const ProgramT& program, const char* self) {
    tellText(errorReporter(), usageText(program, self));
    return program.usageStatus;
}

int answerHelp(const ProgramT& program, const char* self, OutputT& out) {
    std::string text = usageText(program, self) + program.about;
    std::size_t width = 0;
    for (const OptionT& o : program.options) {
        width = std::max(width, optionLabel(o).size());
    }
    width += 2;
    for (const OptionT& o : program.options) {
        std::string label = optionLabel(o);
        label.resize(width, ' ');
        text += "  " + label;
        for (const char* h = o.help; *h != '\0'; ++h) {
            text += *h;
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
    return endOfRun(out, 0);
}

int answerVersion(const ProgramT& program, OutputT& out) {
    say(out, "%s %s\n", program.name, ADMISSION_VERSION);
    return endOfRun(out, 0);
}

StatusT streamsChecked(OutputT& out) {
    const StatusT output = outputChecked(out);
    if (!isOk(output)) {
        report(errorReporter(), output);
        return STATUS_FAILED;
    }
    ReporterT& rep = errorReporter();
    if (rep.lossTold) {
        return STATUS_FAILED;
    }
    if (!reportsReached(rep)) {
        // The failure may have passed; say at least that something is missing.
        rep.lossTold = true;
        tellText(rep, "stderr: write error\n");
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

int endOfRun(OutputT& out, int status) {
    const StatusT streams = streamsChecked(out);
    return status == 0 ? streams.exit : status;
}
