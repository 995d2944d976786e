// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fileio.hpp"
#include "places.hpp"
#include "listing.hpp"
#include "record.hpp"
#include "status.hpp"

namespace {

const char* const USAGE = "Usage: %s [--successful] [--csv] [--summary] <candidate file>\n";

struct OptionsT {
    bool successful = false;
    bool csv = false;
    bool summary = false;
    bool lines = false;
    const char* file = nullptr;
};

// False on an unknown option or anything but exactly one file.
bool parseArgs(int argc, const char* const argv[], OptionsT& o, bool& help) {
    help = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            if (std::strcmp(a, "--") == 0) {
                optionsEnd = true;
            } else if (std::strcmp(a, "--successful") == 0) {
                o.successful = true;
            } else if (std::strcmp(a, "--csv") == 0) {
                o.csv = true;
            } else if (std::strcmp(a, "--summary") == 0) {
                o.summary = true;
            } else if (std::strcmp(a, "--lines") == 0) {
                o.lines = true;
            } else if (std::strcmp(a, "--help") == 0) {
                help = true;
            } else {
                return false;
            }
        } else if (o.file == nullptr) {
            o.file = a;
        } else {
            return false;
        }
    }
    return help || o.file != nullptr;
}

StatusT show(const OptionsT& o) {
    PlacesT places;
    if (o.successful || o.summary) {
        const StatusT status = readPlaces("Places.txt", places);
        if (status != STATUS_OK) {
            return status;
        }
    }
    FilePtr f = openFile(o.file, "rb");
    if (!f) {
        std::perror(o.file);
        return STATUS_FAILED;
    }
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    const StatusT status = readRecords(f.get(), o.file, recs, fragment);
    if (status != STATUS_OK) {
        return status;
    }
    const KindT kind = o.successful ? SUCCESSFUL : NORMAL;
    std::size_t unwritable = 0;
    if (o.lines) {
        unwritable = showLines(recs, o.file, stdout);
    } else if (o.summary) {
        showSummary(recs, o.file, places, o.csv, stdout);
    } else if (o.csv) {
        showCsv(recs, places, kind, stdout);
    } else {
        showContents(recs, places, kind, stdout);
    }
    if (fragment != 0) {
        std::fprintf(stderr, "%s: %zu bytes at the end are not a whole record\n", o.file, fragment);
    }
    return unwritable == 0 ? STATUS_OK : STATUS_FAILED;
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* self = argc > 0 ? argv[0] : "admission-show";
    OptionsT o;
    bool help = false;
    if (!parseArgs(argc, argv, o, help)) {
        std::fprintf(stderr, USAGE, self);
        return 2;
    }
    if (help) {
        std::printf(USAGE, self);
        std::printf(
            "Lists a candidate file as admission does, and changes nothing.\n"
            "  --successful  show the place won (codes looked up in Places.txt)\n"
            "  --csv         write CSV (RFC 4180) instead of the listing\n"
            "  --summary     for a successful file: each place's seats, admitted and cut-off\n"
            "  --lines       write every record as a candidate line: name,options,bac,avg\n");
    }
    StatusT status = help ? STATUS_OK : show(o);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("stdout");
        status = status == STATUS_OK ? STATUS_FAILED : status;
    }
    return status;
}
