// Keeping a candidate file up to date: what admission-add and admission-edit
// share, from holding the file to their exit statuses.
#include "keeping.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

void startKeeping() {
    guardStandardDescriptors();
    signal(SIGPIPE, SIG_IGN);
}

bool holdRecords(const std::string& name, bool create, HeldFileT& held, std::vector<CandT>& recs,
                 bool& created) {
    created = false;
    IoErrorT err;
    HoldResultT hold = holdCandidateFile(name, false, held, err);
    if (hold == HOLD_CANNOT_OPEN && err.err == ENOENT && create) {
        hold = holdCandidateFile(name, true, held, err);
        created = hold == HOLD_OK;
    }
    if (hold == HOLD_IN_USE) {
        std::fprintf(stderr, "Candidate file %s is in use by another run\n", name.c_str());
        return false;
    }
    if (hold != HOLD_OK) {
        printError(err);
        return false;
    }
    switch (readHeldRecords(held, recs, err)) {
        case READ_OK:
            return true;
        case READ_FAILED:
            printError(err);
            break;
        case READ_NOT_RECORDS:
            std::fprintf(stderr, "%s: not a file of candidate records\n", name.c_str());
            break;
        case READ_TOO_MANY:
            std::fputs("Too many records\n", stderr);
            break;
    }
    return false;
}

bool placesForChecks(const char* given, PlacesT& places, LineRulesT& rules) {
    const char* name = given != nullptr ? given : "Places.txt";
    struct stat st {};
    if (given == nullptr && stat(name, &st) != 0 && errno == ENOENT) {
        return true;
    }
    if (readPlaces(name, places) != STATUS_OK) {
        return false;
    }
    rules.places = &places;
    rules.placesName = name;
    return true;
}

bool scaleOption(const char* self, const char* arg, LineRulesT& rules) {
    if (parseScale(arg, rules)) {
        return true;
    }
    std::fprintf(stderr, "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n", self, arg);
    return false;
}
