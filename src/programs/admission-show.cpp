// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "candfile.hpp"
#include "changes.hpp"
#include "check.hpp"
#include "cli.hpp"
#include "csv.hpp"
#include "helpers.hpp"
#include "job.hpp"
#include "linecheck.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "replay.hpp"
#include "resultspage.hpp"
#include "workbook.hpp"

namespace {

// What every view is drawn from.
struct ViewInputT {
    JobT& job;
    const std::vector<CandT>& recs;
    const std::string& file;
    const PlacesT& places;
    const ReplayT& replay;
    bool replayed;                       // `replay` is that of the records
    const std::vector<CandT>& admitted;  // the file as it stands, or what a run of it admits
    const std::vector<CandT>& before;    // the earlier successful file of a form that takes one
    bool csv;
    CsvStyleT style;  // of the CSV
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
        return writeWorkbook(t, in.job.files, out);
    }
    writeCsv(t, out, in.style);
    return StatusKindT::OK;
}

// Whether a view needs what a run of the file gives.
enum class RunT : unsigned char {
    NEVER,
    ALWAYS,
    UNLESS_RESULT,  // a result file counts as it stands, any other file as a run of it gives
    WITHIN_LIMIT,   // what a run gives, where a run would take the file
};

// The result files a form cannot answer from, refused with the file to give.
enum class RefusesT : unsigned char {
    NONE,
    UNSUCCESSFUL,  // a .ko file: it holds no place
    RESULTS,       // a .ok or .ko file: the form needs the candidates of a run
};

StatusT viewWhy(const ViewInputT& in, std::FILE* out) {
    if (asTable(in)) {
        return putTable(in, whyTable(in.replay, in.places), out);
    }
    showWhy(in.replay, in.places, out);
    return StatusKindT::OK;
}

StatusT viewByPlace(const ViewInputT& in, std::FILE* out) {
    const ByPlaceT view = recordsByPlace(in.admitted, in.places);
    StatusT status;
    if (asTable(in)) {
        status = putTable(in, byPlaceTable(view, in.admitted, in.places), out);
    } else {
        showByPlace(view, in.admitted, in.places, out);
    }
    tellUnknownCodes(in.file, view.tallies.unknown, in.job.rep);
    return status;
}

StatusT viewWaiting(const ViewInputT& in, std::FILE* out) {
    const WaitingT waiting = waitingLists(in.replay, in.places);
    if (asTable(in)) {
        return putTable(in, waitingTable(waiting, in.replay, in.places), out);
    }
    showWaiting(waiting, in.replay, in.places, out);
    return StatusKindT::OK;
}

// What changed since the earlier successful file: one line a candidate,
// the count on the error stream.
StatusT viewChanges(const ViewInputT& in, std::FILE* out) {
    const NowT now{in.replayed ? in.replay.ranked : in.recs, in.replayed ? &in.replay : nullptr,
                   in.file.c_str()};
    const std::vector<ChangeT> changes = findChanges(in.before, now, in.places);
    StatusT status;
    if (asTable(in)) {
        status = putTable(in, changesTable(changes, in.before, now, in.places), out);
    } else {
        showChanges(changes, in.before, now, in.places, out);
    }
    if (!status.ok()) {
        return status;
    }
    std::fflush(out);
    say(in.job.rep, "%s\n", changesCount(changes).c_str());
    return changes.empty() ? StatusKindT::OK : StatusKindT::CHANGED;
}

StatusT viewSeatsLeft(const ViewInputT& in, std::FILE* out) {
    const PlaceTalliesT tallies = tallyPlaces(in.admitted, in.places);
    showSeatsLeft(tallies, in.places, out);
    tellUnknownCodes(in.file, tallies.unknown, in.job.rep);
    return StatusKindT::OK;
}

StatusT viewResultsPage(const ViewInputT& in, std::FILE* out) {
    showResultsPage(in.replay, in.places, in.title, out);
    return StatusKindT::OK;
}

