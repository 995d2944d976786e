// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.hpp"
#include "helpers.hpp"
#include "job.hpp"
#include "linecheck.hpp"
#include "showjob.hpp"

namespace {

// What the command line fills.
struct OptionsT;

// One row of the command line: a form, or an option that changes a form
// and the setting it fills.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table reads in this order
struct RowT {
    const char* option;             // the long name; null for the plain listing
    const char* argName = nullptr;  // what the option takes, as the help names it
    const char* help = "";
    OptionKindT kind = OptionKindT::FLAG;
    bool OptionsT::*flag = nullptr;         // what an option that takes nothing sets
    const char* OptionsT::*text = nullptr;  // what an option's argument goes to
    const char* synopsis = nullptr;         // a form's usage line; null where another's names it
    bool combines = false;  // may be given with other forms that do; the last row of them wins
    bool isForm = false;
    FormKindT form = FormKindT::LISTING;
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
    LineRulesT rules;  // the scale read from `scale`
    const char* places = "Places.txt";
    const char* file = nullptr;
    const char* before = nullptr;  // the earlier successful file
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;
};

// Every option in the order --help lists them, the plain listing last, as
// the default form. A new form is one row.
constexpr RowT ROWS[] = {
    {.option = "successful",
     .help = "show the place won (codes looked up in the places table)",
     .combines = true,
     .isForm = true,
     .form = FormKindT::SUCCESSFUL},
    {.option = "csv", .help = "write CSV (RFC 4180) instead of the listing", .flag = &OptionsT::csv},
    {.option = "summary",
     .help = "each place's seats, admitted and cut-off: of a successful file\n"
             "as it stands, of any other file as a run of it gives them",
     .combines = true,
     .isForm = true,
     .form = FormKindT::SUMMARY},
    {.option = "why",
     .help = "rank the file as a run does and say why each candidate gets a\n"
             "place or none",
     .synopsis = "--why [--csv] <candidate file>",
     .isForm = true,
     .form = FormKindT::WHY},
    {.option = "by-place",
     .help = "each place with its admitted candidates, counted as --summary\n"
             "counts them",
     .synopsis = "--by-place [--csv] <candidate file>",
     .isForm = true,
     .form = FormKindT::BY_PLACE},
    {.option = "waiting",
     .help = "each place's waiting list: the candidates refused because it was\n"
             "full, their first known option, in rank order",
     .synopsis = "--waiting [--csv] <candidate file>",
     .isForm = true,
     .form = FormKindT::WAITING},
    {.option = "changes",
     .help = "with an earlier successful file first: every candidate whose\n"
             "outcome differs now, admitted, lost, moved or gone",
     .synopsis = "--changes [--csv] <earlier successful file> <candidate file>",
     .isForm = true,
     .form = FormKindT::CHANGES},
    {.option = "seats-left",
     .help = "a places file of the places that still have seats after the run\n"
             "of the file, with the seats left, for a second round",
     .synopsis = "--seats-left <candidate file>",
     .isForm = true,
     .form = FormKindT::SEATS_LEFT},
    {.option = "html",
     .help = "a results page of what --why finds, to publish: places, admitted\n"
             "candidates, refusals counted by reason, a picture per place",
     .synopsis = "--html [--title TEXT] <candidate file>",
     .isForm = true,
     .form = FormKindT::HTML},
    {.option = "lines",
     .help = "write every record as a candidate line: name,options,bac,avg",
     .synopsis = "--lines <candidate file>",
     .isForm = true,
     .form = FormKindT::LINES},
    {.option = "check",
     .help = "before a run: find what would give a plausible wrong result in\n"
             "the records and the places file, one finding a line",
     .synopsis = "--check [--scale MIN,MAX] <candidate file>",
     .isForm = true,
     .form = FormKindT::CHECK},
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
     .combines = true,
     .isForm = true,
     .form = FormKindT::LISTING},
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
                options.push_back(flagOption(r.option, r.help, r.isForm ? &o.given[i] : &(o.*r.flag)));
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
    "  any form: [--places FILE]; any --csv form: [--bom] [--semicolon], or --xlsx for --csv",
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
    if (!formOf(given.form).ofRecords) {
        return std::string("--") + given.option + " has no " + form + " form";
    }
    std::vector<std::string> names;
    for (const RowT& f : ROWS) {
        if (f.isForm && !formOf(f.form).csv && formOf(f.form).ofRecords) {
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
    const FormT& form = formOf(o.form->form);
    if (form.sinceBefore && argCount != 2) {
        return std::string("--") + o.form->option +
               " takes two files: the earlier successful file, then the file";
    }
    if (argCount > 1 && !form.sinceBefore) {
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
    if (o.csv && !form.csv) {
        return formsWithout(*o.form, "CSV");
    }
    if (o.scale != nullptr && o.form->form != FormKindT::CHECK) {
        return "--scale goes with --check";
    }
    if (o.csv && o.xlsx) {
        return "--csv or --xlsx, not both";
    }
    if (o.xlsx && !form.csv) {
        return formsWithout(*o.form, "workbook");
    }
    if (o.title != nullptr && o.form->form != FormKindT::HTML) {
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

}  // namespace

int main(int argc, char* argv[]) {
    startProgram(PROGRAM);
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    guardStreams(out, rep);
    JobT job{systemFiles(), out, rep, stdin};
    OptionsT o;
    bool answered = false;
    StatusT status = parseArgs(argc, argv, job, o, answered);
    if (status.ok() && !answered) {
        ShowOptionsT show;
        show.form = o.form->form;
        show.file = o.file;
        show.before = o.before;
        show.places = o.places;
        show.csv = o.csv;
        show.xlsx = o.xlsx;
        show.bom = o.bom;
        show.semicolon = o.semicolon;
        show.title = o.title;
        show.rules = o.rules;
        show.rules.maxRecords = o.maxRecords;
        show.maxRecords = o.maxRecords;
        status = showFile(job, show);
    }
    return endProgram(PROGRAM, job, status);
}
