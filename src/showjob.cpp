// What admission-show does with a file: its forms and the job that draws them.
#include "showjob.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "candfile.hpp"
#include "changes.hpp"
#include "check.hpp"
#include "csv.hpp"
#include "helpers.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"
#include "replay.hpp"
#include "resultspage.hpp"
#include "workbook.hpp"

namespace {

// What every view is drawn from.
struct ViewInputT {
    JobT& job;
    std::span<const CandT> recs;
    const std::string& file;
    const PlacesT& places;
    const ReplayT& replay;
    bool replayed;                     // `replay` is that of the records
    std::span<const CandT> admitted;   // the file as it stands, or what a run of it admits
    const std::vector<CandT>& before;  // the earlier successful file of a form that takes one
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
    checkCodesIn(rules, in.places);
    rules.placesName = in.placesFile;
    std::size_t found = checkRecords(in.recs, in.file, rules, out);
    std::vector<FindingT> findings;
    checkPlaceLines(in.places, in.placesFile, findings);
    putFindings(findings, out);
    found += findings.size();
    // Ties are looked at in the replay, which keeps the limit of a run.
    if (in.replayed) {
        putFindings(tieNotes(in.replay, in.recs, in.file, in.places), out);
    } else {
        putFindings(
            {{in.file, "note: ties at the cut-offs were not looked at: more records than a run ranks"}}, out);
    }
    std::fflush(out);
    say(in.job.rep, "%zu %s checked with %s: %zu %s\n", in.recs.size(),
        in.recs.size() == 1 ? "record" : "records", in.placesFile, found,
        found == 1 ? "finding" : "findings");
    return found == 0 ? StatusKindT::OK : StatusKindT::FINDINGS;
}

StatusT viewSuccessful(const ViewInputT& in, std::FILE* out) {
    return viewListing(in, KindT::SUCCESSFUL, out);
}

StatusT viewNormal(const ViewInputT& in, std::FILE* out) { return viewListing(in, KindT::NORMAL, out); }

struct FormRowT {
    FormT form;
    // cppcheck-suppress unusedStructMember
    ViewT view;
};

// In FormKindT order.
const FormRowT FORMS[] = {
    {{.csv = true}, viewNormal},
    {{.needsPlaces = true, .csv = true}, viewSuccessful},
    {{.needsPlaces = true, .run = RunT::UNLESS_RESULT, .csv = true, .refuses = RefusesT::UNSUCCESSFUL},
     viewSummary},
    {{.needsPlaces = true, .run = RunT::ALWAYS, .csv = true, .refuses = RefusesT::RANKED}, viewWhy},
    {{.needsPlaces = true, .run = RunT::UNLESS_RESULT, .csv = true, .refuses = RefusesT::UNSUCCESSFUL},
     viewByPlace},
    {{.needsPlaces = true, .run = RunT::ALWAYS, .csv = true, .refuses = RefusesT::RESULTS}, viewWaiting},
    {{.needsPlaces = true,
      .run = RunT::UNLESS_RESULT,
      .csv = true,
      .refuses = RefusesT::UNSUCCESSFUL,
      .sinceBefore = true},
     viewChanges},
    {{.needsPlaces = true, .run = RunT::UNLESS_RESULT, .refuses = RefusesT::UNSUCCESSFUL, .ofRecords = false},
     viewSeatsLeft},
    {{.needsPlaces = true, .run = RunT::ALWAYS, .refuses = RefusesT::RANKED}, viewResultsPage},
    {{}, viewLines},
    {{.needsPlaces = true,
      .run = RunT::WITHIN_LIMIT,
      .whole = true,
      .placeLines = true,
      .ofRecords = false,
      .outcomesOnly = true},
     viewCheck},
};

const FormRowT& rowOf(FormKindT kind) { return FORMS[static_cast<std::size_t>(kind)]; }

// A result file where the form cannot answer from it, which would show an
// empty answer that looks like one: refused, naming the files to give. The
// unsuccessful hold no place; neither result file holds who waits.
StatusT refuseResultFile(const std::string& file, RefusesT refuses) {
    const bool unsuccessful = file.ends_with(".ko");
    if (refuses == RefusesT::NONE || !isResultFileName(file) ||
        (!unsuccessful && refuses == RefusesT::UNSUCCESSFUL)) {
        return StatusKindT::OK;
    }
    const std::string base = file.substr(0, file.size() - 3);
    std::string why;
    switch (refuses) {
        case RefusesT::UNSUCCESSFUL:
            why = "the unsuccessful candidates hold no place: give " + base + ".ok, or " + base +
                  " for what a run of it gives";
            break;
        case RefusesT::RESULTS:
            why = "a result file holds no waiting list: give " + base +
                  ", the candidate file, for the lists a run of it gives";
            break;
        case RefusesT::RANKED:
        case RefusesT::NONE:
            // Ranked again, its records would be admitted or refused anew.
            why = "a result file is no file of candidates to rank: give " + base +
                  ", the candidate file, for what a run of it gives";
            break;
    }
    return failure(file + ": " + why + "\n", StatusKindT::USAGE);
}

// A result record holds in its options exactly the code of a known place,
// as the run stores it. The number from 1 of the first record that does not,
// or 0 when every record does.
std::size_t firstNoResult(std::span<const CandT> recs, const PlacesT& places) {
    for (std::size_t k = 0; k < recs.size(); ++k) {
        if (placeOfCode(recs[k].opt, places) < 0) {
            return k + 1;
        }
    }
    return 0;
}

// The summaries count the admitted of a result file as it stands; of any
// other file they count what a run of it gives, as --why sees it.
bool needsReplay(const ShowOptionsT& o, std::span<const CandT> recs, const PlacesT& places, ReporterT& rep) {
    if (formOf(o.form).run == RunT::WITHIN_LIMIT) {
        return !beyondLimit(recs.size(), o.maxRecords);
    }
    if (formOf(o.form).run != RunT::UNLESS_RESULT) {
        return formOf(o.form).run == RunT::ALWAYS;
    }
    if (!isSuccessfulFileName(o.file)) {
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

// How many records a form reads before it refuses a file from its size:
// one that ranks or replays them refuses one far beyond what a run takes,
// as the run does; the others read any size.
std::size_t readLimitOf(const ShowOptionsT& o) {
    const RunT run = formOf(o.form).run;
    const bool replays = run == RunT::ALWAYS || run == RunT::WITHIN_LIMIT ||
                         (run == RunT::UNLESS_RESULT && !isSuccessfulFileName(o.file));
    return replays ? readLimitFor(o.maxRecords) : SIZE_MAX;
}

// An earlier successful file, each record holding the code of a place, as
// a run leaves it.
StatusT readBefore(FileLayerT& files, const char* file, std::size_t most, const PlacesT& places,
                   std::vector<CandT>& recs) {
    std::size_t fragment = 0;
    StatusT status = readCandidateFile(files, file, true, most, recs, fragment);
    const std::size_t first = status.ok() ? firstNoResult(recs, places) : 0;
    if (first != 0) {
        return failure(std::string(file) + ": record " + std::to_string(first) +
                           " holds no single known place code, so this is no successful file of a run\n",
                       StatusKindT::FAILED);
    }
    return status;
}

}  // namespace

StatusT showFile(JobT& job, const ShowOptionsT& o) {
    const std::string file = o.file;
    StatusT refused = refuseResultFile(file, formOf(o.form).refuses);
    if (!refused.ok()) {
        return refused;
    }
    // Only the places the file holds: a count far beyond them would cost a
    // row, and memory, for each. The check's findings tell the count.
    PlacesT places;
    if (formOf(o.form).needsPlaces) {
        const bool lines = formOf(o.form).placeLines;
        StatusT status =
            readPlaces(job.files, o.places, places, lines ? PlacesReadT::LINES : PlacesReadT::HELD);
        tellPlaceNotes(places, job.rep);
        if (!status.ok()) {
            return status;
        }
        if (!lines) {
            tellPlacesNotHeld(places, o.places, job.rep);
        }
    }
    // Never waits on a FIFO or device: what is no regular file is refused.
    RecordsT held;
    std::size_t fragment = 0;
    const std::size_t most = readLimitOf(o);
    StatusT status = readCandidateFile(job.files, file, formOf(o.form).whole, most, held, fragment);
    const std::span<const CandT> recs = held.all();
    std::vector<CandT> before;
    if (status.ok() && o.before != nullptr) {
        status = readBefore(job.files, o.before, most, places, before);
    }
    if (!status.ok()) {
        return status;
    }
    ReplayT replay;
    const bool replayed = needsReplay(o, recs, places, job.rep);
    if (replayed) {
        status = replayAdmission(recs, places, replay, o.maxRecords,
                                 formOf(o.form).outcomesOnly ? ReplayKeepT::OUTCOMES : ReplayKeepT::RECORDS);
        if (!status.ok()) {
            return status;
        }
    }
    if (o.bom) {
        sayText(job.out, BYTE_ORDER_MARK);
    }
    const std::span<const CandT> admitted = replayed ? std::span<const CandT>(replay.ok) : recs;
    drawOn(job.out, [&](std::FILE* stream) {
        status = rowOf(o.form).view(
            ViewInputT{job, recs, file, places, replay, replayed, admitted, before, o.csv,
                       o.semicolon ? SEMICOLON_CSV : COMMA_CSV, o.xlsx, o.title, o.places, o.rules},
            stream);
    });
    if (fragment != 0) {
        say(job.rep, "%s: %zu bytes at the end are not a whole record\n", o.file, fragment);
    }
    // A program that ignores the locks may have written into the file
    // meanwhile, which the mapping shows: the view is then no whole one.
    const StatusT changed =
        job.files.unchangedSinceMapped(file, held, "what was shown may mix old and new records");
    return !changed.ok() && status.kind != StatusKindT::FAILED ? changed : status;
}

const FormT& formOf(FormKindT kind) { return rowOf(kind).form; }