// A record that cannot be written as a line is named and fails the view.
StatusT viewLines(const ViewInputT& in, std::FILE* out) {
    return showLines(in.recs, in.file, out, in.job.rep) == 0 ? StatusKindT::OK : StatusKindT::FAILED;
}

StatusT viewSummary(const ViewInputT& in, std::FILE* out) {
    const PlaceTalliesT tallies = tallyPlaces(in.admitted, in.places);
    StatusT status;
    if (asTable(in)) {
        status = putTable(in, summaryTable(tallies, in.places), out);
    } else {
        showSummary(tallies, in.places, out);
    }
    tellUnknownCodes(in.file, tallies.unknown, in.job.rep);
    return status;
}

StatusT viewListing(const ViewInputT& in, KindT kind, std::FILE* out) {
    if (asTable(in)) {
        return putTable(in, listingTable(in.recs, in.places, kind), out);
    }
    showContents(in.recs, in.places, kind, out);
    return StatusKindT::OK;
}

// What would give a plausible but wrong admission, found before the run:
// one finding a line, the count on the error stream.
StatusT viewCheck(const ViewInputT& in, std::FILE* out) {
    LineRulesT rules = in.rules;
    rules.places = &in.places;
    rules.placesName = in.placesFile;
    std::vector<FindingT> findings = checkRecords(in.recs, in.file, rules);
    checkPlaceLines(in.places, in.placesFile, findings);
    putFindings(findings, out);
    // Ties are looked at in the replay, which keeps the limit of a run.
    if (in.replayed) {
        putFindings(tieNotes(in.replay, in.file, in.places), out);
    } else {
        putFindings(
            {{in.file, "note: ties at the cut-offs were not looked at: more records than a run ranks"}}, out);
    }
    std::fflush(out);
    say(in.job.rep, "%zu %s checked with %s: %zu %s\n", in.recs.size(),
        in.recs.size() == 1 ? "record" : "records", in.placesFile, findings.size(),
        findings.size() == 1 ? "finding" : "findings");
    return findings.empty() ? StatusKindT::OK : StatusKindT::FINDINGS;
}

StatusT viewSuccessful(const ViewInputT& in, std::FILE* out) {
    return viewListing(in, KindT::SUCCESSFUL, out);
}

StatusT viewNormal(const ViewInputT& in, std::FILE* out) { return viewListing(in, KindT::NORMAL, out); }

// What the command line fills.
struct OptionsT;

// One row of the command line: a form, with what it needs and its view, or
// an option that changes a form (no view) and the setting it fills.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table reads in this order
struct RowT {
    const char* option;             // the long name; null for the plain listing
    const char* argName = nullptr;  // what the option takes, as the help names it
    const char* help = "";
    OptionKindT kind = OptionKindT::FLAG;
    bool OptionsT::*flag = nullptr;         // what an option that takes nothing sets
    const char* OptionsT::*text = nullptr;  // what an option's argument goes to
    const char* synopsis = nullptr;         // a form's usage line; null where another's names it
    bool needsPlaces = false;
    RunT run = RunT::NEVER;
    bool csv = false;         // has a CSV form, and so a workbook form
    bool combines = false;    // may be given with other forms that do; the last row of them wins
    bool whole = false;       // takes no file with a cut-off end, as the run takes none
    bool placeLines = false;  // looks at the lines of the places file too
    RefusesT refuses = RefusesT::NONE;
    bool ofRecords = true;     // shows the records, or what they give, rather than something else
    bool sinceBefore = false;  // takes an earlier successful file before the file
    ViewT view = nullptr;
};

constexpr std::size_t MOST_ROWS = 32;

struct OptionsT {
    bool given[MOST_ROWS] = {};  // per row: the form was asked for
    const RowT* form = nullptr;
    bool csv = false;
    bool xlsx = false;
    bool bom = false;
    bool semicolon = false;
    const char* title = nullptr;
    const char* scale = nullptr;
    LineRulesT rules;
    const char* places = "Places.txt";
    const char* file = nullptr;
    const char* before = nullptr;                  // the earlier successful file
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // what a replay ranks
};

