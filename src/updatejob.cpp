// Keeping a candidate file up to date: what admission-add and admission-edit
// share, from holding the file to their exit statuses.
#include "updatejob.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "csvread.hpp"
#include "recordlimit.hpp"
#include "report.hpp"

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
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool holdRecords(const std::string& name, MissingT missing, HeldFileT& held, std::vector<CandT>& recs,
                 bool& created, FileLayerT& files, std::size_t maxRecords) {
    created = false;
    StatusT why;
    HoldResultT hold = files.hold(name, false, held, why);
    const bool absent = hold == HOLD_CANNOT_OPEN && why.err == ENOENT;
    if (absent && missing == MissingT::CREATED) {
        hold = files.hold(name, true, held, why);
        created = hold == HOLD_OK;
    }
    // A mistyped name must not start a file of its own; where its directory
    // is missing, --new would not help either.
    if (absent && missing == MissingT::REFUSED_NAMING_NEW && isDirectory(directoryOf(name))) {
        tell(errorReporter(), "%s: %s (give --new to start a new candidate file)\n", name.c_str(),
             std::strerror(why.err));
        return false;
    }
    const StatusT status = hold == HOLD_IN_USE ? inUse(name)
                           : hold != HOLD_OK   ? why
                                               : readHeldRecords(held, readLimitFor(maxRecords), recs, files);
    report(errorReporter(), status);
    return isOk(status);
}

void warnBeyondLimit(const std::string& name, std::size_t total, std::size_t maxRecords, int& warnings) {
    if (beyondLimit(total, maxRecords)) {
        // Keeping is allowed, but no run would take the file as it is.
        tell(errorReporter(), "%s: warning: %s\n", name.c_str(), tooManyWarning(total, maxRecords).c_str());
        ++warnings;
    }
}

bool placesForChecks(const char* given, PlacesT& places, LineRulesT& rules) {
    const char* name = given != nullptr ? given : "Places.txt";
    struct stat st {};
    if (given == nullptr && stat(name, &st) != 0 && errno == ENOENT) {
        return true;
    }
    const StatusT status = readPlaces(name, places);
    if (!isOk(status)) {
        report(errorReporter(), status);
        return false;
    }
    rules.places = &places;
    rules.placesName = name;
    return true;
}

namespace {

// Returns CLI_GO_ON to go on, else the exit status.
int parseOptions(int argc, char* argv[], const KeepProgramT& program, KeepOptionsT& o, OutputT& out) {
    const char* self = programName(program.cli, argc, argv);
    if (argc == 0) {
        return usageError(program.cli, self);
    }
    std::vector<const char*> args;
    const char* maxRecords = nullptr;
    const int early = parseCommandLine(
        program.cli, argc, argv,
        [&](int id, const char* arg) {
            switch (id) {
                case KEEP_OPT_SCALE:
                    if (!parseScale(arg, o.rules)) {
                        tell(errorReporter(), "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n",
                             self, arg);
                        return static_cast<int>(KEEP_USAGE);
                    }
                    break;
                case KEEP_OPT_PLACES:
                    o.placesFile = arg;
                    break;
                case KEEP_OPT_STRICT:
                    o.strict = true;
                    break;
                case KEEP_OPT_CSV:
                    o.csv = true;
                    break;
                case KEEP_OPT_ENCODING:
                    o.encoding = arg;
                    break;
                case KEEP_OPT_NEW:
                    o.newFile = true;
                    break;
                case CLI_MAX_RECORDS:
                    maxRecords = arg;
                    break;
                case CLI_HELP:
                    return answerHelp(program.cli, self, out);
                case CLI_VERSION:
                    return answerVersion(program.cli, out);
                default:
                    break;
            }
            return CLI_GO_ON;
        },
        args);
    if (early != CLI_GO_ON) {
        return early;
    }
    const StatusT limit = chooseRecordLimit(maxRecords, o.rules.maxRecords, KEEP_USAGE);
    if (limit != STATUS_OK) {
        report(errorReporter(), limit);
        return limit.exit;
    }
    o.args.assign(args.begin(), args.end());
    if (o.args.size() < program.minArgs || o.args.size() > program.maxArgs) {
        return usageError(program.cli, self);
    }
    if (!o.encoding.empty() && !o.csv) {
        tell(errorReporter(), "%s: --encoding is for --csv\n", self);
        return KEEP_USAGE;
    }
    if (!o.encoding.empty() && !canDecode(o.encoding)) {
        tell(errorReporter(), "%s: --encoding: no conversion from '%s' to UTF-8\n", self, o.encoding.c_str());
        return KEEP_USAGE;
    }
    return CLI_GO_ON;
}

}  // namespace

StatusT replaceKept(KeepJobT& job, HeldFileT& held, const std::vector<CandT>& recs, FileLayerT& files) {
    StatusT streams = streamsChecked(job.out);
    if (!isOk(streams)) {
        return streams;
    }
    StatusT status = replaceRecords(held, recs, files);
    job.committed = isOk(status);
    return status;
}

int runKeeping(int argc, char* argv[], const KeepProgramT& program,
               int (*job)(const KeepOptionsT&, KeepJobT&)) {
    startProgram(program.cli);
    OutputT out(stdout);
    KeepOptionsT o;
    const int early = parseOptions(argc, argv, program, o, out);
    if (early != CLI_GO_ON) {
        return early;
    }
    KeepJobT kept{out};
    const int status = job(o, kept);
    if (kept.committed) {
        flushReports(errorReporter());
        return status;
    }
    return endOfRun(out, status);
}
