// admission-show FILE: looks at a candidate, successful or unsuccessful file
// without changing anything.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "candidates.hpp"
#include "fileio.hpp"
#include "places.hpp"
#include "report.hpp"
#include "status.hpp"

namespace {

// Turns the command line into one OptionsT, draws the named file on standard output in one of
// three forms, and ends with the outcome as exit status. main parses and show does the work: it
// reads Places.txt where the form looks codes up, opens the file for reading only, and hands both
// to one drawing function. What goes wrong is told on the error stream, so the output can be
// piped.
const char* const USAGE = "Usage: %s [--successful] [--csv] [--summary] <candidate file>\n";

struct OptionsT {
    bool successful = false;
    bool csv = false;
    bool summary = false;
    const char* file = nullptr;
};

// False on an unknown option or anything but exactly one file.
bool parseArgs(int argc, const char* const argv[], OptionsT& o, bool& help) {
    help = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" counts as a file name, and so does everything after "--": "-- --csv" names a
        // file called --csv.
        if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            if (std::strcmp(a, "--") == 0) {
                optionsEnd = true;
            } else if (std::strcmp(a, "--successful") == 0) {
                o.successful = true;
            } else if (std::strcmp(a, "--csv") == 0) {
                o.csv = true;
            } else if (std::strcmp(a, "--summary") == 0) {
                o.summary = true;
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
    // --help needs no file, but an unknown option or second file has already returned false, even
    // after --help.
    return help || o.file != nullptr;
}

// Says how much of the end of `f` is no whole record.
void reportFragment(std::FILE* f, const char* fileName) {
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && st.st_size % RECORD_SIZE != 0) {
        std::fprintf(stderr, "%s: %lld bytes at the end are not a whole record\n", fileName,
                     static_cast<long long>(st.st_size % RECORD_SIZE));
    }
}

StatusT show(const OptionsT& o) {
    PlacesT places;
    // For the other forms places stays empty and is passed on that way.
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
    const KindT kind = o.successful ? SUCCESSFUL : NORMAL;
    StatusT status = STATUS_OK;
    // --summary is tested first, so with it --successful changes nothing and --csv only sets the
    // form of the summary.
    if (o.summary) {
        status = showSummary(f.get(), o.file, places, o.csv, stdout);
    } else if (o.csv) {
        status = showCsv(f.get(), o.file, places, kind, stdout);
    } else {
        status = showContents(f.get(), o.file, places, kind);
    }
    // Told only after a complete view, so that a failure is not followed by a remark on the file's
    // length.
    if (status == STATUS_OK) {
        reportFragment(f.get(), o.file);
    }
    return status;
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
            "  --summary     for a successful file: each place's seats, admitted and cut-off\n");
    }
    StatusT status = help ? STATUS_OK : show(o);
    // Buffered output may fail only when flushed, as on a full disk; without this check a cut-off
    // listing would end as a success. An earlier failure keeps its own status.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("stdout");
        status = status == STATUS_OK ? STATUS_FAILED : status;
    }
    return status;
}
