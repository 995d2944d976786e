// admission CANDFILE: one admission run, from the places table and the
// candidate file to the successful and unsuccessful files.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "entry.hpp"
#include "listing.hpp"
#include "record.hpp"
#include "fileio.hpp"
#include "places.hpp"
#include "ranking.hpp"
#include "status.hpp"

namespace {

StatusT cannotOpen(const std::string& candName) {
    std::fprintf(stderr, "Cannot open candidate file %s\n", candName.c_str());
    return STATUS_FAILED;
}

// Opens the candidate file for update when it already holds a record, else
// creates or empties it. Only a file that does not exist counts as new: one
// that cannot be queried is left alone.
enum BooleanT { FALSE = 0, TRUE = 1 };

StatusT startUp(const std::string& candName, FilePtr& fpIn, BooleanT& haveFile) {
    haveFile = FALSE;
    const char* openMode = "wb+";
    const FileStatT st = queryFile(candName.c_str());
    if (st.state == FILE_QUERY_FAILED) {
        return cannotOpen(candName);
    }
    if (st.state == FILE_EXISTS && st.size >= RECORD_SIZE) {
        openMode = "rb+";
        haveFile = TRUE;
    }
    fpIn = openFile(candName.c_str(), openMode);
    return fpIn ? STATUS_OK : cannotOpen(candName);
}

// "tmp", unless that name reaches one of the run's own files: then the
// first "tmp.K" that does not. A name whose identity cannot be told is
// never used, since the sort would remove whatever it names.
constexpr int RUN_FILES = 3;
bool chooseScratch(std::FILE* const runFiles[RUN_FILES], const std::string runNames[RUN_FILES],
                   std::string& name) {
    FileIdT ids[RUN_FILES] = {};
    for (int i = 0; i < RUN_FILES; ++i) {
        ids[i] = idOfStream(runFiles[i]);
        if (!ids[i].valid) {
            std::perror(runNames[i].c_str());
            return false;
        }
    }
    name = "tmp";
    for (int k = 1;; ++k) {
        errno = 0;
        const FileIdT id = idOfPath(name.c_str());
        if (!id.valid && errno != ENOENT) {
            std::perror(name.c_str());
            return false;
        }
        bool clash = false;
        for (const FileIdT& own : ids) {
            clash = clash || sameFile(id, own);
        }
        if (!clash) {
            return true;
        }
        name = "tmp." + std::to_string(k);
    }
}

// Writes `recs` to a new scratch file and moves it over `name`.
StatusT writeSorted(const std::vector<CandT>& recs, const char* scratch, const std::string& name) {
    FilePtr out = createScratch(scratch);
    if (!out) {
        std::perror(scratch);
        return STATUS_FAILED;
    }
    bool ok = true;
    for (const CandT& rec : recs) {
        ok = ok && writeRecord(out.get(), rec);
    }
    if (!ok) {
        std::perror(scratch);
    }
    ok = ok && syncFile(out.get(), scratch) && closeFile(out, scratch);
    if (!ok) {
        out.reset();
        removeFile(scratch);
        return STATUS_FAILED;
    }
    return replaceFile(scratch, name) ? STATUS_OK : STATUS_FAILED;
}

// Reopens `name` after its replacement and reads it back.
StatusT reread(const std::string& name, FilePtr& f, std::vector<CandT>& recs, const std::string& candName) {
    f = openFile(name.c_str(), "rb");
    if (!f) {
        return cannotOpen(candName);
    }
    std::size_t fragment = 0;
    return readRecords(f.get(), name.c_str(), recs, fragment);
}

StatusT rankAndAssign(std::vector<CandT> recs, FilePtr& fpIn, FilePtr& fpOK, FilePtr& fpKO,
                      const std::string& candName, const std::string& okName, const std::string& koName,
                      PlacesT& places) {
    std::FILE* const runFiles[RUN_FILES] = {fpIn.get(), fpOK.get(), fpKO.get()};
    const std::string runNames[RUN_FILES] = {candName, okName, koName};
    std::string scratch;
    if (!chooseScratch(runFiles, runNames, scratch)) {
        return STATUS_FAILED;
    }
    StatusT status = sortFile(recs, REAL);
    if (status == STATUS_OK && !closeFile(fpIn, candName.c_str())) {
        status = STATUS_FAILED;
    }
    if (status == STATUS_OK) {
        status = writeSorted(recs, scratch.c_str(), candName);
    }
    std::vector<CandT> ranked;
    if (status == STATUS_OK) {
        status = reread(candName, fpIn, ranked, candName);
    }
    if (status != STATUS_OK) {
        return status;
    }
    std::printf("Candidate file %s sorted by final score\n-------------------------\n", candName.c_str());
    showContents(ranked, places, NORMAL, stdout);
    std::vector<CandT> ok;
    std::vector<CandT> ko;
    selectCand(ranked, places, ok, ko);
    for (const CandT& rec : ok) {
        if (!writeRecord(fpOK.get(), rec)) {
            std::perror(okName.c_str());
            return STATUS_FAILED;
        }
    }
    if (!syncFile(fpOK.get(), okName.c_str()) || !closeFile(fpIn, candName.c_str())) {
        return STATUS_FAILED;
    }
    status = sortFile(ko, STRING);
    if (status == STATUS_OK && !closeFile(fpKO, koName.c_str())) {
        status = STATUS_FAILED;
    }
    if (status == STATUS_OK) {
        status = writeSorted(ko, scratch.c_str(), koName);
    }
    return status;
}

StatusT admissionRun(std::vector<CandT> recs, FilePtr& fpIn, const std::string& candName, PlacesT& places) {
    const std::string okName = candName + ".ok";
    const std::string koName = candName + ".ko";
    FilePtr fpOK = openFile(okName.c_str(), "wb+");
    FilePtr fpKO = fpOK ? openFile(koName.c_str(), "wb+") : FilePtr();
    const bool createdOK = fpOK != nullptr;
    const bool createdKO = fpKO != nullptr;
    StatusT status = createdOK && createdKO
                         ? rankAndAssign(std::move(recs), fpIn, fpOK, fpKO, candName, okName, koName, places)
                         : cannotOpen(candName);
    std::vector<CandT> ok;
    std::vector<CandT> ko;
    if (status == STATUS_OK) {
        std::size_t fragment = 0;
        status = readRecords(fpOK.get(), okName.c_str(), ok, fragment);
    }
    if (status == STATUS_OK) {
        status = reread(koName, fpKO, ko, candName);
    }
    if (status != STATUS_OK) {
        // Half-made result files must not pass for the outcome of a run;
        // only those this run created are removed.
        fpOK.reset();
        fpKO.reset();
        if (createdOK) {
            removeFile(okName.c_str());
        }
        if (createdKO) {
            removeFile(koName.c_str());
        }
        return status;
    }
    std::printf("Successful candidates\n-------------------------\n");
    showContents(ok, places, SUCCESSFUL, stdout);
    std::printf("Unsuccessful candidates\n-------------------------\n");
    showContents(ko, places, NORMAL, stdout);
    const bool closed = closeFile(fpOK, okName.c_str()) && closeFile(fpKO, koName.c_str());
    return closed ? STATUS_OK : STATUS_FAILED;
}

// Listings that never reached standard output make a failed run, and so do
// messages lost on the error stream, as the standard tools have it.
int finish(StatusT status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("stdout");
        return status == STATUS_OK ? STATUS_FAILED : status;
    }
    if (std::ferror(stderr) != 0) {
        // The failure may have passed; say at least that something is missing.
        std::fputs("stderr: write error\n", stderr);
        return status == STATUS_OK ? STATUS_FAILED : status;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A full buffer when nobody watches: few writes for long listings.
    if (isatty(STDOUT_FILENO) == 0) {
        static char outBuffer[1 << 16];
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    }
    PlacesT places;
    StatusT status = readPlaces("Places.txt", places);
    if (status != STATUS_OK) {
        return finish(status);
    }
    echoPlaces(places);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s <candidate file name>\n", argc > 0 ? argv[0] : "admission");
        return finish(STATUS_FAILED);
    }
    const std::string candName = argv[1];
    FilePtr fpIn;
    BooleanT haveFile = FALSE;
    status = startUp(candName, fpIn, haveFile);
    std::vector<CandT> recs;
    if (status == STATUS_OK && haveFile == TRUE) {
        std::size_t fragment = 0;
        status = readRecords(fpIn.get(), candName.c_str(), recs, fragment);
        if (status == STATUS_OK) {
            showContents(recs, places, NORMAL, stdout);
        }
    } else if (status == STATUS_OK) {
        SourceT source;
        status = chooseSource(stdin, source);
        if (status == STATUS_OK) {
            status = createFile(fpIn.get(), candName.c_str(), source, recs);
        }
        if (status == STATUS_OK) {
            std::printf("Initial candidate file %s\n-------------------------\n", candName.c_str());
            showContents(recs, places, NORMAL, stdout);
        }
    }
    if (status == STATUS_OK) {
        status = admissionRun(std::move(recs), fpIn, candName, places);
    }
    return finish(status);
}
