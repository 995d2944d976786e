// admission CANDFILE: one admission run, from the places table and the
// candidate file to the successful and unsuccessful files.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli.hpp"
#include "entry.hpp"
#include "exits.hpp"
#include "fileio.hpp"
#include "listing.hpp"
#include "output.hpp"
#include "places.hpp"
#include "ranking.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "report.hpp"
#include "status.hpp"

namespace {

StatusT cannotOpen(const std::string& candName) {
    return failure("Cannot open candidate file " + candName + "\n", STATUS_FAILED);
}

// What a run takes from the command line and the environment.
struct RunSettingsT {
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // 0: no limit
    bool quiet = false;                            // no numbered listings
};

// A numbered listing under its heading, unless the run is quiet.
void listUnder(OutputT& out, const std::string& heading, std::span<const CandT> recs, const PlacesT& places,
               KindT kind, const RunSettingsT& settings) {
    if (settings.quiet) {
        return;
    }
    sayText(out, heading);
    drawOn(out, [&](std::FILE* f) { showContents(recs, places, kind, f); });
}

// Holds the candidate file for this run, creating it when missing, and reads
// what it holds. An empty file is new; anything but whole candidate records
// is refused before it is touched, and so is a file far beyond the limit.
StatusT startUp(const std::string& candName, const RunSettingsT& settings, HeldFileT& held,
                std::vector<CandT>& recs) {
    IoErrorT err;
    switch (holdCandidateFile(candName, true, held, err)) {
        case HOLD_OK:
            break;
        case HOLD_IN_USE:
            return inUse(candName);
        case HOLD_CANNOT_OPEN:
            return cannotOpen(candName);
    }
    return readHeldRecords(held, readLimitFor(settings.maxRecords), recs);
}

// A new candidate file: asks where the candidates come from and enters them
// into the file itself, which is empty, so nothing can be lost.
StatusT fillNewFile(OutputT& out, const HeldFileT& held, const PlacesT& places, const RunSettingsT& settings,
                    std::vector<CandT>& recs) {
    SourceT source;
    StatusT status = chooseSource(out, stdin, source);
    if (status != STATUS_OK) {
        return status;
    }
    IoErrorT err;
    FilePtr f = entryStream(held, err);
    if (!f) {
        return statusOf(err);
    }
    countEntryAtInterruption(held);
    status = enterCandidates(out, f.get(), held.name.c_str(), source, recs);
    stopCountingEntry();
    if (status == STATUS_OK && !closeFile(f, held.name.c_str(), err)) {
        status = statusOf(err);
    }
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Initial candidate file " + held.name + "\n-------------------------\n", recs, places,
              KindT::NORMAL, settings);
    return STATUS_OK;
}

StatusT written(const ScratchT& scratch, std::span<const CandT> recs) {
    IoErrorT err;
    if (!writeScratch(scratch, recs.data(), recs.size(), err)) {
        return statusOf(err);
    }
    return STATUS_OK;
}

// Ranks, assigns and lists; the three new files replace the candidate file
// and the result files only when all of it, the listings included, worked.
// The records are held once: ranked in place, written and listed from the
// very bytes written, then rearranged in place into the two result files.
StatusT admissionRun(OutputT& out, HeldFileT& held, std::vector<CandT> recs, PlacesT& places,
                     const RunSettingsT& settings) {
    const std::string& candName = held.name;
    const OwnerT sameMode = ownerOf(held, false);
    IoErrorT err;
    ScratchT successful;
    ScratchT unsuccessful;
    if (!createScratch(candName + ".ok", sameMode, successful, err) ||
        !createScratch(candName + ".ko", sameMode, unsuccessful, err)) {
        return cannotOpen(candName);
    }
    StatusT status = sortRecords(recs, KeyT::FINAL_SCORE, settings.maxRecords);
    if (status != STATUS_OK) {
        return status;
    }
    ScratchT ranked;
    if (!createReplacement(held, ranked, err)) {
        return statusOf(err);
    }
    status = written(ranked, recs);
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Candidate file " + candName + " sorted by final score\n-------------------------\n", recs,
              places, KindT::NORMAL, settings);

    const std::size_t nOk = splitBySeats(recs, places);
    const std::span<const CandT> ok(recs.data(), nOk);
    const std::span<const CandT> ko(recs.data() + nOk, recs.size() - nOk);
    status = written(successful, ok);
    if (status == STATUS_OK) {
        status = written(unsuccessful, ko);
    }
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Successful candidates\n-------------------------\n", ok, places, KindT::SUCCESSFUL,
              settings);
    listUnder(out, "Unsuccessful candidates\n-------------------------\n", ko, places, KindT::NORMAL,
              settings);

    status = streamsChecked(out);
    if (status != STATUS_OK) {
        return status;
    }
    status = commitScratches({&ranked, &successful, &unsuccessful});
    if (!isOk(status)) {
        status.exit = STATUS_FAILED;
        return status;
    }
    holdReplacement(held, ranked);
    return STATUS_OK;
}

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
    HeldFileT held;
    std::vector<CandT> recs;
    status = startUp(args[0], settings, held, recs);
    if (status == STATUS_OK && !recs.empty()) {
        listUnder(out, "", recs, places, KindT::NORMAL, settings);
    } else if (status == STATUS_OK) {
        status = fillNewFile(out, held, places, settings, recs);
    }
    if (status == STATUS_OK) {
        status = admissionRun(out, held, std::move(recs), places, settings);
    }
    report(errorReporter(), status);
    return endOfRun(out, status.exit);
}