// Every option in the order --help lists them, the plain listing last, as
// the default form. A new form is one row.
constexpr RowT ROWS[] = {
    {.option = "successful",
     .help = "show the place won (codes looked up in the places table)",
     .needsPlaces = true,
     .csv = true,
     .combines = true,
     .view = viewSuccessful},
    {.option = "csv", .help = "write CSV (RFC 4180) instead of the listing", .flag = &OptionsT::csv},
    {.option = "summary",
     .help = "each place's seats, admitted and cut-off: of a successful file\n"
             "as it stands, of any other file as a run of it gives them",
     .needsPlaces = true,
     .run = RunT::UNLESS_RESULT,
     .csv = true,
     .combines = true,
     .refuses = RefusesT::UNSUCCESSFUL,
     .view = viewSummary},
    {.option = "why",
     .help = "rank the file as a run does and say why each candidate gets a\n"
             "place or none",
     .synopsis = "--why [--csv] <candidate file>",
     .needsPlaces = true,
     .run = RunT::ALWAYS,
     .csv = true,
     .view = viewWhy},
    {.option = "by-place",
     .help = "each place with its admitted candidates, counted as --summary\n"
             "counts them",
     .synopsis = "--by-place [--csv] <successful file>",
     .needsPlaces = true,
     .run = RunT::UNLESS_RESULT,
     .csv = true,
     .refuses = RefusesT::UNSUCCESSFUL,
     .view = viewByPlace},
    {.option = "waiting",
     .help = "each place's waiting list: the candidates refused because it was\n"
             "full, their first known option, in rank order",
     .synopsis = "--waiting [--csv] <candidate file>",
     .needsPlaces = true,
     .run = RunT::ALWAYS,
     .csv = true,
     .refuses = RefusesT::RESULTS,
     .view = viewWaiting},
    {.option = "changes",
     .help = "with an earlier successful file first: every candidate whose\n"
             "outcome differs now, admitted, lost, moved or gone",
     .synopsis = "--changes [--csv] <earlier successful file> <candidate file>",
     .needsPlaces = true,
     .run = RunT::UNLESS_RESULT,
     .csv = true,
     .refuses = RefusesT::UNSUCCESSFUL,
     .sinceBefore = true,
     .view = viewChanges},
    {.option = "seats-left",
     .help = "a places file of the places that still have seats after the run\n"
             "of the file, with the seats left, for a second round",
     .synopsis = "--seats-left <candidate file>",
     .needsPlaces = true,
     .run = RunT::UNLESS_RESULT,
     .refuses = RefusesT::UNSUCCESSFUL,
     .ofRecords = false,
     .view = viewSeatsLeft},
    {.option = "html",
     .help = "a results page of what --why finds, to publish: places, admitted\n"
             "candidates, refusals counted by reason, a picture per place",
     .synopsis = "--html <candidate file>",
     .needsPlaces = true,
     .run = RunT::ALWAYS,
     .view = viewResultsPage},
    {.option = "lines",
     .help = "write every record as a candidate line: name,options,bac,avg",
     .synopsis = "--lines <candidate file>",
     .view = viewLines},
    {.option = "check",
     .help = "before a run: find what would give a plausible wrong result in\n"
             "the records and the places file, one finding a line",
     .synopsis = "--check [--scale MIN,MAX] <candidate file>",
     .needsPlaces = true,
     .run = RunT::WITHIN_LIMIT,
     .whole = true,
     .placeLines = true,
     .ofRecords = false,
     .view = viewCheck},
    {.option = "scale",
     .argName = "MIN,MAX",
     .help = "with --check: scores outside MIN to MAX (default 0,10)",
     .kind = OptionKindT::TEXT,
     .text = &OptionsT::scale},
    {.option = "places",
     .argName = "FILE",
     .help = "read the places table from FILE instead of Places.txt",
     .kind = OptionKindT::TEXT,
     .text = &OptionsT::places},
    {.option = "bom",
     .help = "with --csv: a UTF-8 byte order mark first, for spreadsheets\n"
             "that would otherwise read the text in a legacy encoding",
     .flag = &OptionsT::bom},
    {.option = "semicolon",
     .help = "with --csv: ; between fields and a decimal comma, as spreadsheets\n"
             "in decimal-comma locales write and read CSV",
     .flag = &OptionsT::semicolon},
    {.option = "xlsx",
     .help = "wherever --csv goes: the same table as a workbook (.xlsx)",
     .flag = &OptionsT::xlsx},
    {.option = "title",
     .argName = "TEXT",
     .help = "with --html: the page's title instead of Admission results",
     .kind = OptionKindT::TEXT,
     .text = &OptionsT::title},
    {.option = "max-records", .kind = OptionKindT::RECORD_LIMIT},
    {.option = "help", .help = "show this help", .kind = OptionKindT::HELP},
    {.option = "version", .kind = OptionKindT::VERSION},
    {.option = nullptr,
     .synopsis = "[--successful] [--csv] [--summary] <candidate file>",
     .csv = true,
     .combines = true,
     .view = viewNormal},
};
constexpr std::size_t ROW_COUNT = std::size(ROWS);
static_assert(ROW_COUNT <= MOST_ROWS);
const RowT& PLAIN = ROWS[ROW_COUNT - 1];

