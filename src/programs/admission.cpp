// admission CANDFILE: one admission run, from the places table and the
// candidate file to the successful and unsuccessful files.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli.hpp"
#include "job.hpp"
#include "places.hpp"
#include "run.hpp"

namespace {

constexpr const char* SYNOPSES[] = {"<candidate file name>"};
constexpr ProgramT PROGRAM = {
    "admission",
    SYNOPSES,
    nullptr,
    "Carries out one admission: reads the places from Places.txt, lists the\n"
    "candidate file (or asks for candidates when it is new or empty), ranks it\n"
    "by final score and writes the successful candidates to CANDFILE.ok and the\n"
    "unsuccessful ones to CANDFILE.ko.\n",
    "A candidate file named like an option is reached as ./--help.\n",
    false,
    true,
    true,
    // OK, FAILED, USAGE, BAD_COUNT, TOO_BIG, REJECTED, FINDINGS, CHANGED
    {{0, 1, 1, 2, 3, 1, 1, 1}},
};

}  // namespace

int main(int argc, char* argv[]) {
    startProgram(PROGRAM);
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    JobT job{systemFiles(), out, rep, stdin};
    // The heap of a run of 1000 candidates (112 KB of records) in one step,
    // never given back midway: as few system calls for 1000 candidates as
    // for 10. Pages not touched cost no memory; larger tables are mappings.
    mallopt(M_TOP_PAD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    // A full buffer when nobody watches: few writes for long listings.
    if (!guardStreams(out, rep)) {
        static char outBuffer[1 << 16];
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    }
    RunSettingsT settings;
    const OptionT options[] = {
        flagOption("quiet", "leave out the numbered listings and their headings", &settings.quiet),
        recordLimitOption(&settings.maxRecords),
        helpOption(),
        versionOption(),
    };
    CommandLineT cl;
    StatusT status = parseCommandLine(PROGRAM, options, argc, argv, rep, cl);
    if (status.ok() && cl.help) {
        answerHelp(PROGRAM, options, cl.self, out);
    } else if (status.ok() && cl.version) {
        answerVersion(PROGRAM, out);
    }
    if (!status.ok() || cl.help || cl.version) {
        return endProgram(PROGRAM, job, status);
    }

    PlacesT places;
    status = readPlaces(job.files, "Places.txt", places);
    tellPlaceNotes(places, rep);
    if (!status.ok()) {
        return endProgram(PROGRAM, job, status);
    }
    drawOn(out, [&](std::FILE* f) { echoPlaces(places, f); });
    if (cl.args.empty()) {
        return endProgram(PROGRAM, job, usageError(PROGRAM, cl.self, rep));
    }
    return endProgram(PROGRAM, job, carryOutAdmission(job, cl.args[0], places, settings));
}
