// admission CANDFILE: one admission run, from the places table and the
// candidate file to the successful and unsuccessful files.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli.hpp"
#include "exits.hpp"
#include "output.hpp"
#include "places.hpp"
#include "recordlimit.hpp"
#include "report.hpp"
#include "run.hpp"
#include "status.hpp"

namespace {

constexpr const char* SYNOPSES[] = {"<candidate file name>"};
constexpr int OPT_QUIET = 1;
constexpr OptionT OPTIONS[] = {
    {"quiet", nullptr, "leave out the numbered listings and their headings", OPT_QUIET},
    MAX_RECORDS_OPTION,
    HELP_OPTION,
    VERSION_OPTION,
};
constexpr ProgramT PROGRAM = {
    "admission",
    SYNOPSES,
    nullptr,
    "Carries out one admission: reads the places from Places.txt, lists the\n"
    "candidate file (or asks for candidates when it is new or empty), ranks it\n"
    "by final score and writes the successful candidates to CANDFILE.ok and the\n"
    "unsuccessful ones to CANDFILE.ko.\n",
    "A candidate file named like an option is reached as ./--help.\n",
    OPTIONS,
    false,
    true,
    run_exit::USAGE,
};

}  // namespace

int main(int argc, char* argv[]) {
    startProgram(PROGRAM);
    OutputT out(stdout);
    // The heap of a run of 1000 candidates (112 KB of records) in one step,
    // never given back midway: as few system calls for 1000 candidates as
    // for 10. Pages not touched cost no memory; larger tables are mappings.
    mallopt(M_TOP_PAD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    // A full buffer when nobody watches: few writes for long listings.
    if (isatty(STDOUT_FILENO) == 0) {
        static char outBuffer[1 << 16];
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    }
    const char* self = programName(PROGRAM, argc, argv);
    std::vector<const char*> args;
    RunSettingsT settings;
    const char* maxRecords = nullptr;
    const int early = parseCommandLine(
        PROGRAM, argc, argv,
        [&](int id, const char* arg) {
            switch (id) {
                case CLI_HELP:
                    return answerHelp(PROGRAM, self, out);
                case CLI_VERSION:
                    return answerVersion(PROGRAM, out);
                case CLI_MAX_RECORDS:
                    maxRecords = arg;
                    return CLI_GO_ON;
                case OPT_QUIET:
                    settings.quiet = true;
                    return CLI_GO_ON;
                default:
                    return CLI_GO_ON;
            }
        },
        args);
    if (early != CLI_GO_ON) {
        return early;
    }
    const StatusT limit = chooseRecordLimit(maxRecords, settings.maxRecords, run_exit::USAGE);
    if (limit != STATUS_OK) {
        report(errorReporter(), limit);
        return endOfRun(out, limit.exit);
    }

    PlacesT places;
    StatusT status = readPlaces("Places.txt", places);
    if (status != STATUS_OK) {
        report(errorReporter(), status);
        return endOfRun(out, status.exit);
    }
    drawOn(out, [&](std::FILE* f) { echoPlaces(places, f); });
    if (args.empty()) {
        return endOfRun(out, usageError(PROGRAM, self));
    }
    status = carryOutAdmission(out, stdin, args[0], places, settings);
    report(errorReporter(), status);
    return endOfRun(out, status.exit);
}