// The option rows of the command line, filling `o`: a form's row marks it given.
std::vector<OptionT> optionsFor(OptionsT& o) {
    std::vector<OptionT> options;
    for (std::size_t i = 0; i + 1 < ROW_COUNT; ++i) {
        const RowT& r = ROWS[i];
        switch (r.kind) {
            case OptionKindT::RECORD_LIMIT:
                options.push_back(recordLimitOption(&o.maxRecords));
                break;
            case OptionKindT::HELP:
                options.push_back(helpOption(r.help));
                break;
            case OptionKindT::VERSION:
                options.push_back(versionOption());
                break;
            case OptionKindT::TEXT:
                options.push_back(textOption(r.option, r.argName, r.help, &(o.*r.text)));
                break;
            case OptionKindT::FLAG:
            case OptionKindT::TEXTS:
                options.push_back(
                    flagOption(r.option, r.help, r.view != nullptr ? &o.given[i] : &(o.*r.flag)));
                break;
        }
    }
    return options;
}

// The usage lines: the plain listing's first, then each form's that has one.
constexpr std::size_t synopsisCount() {
    std::size_t n = 0;
    for (const RowT& r : ROWS) {
        n += r.synopsis != nullptr ? 1 : 0;
    }
    return n;
}
constexpr std::array<const char*, synopsisCount()> synopsesOf() {
    std::array<const char*, synopsisCount()> lines{};
    std::size_t n = 0;
    lines[n++] = ROWS[ROW_COUNT - 1].synopsis;
    for (std::size_t i = 0; i + 1 < ROW_COUNT; ++i) {
        if (ROWS[i].synopsis != nullptr) {
            lines[n++] = ROWS[i].synopsis;
        }
    }
    return lines;
}
constexpr std::array<const char*, synopsisCount()> SYNOPSES = synopsesOf();

constexpr ProgramT PROGRAM = {
    "admission-show",
    SYNOPSES,
    "  any form: [--places FILE]; any --csv form: [--bom] [--semicolon]",
    "Lists a candidate file as admission does, explains and publishes the outcome,\n"
    "and changes nothing.\n",
    nullptr,
    true,
    false,
    false,
    // OK, FAILED, USAGE, BAD_COUNT, TOO_BIG, REJECTED, FINDINGS, CHANGED
    {{0, 1, 2, 2, 3, 1, 3, 4}},
};

// "--html and --lines have no CSV form": the views of records without a
// table form. A form that shows something else than the records is named
// alone.
std::string formsWithout(const RowT& given, const char* form) {
    if (!given.ofRecords) {
        return std::string("--") + given.option + " has no " + form + " form";
    }
    std::vector<std::string> names;
    for (const RowT& f : ROWS) {
        if (f.view != nullptr && !f.csv && f.ofRecords) {
            names.push_back(std::string("--") + f.option);
        }
    }
    return listed(names) + " have no " + form + " form";
}

