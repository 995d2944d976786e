// admission-add CANDFILE [TEXTFILE...]: appends candidate lines to a
// candidate file, each checked as a person typed it; the batch lands whole
// or not at all.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "candfile.hpp"
#include "csvread.hpp"
#include "entry.hpp"
#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "updatejob.hpp"

namespace {

constexpr const char* SYNOPSES[] = {
    "[--new] [--strict] [--scale MIN,MAX] [--places FILE] [--csv [--encoding NAME]] CANDFILE [TEXTFILE...]"};

std::vector<OptionT> addOptions(UpdateOptionsT& o) {
    return {
        scaleOption(o),
        placesOption(o),
        flagOption("new", "start a new candidate file (CANDFILE missing or empty)", &o.newFile),
        flagOption("strict", "add nothing unless every line is accepted without a warning", &o.strict),
        flagOption("csv", "read CSV with a header naming name, options, bac and avg", &o.csv),
        textOption("encoding", "NAME", "convert the CSV from the code page NAME (default UTF-8)",
                   &o.encoding),
        recordLimitOption(&o.rules.maxRecords),
        helpOption(),
        versionOption(),
    };
}

constexpr UpdateProgramT PROGRAM = {
    {
        "admission-add",
        SYNOPSES,
        nullptr,
        "Appends the candidate lines (name,options,bac,avg) of the text files, or of\n"
        "standard input when none is given or for -, to CANDFILE, which must exist\n"
        "unless --new is given. Rejected lines and warnings are reported as FILE:LINE.\n",
        "Exit status: 0 added, 1 a file cannot be used, 2 usage, 3 lines rejected.\n",
        true,
        true,
        true,
        // OK, FAILED, USAGE, BAD_COUNT, TOO_BIG, REJECTED, FINDINGS, CHANGED
        {{0, 1, 2, 1, 1, 3, 1, 1}},
    },
    addOptions,
    1,
    SIZE_MAX,
};

// Every text is opened before the candidate file is touched.
StatusT openSources(JobT& job, const std::vector<std::string>& texts, std::vector<SourceT>& sources) {
    sources.resize(texts.empty() ? 1 : texts.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceT& s = sources[i];
        if (texts.empty() || texts[i] == "-") {
            s.stream = job.console;
            s.name = "stdin";
            continue;
        }
        s.name = texts[i];
        StatusT why;
        s.owned = job.files.openText(s.name, why);
        if (!s.owned) {
            return why;
        }
        s.stream = s.owned.get();
    }
    return StatusKindT::OK;
}

StatusT addBatch(const UpdateOptionsT& o, UpdateJobT& update) {
    JobT& job = update.job;
    ReporterT& rep = job.rep;
    const std::string& cand = o.args[0];
    const std::vector<std::string> texts(o.args.begin() + 1, o.args.end());
    PlacesT places;
    LineRulesT rules = o.rules;
    std::vector<SourceT> sources;
    StatusT status = placesForChecks(job, o.placesFile, places, rules);
    if (status.ok()) {
        status = openSources(job, texts, sources);
    }
    if (!status.ok()) {
        return status;
    }
    // A CSV source without its header adds nothing, so no file is created.
    std::vector<CsvTextT> csvs(o.csv ? sources.size() : 0);
    for (std::size_t i = 0; i < csvs.size(); ++i) {
        csvs[i].name = sources[i].name;
        csvs[i].encoding = o.encoding != nullptr ? o.encoding : "";
        status = readCsvSource(sources[i].stream, csvs[i]);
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
    knowNames(batch, recs, cand);
    for (std::size_t i = 0; i < sources.size() && status.ok(); ++i) {
        if (o.csv) {
            checkCsvRows(csvs[i], rules, batch, rep);
        } else {
            status = checkLines(sources[i].stream, sources[i].name, rules, batch, rep);
        }
    }
    if (status.ok() && !batch.recs.empty()) {
        warnBeyondLimit(rep, cand, recs.size() + batch.recs.size(), o.rules.maxRecords, batch.warnings);
    }
    const bool refused = o.strict && (batch.rejected > 0 || batch.warnings > 0);
    if (status.ok() && !refused && !batch.recs.empty()) {
        recs.insert(recs.end(), batch.recs.begin(), batch.recs.end());
        status = commitRecords(update, held, recs);
    }
    const bool added = status.ok() && !refused && !batch.recs.empty();
    if (created && !added) {
        job.files.remove(held);
    }
    if (!status.ok()) {
        status.kind = StatusKindT::FAILED;
        return status;
    }
    if (refused) {
        say(rep, "%s: nothing added (--strict)\n", cand.c_str());
    }
    say(rep, "%zu added, %d rejected, %d %s\n", added ? batch.recs.size() : 0, batch.rejected, batch.warnings,
        batch.warnings == 1 ? "warning" : "warnings");
    return batch.rejected > 0 || refused ? StatusKindT::REJECTED : StatusKindT::OK;
}

}  // namespace

int main(int argc, char* argv[]) {
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    JobT job{systemFiles(), out, rep, stdin};
    return runUpdate(job, argc, argv, PROGRAM, addBatch);
}
