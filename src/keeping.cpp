// Keeping a candidate file up to date: what admission-add and admission-edit
// share, from holding the file to their exit statuses.
#include "keeping.hpp"

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "csvread.hpp"
#include "report.hpp"

#ifndef ADMISSION_VERSION
// Runs a program that keeps a candidate file. runKeeping prepares the process, has parseOptions
// turn the command line into a KeepOptionsT, and passes that to the program's job, whose status
// becomes the exit status unless the standard streams failed. holdRecords and placesForChecks
// serve such jobs: each reports its own failure and returns false. What differs between programs
// comes in through KeepProgramT, whose flags decide alike which options are parsed and which are
// shown in the usage and help.
#define ADMISSION_VERSION "unknown"
#endif

namespace {

// The directory a path names a file in.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
    // examined counts as none.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool holdRecords(const std::string& name, MissingT missing, HeldFileT& held, std::vector<CandT>& recs,
                 bool& created, FileLayerT& files) {
    created = false;
    IoErrorT err;
    // The first try never creates, which is how a file that was already there is told from one
    // made here: `created` turns true only when the second try succeeds.
    HoldResultT hold = files.hold(name, false, held, err);
    const bool absent = hold == HOLD_CANNOT_OPEN && err.err == ENOENT;
    if (absent && missing == MissingT::CREATED) {
        // Replaces both `hold` and `err`, so a failed creation is reported with its own reason
        // rather than the earlier ENOENT.
        hold = files.hold(name, true, held, err);
        created = hold == HOLD_OK;
    }
    // A mistyped name must not start a file of its own; where its directory
    // is missing, --new would not help either.
    if (absent && missing == MissingT::REFUSED_NAMING_NEW && isDirectory(directoryOf(name))) {
        tell(errorReporter(), "%s: %s (give --new to start a new candidate file)\n", name.c_str(),
             std::strerror(err.err));
        return false;
    }
    // The records are read only once the file is held; a failed hold becomes a status here, so all
    // these outcomes share one report.
    const StatusT status = hold == HOLD_IN_USE ? inUse(name)
                           : hold != HOLD_OK   ? statusOf(err)
                                               : readHeldRecords(held, MAX_FILE_RECORDS, recs, files);
    report(errorReporter(), status);
    return isOk(status);
}

bool placesForChecks(const char* given, PlacesT& places, LineRulesT& rules) {
    const char* name = given != nullptr ? given : "Places.txt";
    struct stat st {};
    // Only the default file may be absent, and then the rules stay as they were. A missing file
    // that was named with --places goes on to readPlaces, as does a default file that stat fails
    // on for another reason.
    if (given == nullptr && stat(name, &st) != 0 && errno == ENOENT) {
        return true;
    }
    const StatusT status = readPlaces(name, places);
    if (!isOk(status)) {
        report(errorReporter(), status);
        return false;
    }
    // The rules keep a pointer to the caller's `places`, which must therefore outlive them. It is
    // set only after a successful read.
    rules.places = &places;
    rules.placesName = name;
    return true;
}