// The rule a command line breaks, or an empty text; picks the form.
std::string brokenRule(std::size_t argCount, OptionsT& o) {
    std::size_t given = 0;
    bool alone = false;
    o.form = &PLAIN;
    for (std::size_t i = 0; i < ROW_COUNT; ++i) {
        if (o.given[i]) {
            ++given;
            alone = alone || !ROWS[i].combines;
            o.form = &ROWS[i];
        }
    }
    if (o.form->sinceBefore && argCount != 2) {
        return std::string("--") + o.form->option +
               " takes two files: the earlier successful file, then the file";
    }
    if (argCount > 1 && !o.form->sinceBefore) {
        return "one file at a time";
    }
    if (o.bom && !o.csv) {
        return "--bom goes with --csv";
    }
    if (o.semicolon && !o.csv) {
        return "--semicolon goes with --csv";
    }
    if (given > 1 && alone) {
        return "one form at a time";
    }
    if (o.csv && !o.form->csv) {
        return formsWithout(*o.form, "CSV");
    }
    if (o.scale != nullptr && o.form->view != viewCheck) {
        return "--scale goes with --check";
    }
    if (o.csv && o.xlsx) {
        return "--csv or --xlsx, not both";
    }
    if (o.xlsx && !o.form->csv) {
        return formsWithout(*o.form, "workbook");
    }
    if (o.title != nullptr && o.form->view != viewResultsPage) {
        return "--title goes with --html";
    }
    if (o.xlsx && isatty(STDOUT_FILENO) == 1) {
        return "--xlsx writes a workbook: send standard output to a file or a pipe";
    }
    return "";
}

// The command line read into `o`; `answered` when it asked for --help or
// --version, which are answered.
StatusT parseArgs(int argc, char* argv[], JobT& job, OptionsT& o, bool& answered) {
    answered = false;
    const std::vector<OptionT> options = optionsFor(o);
    CommandLineT cl;
    StatusT status = parseCommandLine(PROGRAM, options, argc, argv, job.rep, cl);
    if (!status.ok()) {
        return status;
    }
    const std::string why = brokenRule(cl.args.size(), o);
    if (!why.empty()) {
        // Said before the usage, so the rule broken is plain.
        say(job.rep, "%s: %s\n", cl.self, why.c_str());
        return usageError(PROGRAM, cl.self, job.rep);
    }
    if (o.scale != nullptr && !parseScale(o.scale, o.rules)) {
        say(job.rep, "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n", cl.self, o.scale);
        return usageError(PROGRAM, cl.self, job.rep);
    }
    if (!cl.args.empty()) {
        o.file = cl.args.back();
        o.before = cl.args.size() > 1 ? cl.args[0] : nullptr;
    }
    if (!cl.help && !cl.version && o.file == nullptr) {
        return usageError(PROGRAM, cl.self, job.rep);
    }
    answered = cl.help || cl.version;
    if (cl.help) {
        answerHelp(PROGRAM, options, cl.self, job.out);
    } else if (cl.version) {
        answerVersion(PROGRAM, job.out);
    }
    return StatusKindT::OK;
}

// A result file where the form cannot answer from it, which would show an
// empty answer that looks like one: refused, naming the files to give. The
// unsuccessful hold no place; neither result file holds who waits.
StatusT refuseResultFile(const std::string& file, RefusesT refuses) {
    const bool unsuccessful = file.ends_with(".ko");
    if (refuses == RefusesT::NONE ||
        (!unsuccessful && (refuses != RefusesT::RESULTS || !file.ends_with(".ok")))) {
        return StatusKindT::OK;
    }
    const std::string base = file.substr(0, file.size() - 3);
    const std::string why = refuses == RefusesT::RESULTS
                                ? "a result file holds no waiting list: give " + base +
                                      ", the candidate file, for the lists a run of it gives"
                                : "the unsuccessful candidates hold no place: give " + base + ".ok, or " +
                                      base + " for what a run of it gives";
    return failure(file + ": " + why + "\n", StatusKindT::USAGE);
}

