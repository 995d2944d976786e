// A job that brings a candidate file up to date: what admission-add,
// admission-edit and admission-withdraw share, from the command line to the
// exit status.
#include "updatejob.hpp"

#include <cstdio>

#include "candfile.hpp"
#include "csvread.hpp"
#include "recordlimit.hpp"

// Carries an update from its command line to its exit status, and holds the checks and options
// such programs share. runUpdate parses and checks the options, then hands them to the program's
// own job function. To change the candidate file through this code, that job calls commitRecords,
// which first makes sure that all messages arrived and then notes in UpdateJobT whether the
// replacement worked. runUpdate reads that note to choose how to end.
void warnBeyondLimit(ReporterT& rep, const std::string& name, std::size_t total, std::size_t maxRecords,
                     int& warnings) {
    if (beyondLimit(total, maxRecords)) {
        // Keeping is allowed, but no run would take the file as it is.
        say(rep, "%s: warning: %s\n", name.c_str(), tooManyWarning(total, maxRecords).c_str());
        ++warnings;
    }
}

StatusT placesForChecks(JobT& job, const char* given, PlacesT& places, LineRulesT& rules) {
    const char* name = given != nullptr ? given : "Places.txt";
    // Only the default file may be absent: the job then goes on with `places` and `rules`
    // untouched. A file named by the person is read regardless, so that its absence is not passed
    // over here.
    if (given == nullptr && job.files.kindOf(name) == FileKindT::MISSING) {
        return StatusKindT::OK;
    }
    StatusT status = readPlaces(job.files, name, places);
    // Told before the status is looked at, so that notes gathered by a reading that failed reach
    // the person as well.
    tellPlaceNotes(places, job.rep);
    if (!status.ok()) {
        return status;
    }
    checkCodesIn(rules, places);
    rules.placesName = name;
    return StatusKindT::OK;
}

OptionT scaleOption(UpdateOptionsT& o) {
    return textOption("scale", "MIN,MAX", "warn about scores outside MIN to MAX (default 0,10)", &o.scale);
}

OptionT placesOption(UpdateOptionsT& o) {
    return textOption("places", "FILE", "check option codes against FILE (default Places.txt, if any)",
                      &o.placesFile);
}

