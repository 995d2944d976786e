// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "csv.hpp"
#include "exits.hpp"
#include "fileio.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"
#include "replay.hpp"
#include "report.hpp"
#include "resultspage.hpp"
#include "status.hpp"
#include "workbook.hpp"

namespace {

struct OptionsT {
    bool successful = false;
    bool csv = false;
    bool xlsx = false;
    bool summary = false;
    bool byPlace = false;
    bool why = false;
    bool html = false;
    bool lines = false;
    bool bom = false;
    const char* title = nullptr;
    bool help = false;
    bool version = false;
    const char* places = "Places.txt";
    const char* file = nullptr;
};

// Values above any character, so that no option has a short form.
enum OptionIdT {
    OPT_SUCCESSFUL = 256,
    OPT_CSV,
    OPT_SUMMARY,
    OPT_BY_PLACE,
    OPT_WHY,
    OPT_HTML,
    OPT_LINES,
    OPT_PLACES,
    OPT_BOM,
    OPT_XLSX,
    OPT_TITLE,
    OPT_HELP,
    OPT_VERSION,
};

// One row here and one case in parseArgs per option.
const struct option LONG_OPTIONS[] = {
    {"successful", no_argument, nullptr, OPT_SUCCESSFUL},
    {"csv", no_argument, nullptr, OPT_CSV},
    {"summary", no_argument, nullptr, OPT_SUMMARY},
    {"by-place", no_argument, nullptr, OPT_BY_PLACE},
    {"why", no_argument, nullptr, OPT_WHY},
    {"html", no_argument, nullptr, OPT_HTML},
    {"lines", no_argument, nullptr, OPT_LINES},
    {"places", required_argument, nullptr, OPT_PLACES},
    {"bom", no_argument, nullptr, OPT_BOM},
    {"xlsx", no_argument, nullptr, OPT_XLSX},
    {"title", required_argument, nullptr, OPT_TITLE},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

void usage(std::FILE* out, const char* self) {
    std::fprintf(out, "Usage: %s [--successful] [--csv] [--summary] <candidate file>\n", self);
    std::fprintf(out, "       %s --why [--csv] <candidate file>\n", self);
    std::fprintf(out, "       %s --by-place [--csv] <successful file>\n", self);
    std::fprintf(out, "       %s --html <candidate file>\n", self);
    std::fprintf(out, "       %s --lines <candidate file>\n", self);
    std::fprintf(out, "  any form: [--places FILE]; any --csv form: [--bom]\n");
}

void help(const char* self) {
    usage(stdout, self);
    std::printf(
        "Lists a candidate file as admission does, explains and publishes the outcome,\n"
        "and changes nothing.\n"
        "  --successful   show the place won (codes looked up in the places table)\n"
        "  --csv          write CSV (RFC 4180) instead of the listing\n"
        "  --summary      each place's seats, admitted and cut-off: of a successful file\n"
        "                 as it stands, of any other file as a run of it gives them\n"
        "  --why          rank the file as a run does and say why each candidate gets a\n"
        "                 place or none\n"
        "  --by-place     each place with its admitted candidates, counted as --summary\n"
        "                 counts them\n"
        "  --html         a results page of what --why finds, to publish: places, admitted\n"
        "                 candidates, refusals counted by reason, a picture per place\n"
        "  --lines        write every record as a candidate line: name,options,bac,avg\n"
        "  --places FILE  read the places table from FILE instead of Places.txt\n"
        "  --bom          with --csv: a UTF-8 byte order mark first, for spreadsheets\n"
        "                 that would otherwise read the text in a legacy encoding\n"
        "  --xlsx         wherever --csv goes: the same table as a workbook (.xlsx)\n"
        "  --title TEXT   with --html: the page's title instead of Admission results\n"
        "  --help         show this help\n"
        "  --version      show the version\n");
}

// False on an unknown option, a missing option argument, options that do
// not go together, or anything but exactly one file.
bool parseArgs(int argc, char* argv[], OptionsT& o) {
    opterr = 0;  // the usage line says it all
    for (;;) {
        const int id = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr);
        if (id == -1) {
            break;
        }
        switch (id) {
            case OPT_SUCCESSFUL:
                o.successful = true;
                break;
            case OPT_CSV:
                o.csv = true;
                break;
            case OPT_SUMMARY:
                o.summary = true;
                break;
            case OPT_BY_PLACE:
                o.byPlace = true;
                break;
            case OPT_WHY:
                o.why = true;
                break;
            case OPT_HTML:
                o.html = true;
                break;
            case OPT_LINES:
                o.lines = true;
                break;
            case OPT_PLACES:
                o.places = optarg;
                break;
            case OPT_BOM:
                o.bom = true;
                break;
            case OPT_XLSX:
                o.xlsx = true;
                break;
            case OPT_TITLE:
                o.title = optarg;
                break;
            case OPT_HELP:
                o.help = true;
                break;
            case OPT_VERSION:
                o.version = true;
                break;
            default:
                return false;
        }
    }
    const std::initializer_list<bool> forms = {o.why, o.byPlace, o.html, o.lines};
    const auto newForms = std::count(forms.begin(), forms.end(), true);
    const bool oldForm = o.successful || o.summary;
    // Said before the usage, so the rule broken is plain.
    const char* why = nullptr;
    if (argc - optind > 1) {
        why = "one file at a time";
    } else if (o.bom && !o.csv) {
        why = "--bom goes with --csv";
    } else if (newForms > 1 || (newForms > 0 && oldForm)) {
        why = "one form at a time";
    } else if ((o.html || o.lines) && o.csv) {
        why = "--html and --lines have no CSV form";
    } else if (o.csv && o.xlsx) {
        why = "--csv or --xlsx, not both";
    } else if ((o.html || o.lines) && o.xlsx) {
        why = "--html and --lines have no workbook form";
    } else if (o.title != nullptr && !o.html) {
        why = "--title goes with --html";
    } else if (o.xlsx && isatty(STDOUT_FILENO) == 1) {
        why = "--xlsx writes a workbook: send standard output to a file or a pipe";
    }
    if (why != nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[0], why);
        return false;
    }
    if (optind < argc) {
        o.file = argv[optind];
    }
    return o.help || o.version || o.file != nullptr;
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
    if (o.why || o.html) {
        return true;
    }
    if (!o.summary && !o.byPlace) {
        return false;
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

StatusT show(const OptionsT& o) {
    if ((o.summary || o.byPlace) && endsWith(o.file, ".ko")) {
        return refuseUnsuccessful(o.file);
    }
    PlacesT places;
    if (o.successful || o.summary || o.byPlace || o.why || o.html) {
        const StatusT status = readPlaces(o.places, places);
        if (status != STATUS_OK) {
            report(errorReporter(), status);
            return status.exit;
        }
    }
    // Never waits on a FIFO or device: what is no regular file is refused.
    IoErrorT err;
    FilePtr f = openRegular(o.file, err);
    if (!f) {
        printError(err);
        return STATUS_FAILED;
    }
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    StatusT status = readRecords(fileno(f.get()), o.file, recs, fragment);
    // A text file given by mistake reads as records of nonsense: refused,
    // as the run refuses it. A cut-off end alone still shows what is whole.
    if (status == STATUS_OK && !allCandidateRecords(recs)) {
        status = notRecords(o.file);
    }
    report(errorReporter(), status);
    status = status.exit;
    ReplayT replay;
    const bool replayed = status == STATUS_OK && needsReplay(o, recs, places);
    if (replayed) {
        status = replayAdmission(recs, places, replay);
    }
    if (status != STATUS_OK) {
        return status;
    }
    if (o.bom) {
        std::fputs("\xEF\xBB\xBF", stdout);
    }
    const KindT kind = o.successful ? KindT::SUCCESSFUL : KindT::NORMAL;
    const bool table = o.csv || o.xlsx;
    const auto putTable = [&](const TableT& t) {
        if (o.xlsx) {
            return writeWorkbook(t, stdout);
        }
        writeCsv(t, stdout);
        return StatusT{};
    };
    std::size_t unwritable = 0;
    if (o.lines) {
        unwritable = showLines(recs, o.file, stdout);
    } else if (o.why) {
        if (table) {
            status = putTable(whyTable(replay, places));
        } else {
            showWhy(replay, places, stdout);
        }
    } else if (o.html) {
        showResultsPage(replay, places, o.title, stdout);
    } else if (o.byPlace) {
        const std::vector<CandT>& ok = replayed ? replay.ok : recs;
        const ByPlaceT view = recordsByPlace(ok, places);
        if (table) {
            status = putTable(byPlaceTable(view, ok, places));
        } else {
            showByPlace(view, ok, places, stdout);
        }
        tellUnknownCodes(o.file, view.held.unknown);
    } else if (o.summary) {
        const std::vector<CandT>& ok = replayed ? replay.ok : recs;
        const PlacesHeldT held = tallyPlaces(ok, places);
        if (table) {
            status = putTable(summaryTable(held, places));
        } else {
            showSummary(held, places, stdout);
        }
        tellUnknownCodes(o.file, held.unknown);
    } else if (table) {
        status = putTable(listingTable(recs, places, kind));
    } else {
        showContents(recs, places, kind, stdout);
    }
    if (fragment != 0) {
        std::fprintf(stderr, "%s: %zu bytes at the end are not a whole record\n", o.file, fragment);
    }
    if (!isOk(status)) {
        return status;
    }
    return unwritable == 0 ? STATUS_OK : STATUS_FAILED;
}

}  // namespace

int main(int argc, char* argv[]) {
    guardStandardDescriptors();
    const char* self = argc > 0 ? argv[0] : "admission-show";
    OptionsT o;
    if (!parseArgs(argc, argv, o)) {
        usage(stderr, self);
        return 2;
    }
    StatusT status = STATUS_OK;
    if (o.help) {
        help(self);
    } else if (o.version) {
        std::printf("admission-show %s\n", ADMISSION_VERSION);
    } else {
        status = show(o);
        report(errorReporter(), status);
    }
    const StatusT streams = checkStandardStreams();
    return status == STATUS_OK ? streams.exit : status.exit;
}