// A result record holds in its options exactly the code of a known place,
// as the run stores it. The number from 1 of the first record that does not,
// or 0 when every record does.
std::size_t firstNoResult(const std::vector<CandT>& recs, const PlacesT& places) {
    for (std::size_t k = 0; k < recs.size(); ++k) {
        if (placeOfCode(recs[k].opt, places) < 0) {
            return k + 1;
        }
    }
    return 0;
}

// The summaries count the admitted of a result file as it stands; of any
// other file they count what a run of it gives, as --why sees it.
bool needsReplay(const OptionsT& o, const std::vector<CandT>& recs, const PlacesT& places, ReporterT& rep) {
    if (o.form->run == RunT::WITHIN_LIMIT) {
        return !beyondLimit(recs.size(), o.maxRecords);
    }
    if (o.form->run != RunT::UNLESS_RESULT) {
        return o.form->run == RunT::ALWAYS;
    }
    if (!std::string_view(o.file).ends_with(".ok")) {
        return true;
    }
    const std::size_t first = firstNoResult(recs, places);
    if (first != 0) {
        say(rep,
            "%s: record %zu holds no single known place code, so this is no result of a run: "
            "showing what a run of it gives\n",
            o.file, first);
    }
    return first != 0;
}

// An earlier successful file, each record holding the code of a place, as
// a run leaves it.
StatusT readBefore(FileLayerT& files, const char* file, const PlacesT& places, std::vector<CandT>& recs) {
    std::size_t fragment = 0;
    StatusT status = readCandidateFile(files, file, true, recs, fragment);
    const std::size_t first = status.ok() ? firstNoResult(recs, places) : 0;
    if (first != 0) {
        return failure(std::string(file) + ": record " + std::to_string(first) +
                           " holds no single known place code, so this is no successful file of a run\n",
                       StatusKindT::FAILED);
    }
    return status;
}

StatusT show(JobT& job, const OptionsT& o) {
    const std::string file = o.file;
    StatusT refused = refuseResultFile(file, o.form->refuses);
    if (!refused.ok()) {
        return refused;
    }
    PlacesT places;
    if (o.form->needsPlaces) {
        StatusT status = readPlaces(job.files, o.places, places, o.form->placeLines);
        tellPlaceNotes(places, job.rep);
        if (!status.ok()) {
            return status;
        }
    }
    // Never waits on a FIFO or device: what is no regular file is refused.
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    StatusT status = readCandidateFile(job.files, file, o.form->whole, recs, fragment);
    std::vector<CandT> before;
    if (status.ok() && o.before != nullptr) {
        status = readBefore(job.files, o.before, places, before);
    }
    if (!status.ok()) {
        return status;
    }
    ReplayT replay;
    const bool replayed = needsReplay(o, recs, places, job.rep);
    if (replayed) {
        status = replayAdmission(recs, places, replay, o.maxRecords);
        if (!status.ok()) {
            return status;
        }
    }
    if (o.bom) {
        sayText(job.out, "\xEF\xBB\xBF");
    }
    const std::vector<CandT>& admitted = replayed ? replay.ok : recs;
    drawOn(job.out, [&](std::FILE* stream) {
        status = o.form->view(
            ViewInputT{job, recs, file, places, replay, replayed, admitted, before, o.csv,
                       o.semicolon ? SEMICOLON_CSV : COMMA_CSV, o.xlsx, o.title, o.places, o.rules},
            stream);
    });
    if (fragment != 0) {
        say(job.rep, "%s: %zu bytes at the end are not a whole record\n", o.file, fragment);
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    startProgram(PROGRAM);
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    JobT job{systemFiles(), out, rep, stdin};
    OptionsT o;
    bool answered = false;
    StatusT status = parseArgs(argc, argv, job, o, answered);
    if (status.ok() && !answered) {
        o.rules.maxRecords = o.maxRecords;
        status = show(job, o);
    }
    return endProgram(PROGRAM, job, status);
}