namespace {

void usage(const KeepProgramT& program, const char* self, std::FILE* out) {
    std::fprintf(out, "Usage: %s%s%s [--scale MIN,MAX] [--places FILE]%s %s\n", self,
                 program.takesNew ? " [--new]" : "", program.takesStrict ? " [--strict]" : "",
                 program.takesCsv ? " [--csv [--encoding NAME]]" : "", program.arguments);
}

void help(const KeepProgramT& program, const char* self) {
    usage(program, self, stdout);
    std::fputs(program.about, stdout);
    std::fputs(
        "  --scale MIN,MAX  warn about scores outside MIN to MAX (default 0,10)\n"
        "  --places FILE    check option codes against FILE (default Places.txt, if any)\n",
        stdout);
    if (program.takesNew) {
        std::fputs("  --new            start a new candidate file (CANDFILE missing or empty)\n", stdout);
    }
    if (program.takesStrict) {
        std::fputs("  --strict         add nothing unless every line is accepted without a warning\n",
                   stdout);
    }
    if (program.takesCsv) {
        std::fputs(
            "  --csv            read CSV with a header naming name, options, bac and avg\n"
            "  --encoding NAME  convert the CSV from the code page NAME (default UTF-8)\n",
            stdout);
    }
    std::fputs(
        "  --help           show this text\n"
        "  --version        show the version\n",
        stdout);
    std::fputs(program.statuses, stdout);
}

int usageError(const KeepProgramT& program, const char* self) {
    usage(program, self, stderr);
    return KEEP_USAGE;
}

// Returns -1 to go on, else the exit status.
int parseOptions(int argc, char* argv[], const KeepProgramT& program, KeepOptionsT& o) {
    const char* self = argc > 0 ? argv[0] : program.name;
    // Without arguments argv[0] is null, so messages fall back on the program's own name.
    if (argc == 0) {
        return usageError(program, self);
    }
    std::vector<option> longOptions = {
        {"scale", required_argument, nullptr, 's'},
        {"places", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    };
    // An option the program does not take stays out of the table, so getopt_long rejects it like
    // any unknown one.
    if (program.takesStrict) {
        longOptions.push_back({"strict", no_argument, nullptr, 'S'});
    }
    if (program.takesCsv) {
        longOptions.push_back({"csv", no_argument, nullptr, 'C'});
        longOptions.push_back({"encoding", required_argument, nullptr, 'E'});
    }
    if (program.takesNew) {
        longOptions.push_back({"new", no_argument, nullptr, 'N'});
    }
    // getopt_long reads the table up to this zero entry, so it must be pushed last.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    int c = 0;
    while ((c = getopt_long(argc, argv, "", longOptions.data(), nullptr)) != -1) {
        switch (c) {
            case 's':
                if (!parseScale(optarg, o.rules)) {
                    std::fprintf(stderr, "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n", self,
                                 optarg);
                    return KEEP_USAGE;
                }
                break;
            case 'p':
                o.placesFile = optarg;
                break;
            case 'S':
                o.strict = true;
                break;
            case 'C':
                o.csv = true;
                break;
            case 'E':
                o.encoding = optarg;
                break;
            case 'N':
                o.newFile = true;
                break;
            case 'h':
                help(program, self);
                // The text is the whole result of this run, so the exit status tells whether the
                // streams took it.
                return checkStandardStreams().exit;
            case 'V':
                std::printf("%s %s\n", program.name, ADMISSION_VERSION);
                return checkStandardStreams().exit;
            // getopt_long has already printed what was wrong with the option; the usage follows
            // it.
            default:
                return usageError(program, self);
        }
    }
    // By default getopt_long moves the operands behind the options, so "prog FILE --new" ends with
    // optind at 2 and FILE alone in `args`.
    o.args.assign(argv + optind, argv + argc);
    if (o.args.size() < program.minArgs || o.args.size() > program.maxArgs) {
        return usageError(program, self);
    }
    // Checked after the loop, so --encoding may come before --csv. An empty name counts as none
    // given.
    if (!o.encoding.empty() && !o.csv) {
        std::fprintf(stderr, "%s: --encoding is for --csv\n", self);
        return KEEP_USAGE;
    }
    if (!o.encoding.empty() && !canDecode(o.encoding)) {
        std::fprintf(stderr, "%s: --encoding: no conversion from '%s' to UTF-8\n", self, o.encoding.c_str());
        return KEEP_USAGE;
    }
    return -1;
}

}  // namespace

int runKeeping(int argc, char* argv[], const KeepProgramT& program, int (*job)(const KeepOptionsT&)) {
    // An open takes the lowest free descriptor, so this comes before any file is opened: with
    // descriptor 1 closed, a data file could become the standard output.
    guardStandardDescriptors();
    // A closed pipe is a failed write, reported like any other; so is a
    // write past the file-size limit ("File too large"), not a silent death.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    KeepOptionsT o;
    const int early = parseOptions(argc, argv, program, o);
    // Zero counts as an early end too, since --help and --version finish without running the job.
    if (early >= 0) {
        return early;
    }
    const int status = job(o);
    const StatusT streams = checkStandardStreams();
    // A stream failure only replaces success: 0 becomes 1, while a job's 3 for rejected lines
    // stays 3.
    return status == KEEP_OK && streams != STATUS_OK ? KEEP_UNUSABLE : status;
}
