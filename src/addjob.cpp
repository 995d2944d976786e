// The addition of candidates to a candidate file as one batch.
#include "addjob.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "candfile.hpp"
#include "csvread.hpp"
#include "entry.hpp"
#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "workbookread.hpp"

namespace {

const OtherFormT CSV_FORM{"a CSV header: give --csv to read the file as CSV", "--csv", SIZE_MAX};
const OtherFormT WORKBOOK_FORM{"a workbook (.xlsx or .ods): give --xlsx to read it", "--xlsx", 4};
const OtherFormT RECORDS_FORM{"a candidate file, not lines: admission-show --lines gives them", "its lines",
                              NAME_CHARS};

// A candidate file's first record read as a line: a name, then the zeros
// that fill its field. A line of text padded with zeros holds the commas
// of a candidate line before them; UTF-16 has a letter between its zeros.
bool looksLikeRecords(std::string_view line) {
    const std::size_t end = line.find('\0');
    if (end == 0 || end >= sizeof(CandT::name) || line.size() < sizeof(CandT::name)) {
        return false;
    }
    const std::string_view name = line.substr(0, end);
    return std::count(name.begin(), name.end(), ',') < 3 &&
           line.substr(end, sizeof(CandT::name) - end).find_first_not_of('\0') == std::string_view::npos;
}

// A zip file is a workbook here: its first bytes are a local file header.
const OtherFormT* otherFormOf(std::string_view line) {
    if (line.starts_with("PK\x03\x04")) {
        return &WORKBOOK_FORM;
    }
    if (looksLikeRecords(line)) {
        return &RECORDS_FORM;
    }
    return looksLikeCsvHeader(line) ? &CSV_FORM : nullptr;
}

// Every text is opened before the candidate file is touched. A workbook is
// a zip, read from its end: from a named file, never from a pipe.
StatusT openSources(JobT& job, const std::vector<std::string>& texts, bool workbooks,
                    std::vector<SourceT>& sources) {
    sources.resize(texts.empty() ? 1 : texts.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceT& s = sources[i];
        if (texts.empty() || texts[i] == "-") {
            if (workbooks) {
                return failure("stdin: a workbook is read from a file: give its name\n", StatusKindT::FAILED);
            }
            s.stream = job.console;
            s.name = "stdin";
            continue;
        }
        s.name = texts[i];
        StatusT why;
        s.owned = workbooks ? job.files.openRegular(s.name, why) : job.files.openText(s.name, why);
        if (!s.owned) {
            return why;
        }
        s.stream = s.owned.get();
    }
    return StatusKindT::OK;
}

}  // namespace

