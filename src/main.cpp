// admission CANDFILE: one admission run, from the places table and the
// candidate file to the successful and unsuccessful files.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "candidates.hpp"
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

// Replaces `name` by the sorted `scratch` and opens the result for reading.
StatusT replaceAndReopen(const char* scratch, const std::string& name, FilePtr& f,
                         const std::string& candName) {
    if (!closeFile(f, name.c_str())) {
        removeFile(scratch);
        return STATUS_FAILED;
    }
    if (!replaceFile(scratch, name)) {
        return STATUS_FAILED;
    }
    f = openFile(name.c_str(), "rb");
    return f ? STATUS_OK : cannotOpen(candName);
}

StatusT rankAndAssign(FilePtr& fpIn, FilePtr& fpOK, FilePtr& fpKO, const std::string& candName,
                      const std::string& okName, const std::string& koName, PlacesT& places) {
    std::FILE* const runFiles[RUN_FILES] = {fpIn.get(), fpOK.get(), fpKO.get()};
    const std::string runNames[RUN_FILES] = {candName, okName, koName};
    std::string scratch;
    if (!chooseScratch(runFiles, runNames, scratch)) {
        return STATUS_FAILED;
    }

    StatusT status = sortFile(fpIn.get(), candName.c_str(), REAL, scratch.c_str());
    if (status == STATUS_OK) {
        status = replaceAndReopen(scratch.c_str(), candName, fpIn, candName);
    }
    if (status != STATUS_OK) {
        return status;
    }
    std::printf("Candidate file %s sorted by final score\n-------------------------\n", candName.c_str());
    status = showContents(fpIn.get(), candName.c_str(), places, NORMAL);
    if (status == STATUS_OK) {
        status = selectCand(fpIn.get(), candName.c_str(), fpOK.get(), okName.c_str(), fpKO.get(),
                            koName.c_str(), places);
    }
    if (status == STATUS_OK && !syncFile(fpOK.get(), okName.c_str())) {
        status = STATUS_FAILED;
    }
    if (status == STATUS_OK && !closeFile(fpIn, candName.c_str())) {
        status = STATUS_FAILED;
    }
    if (status == STATUS_OK) {
        status = sortFile(fpKO.get(), koName.c_str(), STRING, scratch.c_str());
    }
    if (status == STATUS_OK) {
        status = replaceAndReopen(scratch.c_str(), koName, fpKO, candName);
    }
    return status;
}

StatusT admissionRun(FilePtr& fpIn, const std::string& candName, PlacesT& places) {
    const std::string okName = candName + ".ok";
    const std::string koName = candName + ".ko";
    FilePtr fpOK = openFile(okName.c_str(), "wb+");
    FilePtr fpKO = fpOK ? openFile(koName.c_str(), "wb+") : FilePtr();
    const bool createdOK = fpOK != nullptr;
    const bool createdKO = fpKO != nullptr;
    const StatusT status = createdOK && createdKO
                               ? rankAndAssign(fpIn, fpOK, fpKO, candName, okName, koName, places)
                               : cannotOpen(candName);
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
    StatusT listed = showContents(fpOK.get(), okName.c_str(), places, SUCCESSFUL);
    if (listed == STATUS_OK) {
        std::printf("Unsuccessful candidates\n-------------------------\n");
        listed = showContents(fpKO.get(), koName.c_str(), places, NORMAL);
    }
    const bool closed = closeFile(fpOK, okName.c_str()) && closeFile(fpKO, koName.c_str());
    return listed == STATUS_OK && !closed ? STATUS_FAILED : listed;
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
    if (status == STATUS_OK) {
        status = initialContents(fpIn.get(), candName.c_str(), haveFile, places, stdin);
    }
    if (status == STATUS_OK) {
        status = admissionRun(fpIn, candName, places);
    }
    return finish(status);
}
