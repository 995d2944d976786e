// admission-add CANDFILE [TEXTFILE...]: appends candidate lines to a
// candidate file, each checked as a person typed it; the batch lands whole
// or not at all.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "csvread.hpp"
#include "entry.hpp"
#include "exits.hpp"
#include "filelayer.hpp"
#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "report.hpp"
#include "updatejob.hpp"

namespace {

constexpr const char* SYNOPSES[] = {
    "[--new] [--strict] [--scale MIN,MAX] [--places FILE] [--csv [--encoding NAME]] CANDFILE [TEXTFILE...]"};
constexpr OptionT OPTIONS[] = {
    SCALE_OPTION,
    PLACES_OPTION,
    {"new", nullptr, "start a new candidate file (CANDFILE missing or empty)", KEEP_OPT_NEW},
    {"strict", nullptr, "add nothing unless every line is accepted without a warning", KEEP_OPT_STRICT},
    {"csv", nullptr, "read CSV with a header naming name, options, bac and avg", KEEP_OPT_CSV},
    {"encoding", "NAME", "convert the CSV from the code page NAME (default UTF-8)", KEEP_OPT_ENCODING},
    MAX_RECORDS_OPTION,
    HELP_OPTION,
    VERSION_OPTION,
};
constexpr KeepProgramT PROGRAM = {
    {
        "admission-add",
        SYNOPSES,
        nullptr,
        "Appends the candidate lines (name,options,bac,avg) of the text files, or of\n"
        "standard input when none is given or for -, to CANDFILE, which must exist\n"
        "unless --new is given. Rejected lines and warnings are reported as FILE:LINE.\n",
        "Exit status: 0 added, 1 a file cannot be used, 2 usage, 3 lines rejected.\n",
        OPTIONS,
        true,
        true,
        keep_exit::USAGE,
    },
    1,
    SIZE_MAX,
};

// Every text is opened before the candidate file is touched.
bool openSources(const std::vector<std::string>& texts, std::vector<SourceT>& sources) {
    sources.resize(texts.empty() ? 1 : texts.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SourceT& s = sources[i];
        if (texts.empty() || texts[i] == "-") {
            s.stream = stdin;
            s.name = "stdin";
            continue;
        }
        s.name = texts[i];
        s.owned = openFile(s.name.c_str(), "r");
        if (!s.owned) {
            report(errorReporter(), lastSystemError(s.name));
            return false;
        }
        s.stream = s.owned.get();
    }
    return true;
}

int addBatch(const KeepOptionsT& o, KeepJobT& job) {
    const std::string& cand = o.args[0];
    const std::vector<std::string> texts(o.args.begin() + 1, o.args.end());
    PlacesT places;
    LineRulesT rules = o.rules;
    std::vector<SourceT> sources;
    if (!placesForChecks(o.placesFile, places, rules) || !openSources(texts, sources)) {
        return KEEP_UNUSABLE;
    }
    // A CSV source without its header adds nothing, so no file is created.
    std::vector<CsvTextT> csvs(o.csv ? sources.size() : 0);
    for (std::size_t i = 0; i < csvs.size(); ++i) {
        csvs[i].name = sources[i].name;
        csvs[i].encoding = o.encoding;
        const StatusT read = readCsvSource(sources[i].stream, csvs[i]);
        if (!isOk(read)) {
            report(errorReporter(), read);
            return KEEP_UNUSABLE;
        }
    }
    HeldFileT held;
    std::vector<CandT> recs;
    bool created = false;
    ReporterT& rep = errorReporter();
    if (!holdRecords(cand, o.newFile ? MissingT::CREATED : MissingT::REFUSED_NAMING_NEW, held, recs, created,
                     systemFiles(), o.rules.maxRecords)) {
        return KEEP_UNUSABLE;
    }
    if (o.newFile && !recs.empty()) {
        tell(rep, "%s: already holds %zu %s (leave out --new to add to the file)\n", cand.c_str(),
             recs.size(), recs.size() == 1 ? "candidate" : "candidates");
        return KEEP_UNUSABLE;
    }
    if (rules.places == nullptr) {
        tell(rep, "Places.txt: No such file or directory (option codes are not checked)\n");
    }
    BatchT batch;
    knowNames(batch, recs, cand);
    StatusT status;
    for (std::size_t i = 0; i < sources.size() && isOk(status); ++i) {
        if (o.csv) {
            checkCsvRows(csvs[i], rules, batch, rep);
        } else {
            status = checkLines(sources[i].stream, sources[i].name, rules, batch, rep);
        }
    }
    bool ok = isOk(status);
    if (ok && !batch.recs.empty()) {
        warnBeyondLimit(cand, recs.size() + batch.recs.size(), o.rules.maxRecords, batch.warnings);
    }
    const bool refused = o.strict && (batch.rejected > 0 || batch.warnings > 0);
    if (ok && !refused && !batch.recs.empty()) {
        recs.insert(recs.end(), batch.recs.begin(), batch.recs.end());
        status = replaceKept(job, held, recs);
        ok = isOk(status);
    }
    const bool added = ok && !refused && !batch.recs.empty();
    if (created && !added) {
        discardCreated(held);
    }
    if (!ok) {
        report(errorReporter(), status);
        return KEEP_UNUSABLE;
    }
    if (refused) {
        tell(errorReporter(), "%s: nothing added (--strict)\n", cand.c_str());
    }
    tell(errorReporter(), "%zu added, %d rejected, %d %s\n", added ? batch.recs.size() : 0, batch.rejected,
         batch.warnings, batch.warnings == 1 ? "warning" : "warnings");
    return batch.rejected > 0 || refused ? KEEP_REJECTED : KEEP_OK;
}

}  // namespace

int main(int argc, char* argv[]) { return runKeeping(argc, argv, PROGRAM, addBatch); }
