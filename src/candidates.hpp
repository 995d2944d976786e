// The candidate record, the files made of it, candidate entry and listing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "fileio.hpp"
#include "places.hpp"
#include "status.hpp"

enum BooleanT { FALSE = 0, TRUE = 1 };

// What a listing line shows: the place won, or the options typed.
enum KindT { SUCCESSFUL = 0, NORMAL = 1 };

// One candidate; a candidate file is nothing but a run of these, so the
// layout below is the file format.
struct CandT {
    char name[61];           // at most 60 characters
    char opt[21];            // options separated by blanks; the won code in .ok files
    unsigned char align[6];  // zero when entered, copied as they are
    double bac;
    double avg;    // the threshold of 5 applies to this one
    double final;  // (bac + 4 * avg) / 5
};
static_assert(sizeof(CandT) == 112, "record size is part of the file format");
static_assert(offsetof(CandT, name) == 0);
static_assert(offsetof(CandT, opt) == 61);
static_assert(offsetof(CandT, align) == 82);
static_assert(offsetof(CandT, bac) == 88);
static_assert(offsetof(CandT, avg) == 96);
static_assert(offsetof(CandT, final) == 104);

constexpr long RECORD_SIZE = static_cast<long>(sizeof(CandT));
constexpr std::size_t NAME_CHARS = sizeof(CandT::name) - 1;
constexpr std::size_t OPT_CHARS = sizeof(CandT::opt) - 1;

// A read that delivers fewer than 112 bytes is no record: the end, or a
// trailing fragment, unless the stream reports an error.
enum RecordReadT { RECORD_READ = 0, RECORD_END = 1, RECORD_ERROR = 2 };
RecordReadT readRecord(std::FILE* f, CandT& rec);
bool writeRecord(std::FILE* f, const CandT& rec);
// The record at byte `offset` of the open file `fd`, without moving its
// position. A record cut short by the end of the file fails with EIO.
bool readRecordAt(int fd, long offset, CandT& rec);

// Walks every whole record of `f` from its start. `visit` returns STATUS_OK
// to go on; anything else ends the walk and is returned. A failed seek or
// read is reported with `fileName`, never taken for the end of the file.
template <typename Visit>
StatusT forEachRecord(std::FILE* f, const char* fileName, Visit visit) {
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::perror(fileName);
        return STATUS_FAILED;
    }
    CandT rec;
    RecordReadT got = RECORD_END;
    while ((got = readRecord(f, rec)) == RECORD_READ) {
        const StatusT status = visit(rec);
        if (status != STATUS_OK) {
            return status;
        }
    }
    if (got == RECORD_ERROR) {
        std::perror(fileName);
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

// Scans one candidate line into `rec` (zero-filled first) as the entry does.
// Fields too long for the record are stored cut, and the line is not
// accepted. Returns true when the line gives a candidate; then final is set.
bool scanCandidate(const std::string& line, CandT& rec);

// Appends a record to `f` for every valid line of `source` up to a line
// starting with '@' or its end, then positions `f` at its start and closes
// `source` (standard input is never closed). Names are for messages.
StatusT createFile(std::FILE* f, const char* fileName, FilePtr source, const char* sourceName);

// Prints the numbered listing of every whole record of `f`.
StatusT showContents(std::FILE* f, const char* fileName, const PlacesT& places, KindT kind);

// The second stage of a run: lists an existing candidate file, or asks on
// `console` where new candidates come from, enters them and lists them.
StatusT initialContents(std::FILE* fpIn, const char* fileName, BooleanT haveFile, const PlacesT& places,
                        std::FILE* console);
