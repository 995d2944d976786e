// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "cli.hpp"
#include "csv.hpp"
#include "exits.hpp"
#include "fileio.hpp"
#include "lines.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "replay.hpp"
#include "report.hpp"
#include "resultspage.hpp"
#include "status.hpp"
#include "workbook.hpp"

namespace {

// What every view is drawn from.
struct ViewInputT {
    const std::vector<CandT>& recs;
    const char* file;
    const PlacesT& places;
    const ReplayT& replay;
    const std::vector<CandT>& admitted;  // the file as it stands, or what a run of it admits
    bool csv;
    bool xlsx;
    const char* title;  // the results page's, or null
    const char* placesFile;
    const LineRulesT& rules;  // the scale of --check
};

using ViewT = StatusT (*)(const ViewInputT& in, std::FILE* out);

// A view with a table form draws it as CSV or as a workbook.
bool asTable(const ViewInputT& in) { return in.csv || in.xlsx; }

StatusT putTable(const ViewInputT& in, const TableT& t, std::FILE* out) {
    if (in.xlsx) {
        return writeWorkbook(t, out);
    }
    writeCsv(t, out);
    return STATUS_OK;
}

// Whether a view needs what a run of the file gives.
enum class RunT : unsigned char {
    NEVER,
    ALWAYS,
    UNLESS_RESULT,  // a result file counts as it stands, any other file as a run of it gives
};

struct FormT {
    const char* option;  // the option that asks for it; null for the plain listing
    bool needsPlaces;
    RunT run;
    bool csv;       // has a CSV form, and so a workbook form
    bool combines;  // may be given with other forms that do; the first row of them wins
    bool whole;     // takes no file with a cut-off end, as the run takes none
    ViewT view;
};

StatusT viewWhy(const ViewInputT& in, std::FILE* out) {
    if (asTable(in)) {
        return putTable(in, whyTable(in.replay, in.places), out);
    }
    showWhy(in.replay, in.places, out);
    return STATUS_OK;
}

StatusT viewByPlace(const ViewInputT& in, std::FILE* out) {
    const ByPlaceT view = recordsByPlace(in.admitted, in.places);
    StatusT status = STATUS_OK;
    if (asTable(in)) {
        status = putTable(in, byPlaceTable(view, in.admitted, in.places), out);
    } else {
        showByPlace(view, in.admitted, in.places, out);
    }
    tellUnknownCodes(in.file, view.held.unknown);
    return status;
}

StatusT viewResultsPage(const ViewInputT& in, std::FILE* out) {
    showResultsPage(in.replay, in.places, in.title, out);
    return STATUS_OK;
}

// A record that cannot be written as a line is named and fails the view.
StatusT viewLines(const ViewInputT& in, std::FILE* out) {
    return showLines(in.recs, in.file, out) == 0 ? STATUS_OK : STATUS_FAILED;
}

StatusT viewSummary(const ViewInputT& in, std::FILE* out) {
    const PlacesHeldT held = tallyPlaces(in.admitted, in.places);
    StatusT status = STATUS_OK;
    if (asTable(in)) {
        status = putTable(in, summaryTable(held, in.places), out);
    } else {
        showSummary(held, in.places, out);
    }
    tellUnknownCodes(in.file, held.unknown);
    return status;
}

StatusT viewListing(const ViewInputT& in, KindT kind, std::FILE* out) {
    if (asTable(in)) {
        return putTable(in, listingTable(in.recs, in.places, kind), out);
    }
    showContents(in.recs, in.places, kind, out);
    return STATUS_OK;
}

// What would give a plausible but wrong admission, found before the run:
// one finding a line, the count on the error stream.
StatusT viewCheck(const ViewInputT& in, std::FILE* out) {
    StatusT why;
    FilePtr placesText = openRegular(in.placesFile, why);
    if (!placesText) {
        return why;
    }
    LineRulesT rules = in.rules;
    rules.places = &in.places;
    rules.placesName = in.placesFile;
    std::vector<FindingT> findings = checkRecords(in.recs, in.file, rules);
    StatusT status = checkPlacesText(placesText.get(), in.placesFile, in.places, findings);
    if (status != STATUS_OK) {
        return status;
    }
    putFindings(findings, out);
    std::fflush(out);
    tell(errorReporter(), "%zu %s checked with %s: %zu %s\n", in.recs.size(),
         in.recs.size() == 1 ? "record" : "records", in.placesFile, findings.size(),
         findings.size() == 1 ? "finding" : "findings");
    return findings.empty() ? STATUS_OK : StatusT(show_exit::FINDINGS);
}

StatusT viewSuccessful(const ViewInputT& in, std::FILE* out) {
    return viewListing(in, KindT::SUCCESSFUL, out);
}

StatusT viewNormal(const ViewInputT& in, std::FILE* out) { return viewListing(in, KindT::NORMAL, out); }

// One row per form, the plain listing last, as the default.
constexpr FormT FORMS[] = {
    // option, places, run, CSV, combines, whole records, view
    {"why", true, RunT::ALWAYS, true, false, false, viewWhy},
    {"by-place", true, RunT::UNLESS_RESULT, true, false, false, viewByPlace},
    {"html", true, RunT::ALWAYS, false, false, false, viewResultsPage},
    {"lines", false, RunT::NEVER, false, false, false, viewLines},
    {"check", true, RunT::NEVER, false, false, true, viewCheck},
    {"summary", true, RunT::UNLESS_RESULT, true, true, false, viewSummary},
    {"successful", true, RunT::NEVER, true, true, false, viewSuccessful},
    {nullptr, false, RunT::NEVER, true, true, false, viewNormal},
};
constexpr std::size_t FORM_COUNT = sizeof FORMS / sizeof FORMS[0];

// A form's option id is its row.
constexpr int formOption(const char* option) {
    for (std::size_t i = 0; i < FORM_COUNT; ++i) {
        if (FORMS[i].option != nullptr && std::string_view(FORMS[i].option) == option) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

enum OptionIdT {
    OPT_CSV = 100,
    OPT_PLACES,
    OPT_BOM,
    OPT_XLSX,
    OPT_TITLE,
    OPT_SCALE,
};

constexpr const char* SYNOPSES[] = {
    "[--successful] [--csv] [--summary] <candidate file>",
    "--why [--csv] <candidate file>",
    "--by-place [--csv] <successful file>",
    "--html <candidate file>",
    "--lines <candidate file>",
    "--check [--scale MIN,MAX] <candidate file>",
};
constexpr OptionT OPTIONS[] = {
    {"successful", nullptr, "show the place won (codes looked up in the places table)",
     formOption("successful")},
    {"csv", nullptr, "write CSV (RFC 4180) instead of the listing", OPT_CSV},
    {"summary", nullptr,
     "each place's seats, admitted and cut-off: of a successful file\n"
     "as it stands, of any other file as a run of it gives them",
     formOption("summary")},
    {"why", nullptr,
     "rank the file as a run does and say why each candidate gets a\n"
     "place or none",
     formOption("why")},
    {"by-place", nullptr,
     "each place with its admitted candidates, counted as --summary\n"
     "counts them",
     formOption("by-place")},
    {"html", nullptr,
     "a results page of what --why finds, to publish: places, admitted\n"
     "candidates, refusals counted by reason, a picture per place",
     formOption("html")},
    {"lines", nullptr, "write every record as a candidate line: name,options,bac,avg", formOption("lines")},
    {"check", nullptr,
     "before a run: find what would give a plausible wrong result in\n"
     "the records and the places file, one finding a line",
     formOption("check")},
    {"scale", "MIN,MAX", "with --check: scores outside MIN to MAX (default 0,10)", OPT_SCALE},
    {"places", "FILE", "read the places table from FILE instead of Places.txt", OPT_PLACES},
    {"bom", nullptr,
     "with --csv: a UTF-8 byte order mark first, for spreadsheets\n"
     "that would otherwise read the text in a legacy encoding",
     OPT_BOM},
    {"xlsx", nullptr, "wherever --csv goes: the same table as a workbook (.xlsx)", OPT_XLSX},
    {"title", "TEXT", "with --html: the page's title instead of Admission results", OPT_TITLE},
    MAX_RECORDS_OPTION,
    {"help", nullptr, "show this help", CLI_HELP},
    VERSION_OPTION,
};
constexpr ProgramT PROGRAM = {
    "admission-show",
    SYNOPSES,
    "  any form: [--places FILE]; any --csv form: [--bom]",
    "Lists a candidate file as admission does, explains and publishes the outcome,\n"
    "and changes nothing.\n",
    nullptr,
    OPTIONS,
    true,
    false,
    show_exit::USAGE,
};

struct OptionsT {
    bool given[FORM_COUNT] = {};
    const FormT* form = &FORMS[FORM_COUNT - 1];
    bool csv = false;
    bool xlsx = false;
    bool bom = false;
    const char* title = nullptr;
    const char* scale = nullptr;
    LineRulesT rules;
    const char* maxRecordsText = nullptr;
    bool help = false;
    bool version = false;
    const char* places = "Places.txt";
    const char* file = nullptr;
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // what a replay ranks
};

// "--html and --lines": the views of records that have no CSV form. The
// check is no view of the records, and is named alone.
std::string formsWithoutCsv(const FormT& given) {
    if (given.view == viewCheck) {
        return "--check";
    }
    std::vector<std::string> names;
    for (const FormT& f : FORMS) {
        if (!f.csv && f.view != viewCheck) {
            names.push_back(std::string("--") + f.option);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// The rule a command line breaks, or an empty text; picks the form.
std::string brokenRule(std::size_t argCount, OptionsT& o) {
    std::size_t given = 0;
    bool alone = false;
    for (std::size_t i = FORM_COUNT; i-- > 0;) {
        if (o.given[i]) {
            ++given;
            alone = alone || !FORMS[i].combines;
            o.form = &FORMS[i];
        }
    }
    if (argCount > 1) {
        return "one file at a time";
    }
    if (o.bom && !o.csv) {
        return "--bom goes with --csv";
    }
    if (given > 1 && alone) {
        return "one form at a time";
    }
    if (o.csv && !o.form->csv) {
        return formsWithoutCsv(*o.form) + (o.form->view == viewCheck ? " has" : " have") + " no CSV form";
    }
    if (o.scale != nullptr && o.form->view != viewCheck) {
        return "--scale goes with --check";
    }
    if (o.csv && o.xlsx) {
        return "--csv or --xlsx, not both";
    }
    if (o.xlsx && !o.form->csv) {
        return formsWithoutCsv(*o.form) + (o.form->view == viewCheck ? " has" : " have") +
               " no workbook form";
    }
    if (o.title != nullptr && o.form->view != viewResultsPage) {
        return "--title goes with --html";
    }
    if (o.xlsx && isatty(STDOUT_FILENO) == 1) {
        return "--xlsx writes a workbook: send standard output to a file or a pipe";
    }
    return "";
}

// The exit status when the command line ends the program, else CLI_GO_ON.
int parseArgs(int argc, char* argv[], const char* self, OptionsT& o) {
    std::vector<const char*> args;
    const int early = parseCommandLine(
        PROGRAM, argc, argv,
        [&](int id, const char* arg) {
            switch (id) {
                case OPT_CSV:
                    o.csv = true;
                    break;
                case OPT_PLACES:
                    o.places = arg;
                    break;
                case OPT_BOM:
                    o.bom = true;
                    break;
                case OPT_XLSX:
                    o.xlsx = true;
                    break;
                case OPT_TITLE:
                    o.title = arg;
                    break;
                case OPT_SCALE:
                    o.scale = arg;
                    break;
                case CLI_MAX_RECORDS:
                    o.maxRecordsText = arg;
                    break;
                case CLI_HELP:
                    o.help = true;
                    break;
                case CLI_VERSION:
                    o.version = true;
                    break;
                default:
                    o.given[static_cast<std::size_t>(id)] = true;
            }
            return CLI_GO_ON;
        },
        args);
    if (early != CLI_GO_ON) {
        return early;
    }
    const std::string why = brokenRule(args.size(), o);
    if (!why.empty()) {
        // Said before the usage, so the rule broken is plain.
        tell(errorReporter(), "%s: %s\n", self, why.c_str());
        return usageError(PROGRAM, self);
    }
    if (o.scale != nullptr && !parseScale(o.scale, o.rules)) {
        tell(errorReporter(), "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n", self, o.scale);
        return usageError(PROGRAM, self);
    }
    if (!args.empty()) {
        o.file = args[0];
    }
    if (!o.help && !o.version && o.file == nullptr) {
        return usageError(PROGRAM, self);
    }
    return CLI_GO_ON;
}

bool endsWith(const char* name, const char* suffix) {
    const std::size_t n = std::strlen(name);
    const std::size_t k = std::strlen(suffix);
    return n >= k && std::strcmp(name + n - k, suffix) == 0;
}

// The unsuccessful hold no place, so a sum of them by place would show
// every place empty and look like an answer.
StatusT refuseUnsuccessful(const char* file) {
    const std::string base(file, std::strlen(file) - 3);
    return failure(std::string(file) + ": the unsuccessful candidates hold no place: give " + base +
                       ".ok, or " + base + " for what a run of it gives\n",
                   show_exit::USAGE);
}

// A result record holds in its options exactly the code of a known place,
// as the run stores it. The number from 1 of the first record that does not,
// or 0 when every record does.
std::size_t firstNoResult(const std::vector<CandT>& recs, const PlacesT& places) {
    for (std::size_t k = 0; k < recs.size(); ++k) {
        if (placeOfCode(recs[k].opt, places.opts.get(), places.nPlaces) < 0) {
            return k + 1;
        }
    }
    return 0;
}

// The summaries count the admitted of a result file as it stands; of any
// other file they count what a run of it gives, as --why sees it.
bool needsReplay(const OptionsT& o, const std::vector<CandT>& recs, const PlacesT& places) {
    if (o.form->run != RunT::UNLESS_RESULT) {
        return o.form->run == RunT::ALWAYS;
    }
    if (!endsWith(o.file, ".ok")) {
        return true;
    }
    const std::size_t first = firstNoResult(recs, places);
    if (first != 0) {
        tell(errorReporter(),
             "%s: record %zu holds no single known place code, so this is no result of a run: "
             "showing what a run of it gives\n",
             o.file, first);
    }
    return first != 0;
}

StatusT show(const OptionsT& o, OutputT& out) {
    if (o.form->run == RunT::UNLESS_RESULT && endsWith(o.file, ".ko")) {
        return refuseUnsuccessful(o.file);
    }
    PlacesT places;
    if (o.form->needsPlaces) {
        StatusT status = readPlaces(o.places, places);
        if (status != STATUS_OK) {
            report(errorReporter(), status);
            return status.exit;
        }
    }
    // Never waits on a FIFO or device: what is no regular file is refused.
    StatusT why;
    FilePtr f = openRegular(o.file, why);
    if (!f) {
        return why;
    }
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    StatusT status = readRecords(fileno(f.get()), o.file, recs, fragment);
    // A text file given by mistake reads as records of nonsense: refused,
    // as the run refuses it. A cut-off end alone still shows what is whole.
    if (status == STATUS_OK && !allCandidateRecords(recs)) {
        status = notRecords(o.file);
    }
    // The run takes no file with a cut-off end.
    if (status == STATUS_OK && fragment != 0 && o.form->whole) {
        status = notRecords(o.file);
    }
    report(errorReporter(), status);
    status = status.exit;
    ReplayT replay;
    const bool replayed = status == STATUS_OK && needsReplay(o, recs, places);
    if (replayed) {
        status = replayAdmission(recs, places, replay, o.maxRecords);
    }
    if (status != STATUS_OK) {
        return status;
    }
    if (o.bom) {
        sayText(out, "\xEF\xBB\xBF");
    }
    const std::vector<CandT>& admitted = replayed ? replay.ok : recs;
    drawOn(out, [&](std::FILE* stream) {
        status = o.form->view(
            ViewInputT{recs, o.file, places, replay, admitted, o.csv, o.xlsx, o.title, o.places, o.rules},
            stream);
    });
    if (fragment != 0) {
        tell(errorReporter(), "%s: %zu bytes at the end are not a whole record\n", o.file, fragment);
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    startProgram(PROGRAM);
    OutputT out(stdout);
    const char* self = programName(PROGRAM, argc, argv);
    OptionsT o;
    const int early = parseArgs(argc, argv, self, o);
    if (early != CLI_GO_ON) {
        return early;
    }
    if (o.help) {
        return answerHelp(PROGRAM, self, out);
    }
    if (o.version) {
        return answerVersion(PROGRAM, out);
    }
    const StatusT limit = chooseRecordLimit(o.maxRecordsText, o.maxRecords, show_exit::USAGE);
    if (limit != STATUS_OK) {
        report(errorReporter(), limit);
        return endOfRun(out, limit.exit);
    }
    o.rules.maxRecords = o.maxRecords;
    const StatusT status = show(o, out);
    report(errorReporter(), status);
    return endOfRun(out, status.exit);
}