namespace {

// The options of the command line, checked together; `answered` when it
// asked for --help or --version, which are answered.
StatusT parseOptions(int argc, char* argv[], const UpdateProgramT& program, UpdateOptionsT& o, JobT& job,
                     bool& answered) {
    answered = false;
    // The options are built on the fields of `o`, which the checks below read once the command
    // line is parsed; a field still null or empty means the option was not given.
    const std::vector<OptionT> options = program.options(o);
    CommandLineT cl;
    // With argc 0 there is not even a program name in argv, so this is settled before parsing.
    if (argc == 0) {
        return usageError(program.cli, programName(program.cli, argc, argv), job.rep);
    }
    StatusT parsed = parseCommandLine(program.cli, options, argc, argv, job.rep, cl);
    if (!parsed.ok()) {
        return parsed;
    }
    answered = cl.help || cl.version;
    if (cl.help) {
        answerHelp(program.cli, options, cl.self, job.out);
    } else if (cl.version) {
        answerVersion(program.cli, job.out);
    }
    // Ends before the checks below, so --help works without the file arguments a real run needs.
    if (answered) {
        return StatusKindT::OK;
    }
    // parseScale also receives o.rules, so a scale that passes needs no further step here; without
    // --scale the rules keep what they had.
    if (o.scale != nullptr && !parseScale(o.scale, o.rules)) {
        say(job.rep, "%s: --scale wants MIN,MAX with MIN at most MAX, not '%s'\n", cl.self, o.scale);
        return StatusKindT::USAGE;
    }
    o.self = cl.self;
    o.args.assign(cl.args.begin(), cl.args.end());
    // The count is settled before o.args[0] is read below, which relies on program.minArgs being
    // at least 1.
    if (o.args.size() < program.minArgs || o.args.size() > program.maxArgs) {
        return usageError(program.cli, cl.self, job.rep);
    }
    // A run replaces its result files: what is kept in one is lost at the next.
    const std::string& cand = o.args[0];
    if (isResultFileName(cand)) {
        // The suggested name is the given one without its last three characters, so 11 characters
        // become the first 8. This must stay in step with the endings isResultFileName accepts.
        say(job.rep,
            "%s: %s is a result file of a run, which the next run replaces: give %s, the candidate file\n",
            cl.self, cand.c_str(), cand.substr(0, cand.size() - 3).c_str());
        return StatusKindT::USAGE;
    }
    if (o.encoding != nullptr && !o.csv) {
        say(job.rep, "%s: --encoding is for --csv\n", cl.self);
        return StatusKindT::USAGE;
    }
    if (o.encoding != nullptr && !canDecode(o.encoding)) {
        say(job.rep, "%s: --encoding: no conversion from '%s' to UTF-8\n", cl.self, o.encoding);
        return StatusKindT::USAGE;
    }
    if (o.csv && o.xlsx) {
        say(job.rep, "%s: --csv or --xlsx, not both\n", cl.self);
        return StatusKindT::USAGE;
    }
    if (o.sheet != nullptr && !o.xlsx) {
        say(job.rep, "%s: --sheet is for --xlsx\n", cl.self);
        return StatusKindT::USAGE;
    }
    // At most one of --csv and --xlsx is set by now, and either will do. When both --column and
    // --join were given without them, the message names --column.
    if ((!o.columns.empty() || o.join != nullptr) && !o.csv && !o.xlsx) {
        say(job.rep, "%s: %s is for --csv and --xlsx\n", cl.self, o.columns.empty() ? "--join" : "--column");
        return StatusKindT::USAGE;
    }
    // Each column adds to the same o.columnNames, and the first one that cannot be parsed ends the
    // run.
    for (const char* column : o.columns) {
        if (!parseColumn(column, o.columnNames)) {
            say(job.rep,
                "%s: --column wants FIELD=HEADER, FIELD one of name, options, bac and avg, not '%s'\n",
                cl.self, column);
            return StatusKindT::USAGE;
        }
    }
    if (o.join != nullptr) {
        o.columnNames.join = o.join;
    }
    return StatusKindT::OK;
}

}  // namespace

namespace {

// `replace` once everything told so far reached the person.
template <typename ReplaceT>
StatusT commitWith(UpdateJobT& update, const ReplaceT& replace) {
    // Checked before replace() is called: if a warning or listing was lost, the file stays as it
    // was and `committed` is not set.
    StatusT streams = streamsChecked(update.job.out, update.job.rep);
    if (!streams.ok()) {
        return streams;
    }
    StatusT status = replace();
    update.committed = status.ok();
    return status;
}

}  // namespace

StatusT commitRecords(UpdateJobT& update, HeldFileT& held, const std::vector<CandT>& recs) {
    // The replacement is passed as a lambda so that it runs only after commitWith has checked the
    // streams.
    return commitWith(update, [&] { return replaceRecords(update.job.files, held, recs); });
}

StatusT commitRecords(UpdateJobT& update, HeldFileT& held, const std::vector<CandT>& recs, BesideT& beside) {
    return commitWith(update, [&] { return replaceRecords(update.job.files, held, recs, beside); });
}

int runUpdate(JobT& context, int argc, char* argv[], const UpdateProgramT& program,
              StatusT (*job)(const UpdateOptionsT&, UpdateJobT&)) {
    startProgram(program.cli);
    UpdateOptionsT o;
    bool answered = false;
    const StatusT parsed = parseOptions(argc, argv, program, o, context, answered);
    // An answered --help or --version ends here with an OK status, and the job is never called.
    if (!parsed.ok() || answered) {
        return endProgram(program.cli, context, parsed);
    }
    UpdateJobT update{context};
    const StatusT status = job(o, update);
    // The candidate file is already replaced, so the exit status follows the job's own status,
    // which may still be a failure if something after the commit went wrong. Without a commit,
    // endProgram decides how the run ends.
    if (update.committed) {
        report(context.rep, status);
        flushStream(context.rep);
        return program.cli.exits.of(status.kind);
    }
    return endProgram(program.cli, context, status);
}
