// admission-add CANDFILE [TEXTFILE...]: appends candidate lines to a
// candidate file, each checked as a person typed it; the batch lands whole
// or not at all.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry.hpp"
#include "fileio.hpp"
#include "keeping.hpp"
#include "lines.hpp"
#include "places.hpp"
#include "record.hpp"

#ifndef ADMISSION_VERSION
#define ADMISSION_VERSION "unknown"
#endif

namespace {

// Filled by parseOptions, then only read: addBatch takes it const and copies the rules before the
// places are worked into them.
struct OptionsT {
    LineRulesT rules;
    // Stays null without --places, which leaves the choice of a default to placesForChecks.
    const char* placesFile = nullptr;
    bool strict = false;
    std::string cand;
    std::vector<std::string> texts;
};

void usage(const char* self, std::FILE* out) {
    std::fprintf(out, "Usage: %s [--strict] [--scale MIN,MAX] [--places FILE] CANDFILE [TEXTFILE...]\n",
                 self);
}

void help(const char* self) {
    usage(self, stdout);
    std::printf(
        "Appends the candidate lines (name,options,bac,avg) of the text files, or of\n"
        "standard input when none is given or for -, to CANDFILE, creating it when\n"
        "missing. Rejected lines and warnings are reported as FILE:LINE.\n"
        "  --scale MIN,MAX  warn about scores outside MIN to MAX (default 0,10)\n"
        "  --places FILE    check option codes against FILE (default Places.txt, if any)\n"
        "  --strict         add nothing unless every line is accepted without a warning\n"
        "  --help           show this text\n"
        "  --version        show the version\n"
        "Exit status: 0 added, 1 a file cannot be used, 2 usage, 3 lines rejected.\n");
}

// Returns -1 to go on, else the exit status.
int parseOptions(int argc, char* argv[], const char* self, OptionsT& o) {
    // The letters are only return values: the short option string is empty, so -s or -S is
    // refused. The row of nulls ends the table for getopt_long.
    static const option LONG_OPTIONS[] = {
        {"scale", required_argument, nullptr, 's'}, {"places", required_argument, nullptr, 'p'},
        {"strict", no_argument, nullptr, 'S'},      {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},     {nullptr, 0, nullptr, 0},
    };
    int c = 0;
    while ((c = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
            case 's':
                if (!scaleOption(self, optarg, o.rules)) {
                    return KEEP_USAGE;
                }
                break;
            case 'p':
                o.placesFile = optarg;
                break;
            case 'S':
                o.strict = true;
                break;
            case 'h':
                help(self);
                return checkStandardStreams();
            case 'V':
                std::printf("admission-add %s\n", ADMISSION_VERSION);
                return checkStandardStreams();
            default:
                usage(self, stderr);
                return KEEP_USAGE;
        }
    }
    if (optind >= argc) {
        usage(self, stderr);
        return KEEP_USAGE;
    }
    // getopt_long has moved the operands behind the options. For "admission-add --strict c.dat
    // a.txt -", optind is 2: cand is c.dat and texts holds a.txt and -. With CANDFILE alone, texts
    // stays empty.
    o.cand = argv[optind];
    o.texts.assign(argv + optind + 1, argv + argc);
    return -1;
}

// Every text is opened before the candidate file is touched.
bool openSources(const std::vector<std::string>& texts, std::vector<SourceT>& sources) {
    // No text at all still makes one source, standard input.
    sources.resize(texts.empty() ? 1 : texts.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceT& s = sources[i];
        if (texts.empty() || texts[i] == "-") {
            // Standard input is borrowed: owned stays unset, while a named file lives as long as
            // its entry in sources.
            s.stream = stdin;
            s.name = "stdin";
            continue;
        }
        s.name = texts[i];
        s.owned = openFile(s.name.c_str(), "r");
        if (!s.owned) {
            std::perror(s.name.c_str());
            return false;
        }
        s.stream = s.owned.get();
    }
    return true;
}

int addBatch(const OptionsT& o) {
    PlacesT places;
    LineRulesT rules = o.rules;
    std::vector<SourceT> sources;
    if (!placesForChecks(o.placesFile, places, rules) || !openSources(o.texts, sources)) {
        return KEEP_UNUSABLE;
    }
    HeldFileT held;
    std::vector<CandT> recs;
    bool created = false;
    // Comes after the sources are open, so a mistyped text name leaves no new candidate file
    // behind.
    if (!holdRecords(o.cand, true, held, recs, created)) {
        return KEEP_UNUSABLE;
    }
    BatchT batch;
    knowNames(batch, recs, o.cand);
    IoErrorT err;
    bool ok = true;
    for (SourceT& s : sources) {
        // After a failure the remaining sources are not read, and err keeps that failure. Rejected
        // lines don't clear ok; they are counted in the batch.
        ok = ok && checkLines(s.stream, s.name, rules, batch, stderr, err);
    }
    // With 3 lines accepted and 1 rejected, a plain run adds the 3 and still returns
    // KEEP_REJECTED; --strict adds none. Under --strict a single warning is enough to refuse.
    const bool refused = o.strict && (batch.rejected > 0 || batch.warnings > 0);
    if (ok && !refused && !batch.recs.empty()) {
        // New records go behind the held ones, and the whole set is written in one replacement.
        recs.insert(recs.end(), batch.recs.begin(), batch.recs.end());
        ok = replaceRecords(held, recs, err);
    }
    const bool added = ok && !refused && !batch.recs.empty();
    // Only a file this run created is discarded, and before the error return below, so a failed or
    // fruitless run leaves no empty file.
    if (created && !added) {
        discardCreated(held);
    }
    if (!ok) {
        printError(err);
        return KEEP_UNUSABLE;
    }
    if (refused) {
        std::fprintf(stderr, "%s: nothing added (--strict)\n", o.cand.c_str());
    }
    std::fprintf(stderr, "%zu added, %d rejected, %d %s\n", added ? batch.recs.size() : 0, batch.rejected,
                 batch.warnings, batch.warnings == 1 ? "warning" : "warnings");
    // A batch with no lines to add and none rejected counts as success.
    return batch.rejected > 0 || refused ? KEEP_REJECTED : KEEP_OK;
}

}  // namespace

int main(int argc, char* argv[]) {
    startKeeping();
    const char* self = argc > 0 ? argv[0] : "admission-add";
    OptionsT o;
    // With argc 0 there is no argv[0] to parse or print, so the run ends with the usage status.
    const int early = argc > 0 ? parseOptions(argc, argv, self, o) : KEEP_USAGE;
    if (early >= 0) {
        return early;
    }
    const int status = addBatch(o);
    const StatusT streams = checkStandardStreams();
    // A stream failure replaces only a success; KEEP_REJECTED and KEEP_UNUSABLE pass through
    // unchanged.
    return status == KEEP_OK && streams != STATUS_OK ? KEEP_UNUSABLE : status;
}
