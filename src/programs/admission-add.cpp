// admission-add CANDFILE [TEXTFILE...]: appends candidate lines to a
// candidate file, each checked as a person typed it; the batch lands whole
// or not at all.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addjob.hpp"
#include "updatejob.hpp"

namespace {

// One usage line, not two: adjacent literals join with nothing between them, so the first piece
// has to keep its trailing blank.
constexpr const char* SYNOPSES[] = {
    "[--new] [--strict] [--scale MIN,MAX] [--places FILE] [--csv [--encoding NAME] | --xlsx [--sheet NAME]] "
    "[--column FIELD=HEADER]... [--join TEXT] CANDFILE [TEXTFILE...]"};

// Each setting's row holds a pointer into `o`, so `o` must stay in place for as long as the rows
// are used to read a command line. The rows only say where a value goes; that --encoding belongs
// to --csv and --sheet to --xlsx is not checked here.
std::vector<OptionT> addOptions(UpdateOptionsT& o) {
    return {
        scaleOption(o),
        placesOption(o),
        flagOption("new", "start a new candidate file (CANDFILE missing or empty)", &o.newFile),
        flagOption("strict", "add nothing unless every line is accepted without a warning", &o.strict),
        flagOption("csv", "read CSV with a header naming name, options, bac and avg", &o.csv),
        textOption("encoding", "NAME", "convert the CSV from the code page NAME (default UTF-8)",
                   &o.encoding),
        flagOption("xlsx", "read workbooks (.xlsx or .ods) whose first row names the columns", &o.xlsx),
        textOption("sheet", "NAME", "read the sheet NAME of each workbook (default the first)", &o.sheet),
        textsOption("column", "FIELD=HEADER",
                    "find FIELD (name, options, bac or avg) under HEADER; a name given\n"
                    "twice joins the two columns",
                    &o.columns),
        textOption("join", "TEXT", "what joins the parts of a name (default one blank)", &o.join),
        recordLimitOption(&o.rules.maxRecords,
                          "warn when the file would hold more than the N records a run\n"
                          "ranks, 0 for no limit (default 1000, or ADMISSION_MAX_RECORDS)"),
        helpOption(),
        versionOption(),
    };
}

// The table names addOptions itself, not its result, so the rows can be built for whatever
// UpdateOptionsT is being filled. The closing 1 and SIZE_MAX bound the arguments: CANDFILE must be
// there, and text files may follow without a practical limit.
constexpr UpdateProgramT PROGRAM = {
    {
        "admission-add",
        SYNOPSES,
        nullptr,
        "Appends the candidate lines (name,options,bac,avg) of the text files, or of\n"
        "standard input when none is given or for -, to CANDFILE, which must exist\n"
        "unless --new is given. Rejected lines and warnings are reported as FILE:LINE.\n",
        "Exit status: 0 added, 1 a file cannot be used, 2 usage, 3 lines rejected (or,\n"
        "with --strict, warned about): nothing added.\n",
        true,
        true,
        true,
        UPDATE_EXITS,
    },
    addOptions,
    1,
    SIZE_MAX,
};

}  // namespace

int main(int argc, char* argv[]) {
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    guardStreams(out, rep);
    // Declared after `out` and `rep`, which it uses, so it is destroyed before them. stdin is
    // handed over here because the candidate lines come from it when no TEXTFILE is given, or for
    // -.
    JobT job{systemFiles(), out, rep, stdin};
    // The work is passed as a function: runUpdate gets the command line, the table and
    // addCandidates together, and what it returns is the exit status.
    return runUpdate(job, argc, argv, PROGRAM, addCandidates);
}