StatusT addCandidates(const UpdateOptionsT& o, UpdateJobT& update) {
    JobT& job = update.job;
    ReporterT& rep = job.rep;
    const std::string& cand = o.args[0];
    const std::vector<std::string> texts(o.args.begin() + 1, o.args.end());
    PlacesT places;
    LineRulesT rules = o.rules;
    std::vector<SourceT> sources;
    StatusT status = placesForChecks(job, o.placesFile, places, rules);
    if (status.ok()) {
        status = openSources(job, texts, o.xlsx, sources);
    }
    if (!status.ok()) {
        return status;
    }
    // A CSV source without its header adds nothing, so no file is created.
    std::vector<std::unique_ptr<CsvSourceT>> csvs;
    for (std::size_t i = 0; o.csv && i < sources.size(); ++i) {
        csvs.push_back(std::make_unique<CsvSourceT>());
        CsvSourceT& csv = *csvs.back();
        csv.stream.name = sources[i].name;
        csv.stream.encoding = o.encoding != nullptr ? o.encoding : "";
        status = startCsv(sources[i].stream, csv.stream);
        if (status.ok()) {
            status = readCsvHeader(csv, o.columnNames);
        }
        if (!status.ok()) {
            return status;
        }
    }
    std::vector<WorkbookPtr> books(o.xlsx ? sources.size() : 0);
    for (std::size_t i = 0; i < books.size(); ++i) {
        status = openWorkbook(sources[i].stream, sources[i].name, o.sheet, o.columnNames, books[i]);
        if (!status.ok()) {
            return status;
        }
    }
    HeldFileT held;
    std::vector<CandT> recs;
    bool created = false;
    status = holdRecords(job.files, cand, o.newFile ? MissingT::CREATED : MissingT::REFUSED_NAMING_NEW,
                         o.rules.maxRecords, held, recs, created);
    if (!status.ok()) {
        return status;
    }
    if (o.newFile && !recs.empty()) {
        return failure(cand + ": already holds " + std::to_string(recs.size()) +
                           (recs.size() == 1 ? " candidate" : " candidates") +
                           " (leave out --new to add to the file)\n",
                       StatusKindT::FAILED);
    }
    if (rules.places == nullptr) {
        say(rep, "Places.txt: No such file or directory (option codes are not checked)\n");
    }
    BatchT batch;
    batch.otherForm = otherFormOf;
    std::size_t rows = 0;
    for (const std::unique_ptr<CsvSourceT>& csv : csvs) {
        rows += estimatedRows(*csv, MAX_ROOM_AHEAD);
    }
    knowNames(batch, recs, cand, roomAhead(rows, recs.size(), o.rules.maxRecords));
    bool noUtf8 = false;
    auto blocked = std::make_unique<SaidInBlocksT>(rep);
    for (std::size_t i = 0; i < sources.size() && status.ok(); ++i) {
        if (o.xlsx) {
            status = checkWorkbookRows(*books[i], rules, batch, rep);
        } else if (o.csv) {
            status = checkCsvRows(*csvs[i], rules, batch, rep);
            if (csvs[i]->tally.noUtf8 > 0) {
                sayText(rep, noUtf8Message(*csvs[i]));
                noUtf8 = true;
            }
        } else {
            status = checkLines(sources[i].stream, sources[i].name, rules, batch, rep);
        }
    }
    blocked.reset();
    if (status.ok() && !batch.recs.empty()) {
        warnBeyondLimit(rep, cand, recs.size() + batch.recs.size(), o.rules.maxRecords, batch.warnings);
    }
    // A source in the wrong code page is refused whole: adding the rows
    // that happen to be ASCII would leave out the others unseen.
    // So is a CSV file or a workbook read as lines: its rows would give
    // wrong records.
    const bool refused =
        noUtf8 || batch.sawOtherForm != nullptr || (o.strict && (batch.rejected > 0 || batch.warnings > 0));
    const std::size_t accepted = batch.recs.size();
    if (status.ok() && !refused && accepted > 0) {
        // The tables of names go first: their memory serves the new file.
        batch.names.first = FirstSeenT();
        std::vector<uint32_t>().swap(batch.names.lowHashes);
        std::vector<long>().swap(batch.names.lines);
        if (recs.empty()) {
            recs = std::move(batch.recs);  // a new file: no copy of a million records
        } else {
            recs.insert(recs.end(), batch.recs.begin(), batch.recs.end());
        }
        status = commitRecords(update, held, recs);
    }
    const bool added = status.ok() && !refused && accepted > 0;
    if (created && !added) {
        job.files.remove(held);
    }
    if (!status.ok()) {
        status.kind = StatusKindT::FAILED;
        return status;
    }
    if (batch.sawOtherForm != nullptr) {
        say(rep, "%s: nothing added (give %s)\n", cand.c_str(), batch.sawOtherForm->option);
    } else if (refused && !noUtf8) {
        say(rep, "%s: nothing added (--strict)\n", cand.c_str());
    }
    say(rep, "%zu added, %d rejected, %d %s\n", added ? accepted : 0, batch.rejected, batch.warnings,
        batch.warnings == 1 ? "warning" : "warnings");
    return batch.rejected > 0 || refused ? StatusKindT::REJECTED : StatusKindT::OK;
}
