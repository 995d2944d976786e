// Ranking a candidate file into a scratch file, and the assignment of seats.
#pragma once

#include <cstdint>
#include <cstdio>

#include "candidates.hpp"
#include "places.hpp"
#include "status.hpp"

enum KeyT { REAL = 0, STRING = 1 };

// One entry of the key table: where the record lies and what it sorts by.
struct ElementT {
    int32_t nb;  // record number in the source file
    union {
        float average;  // the final score at single precision
        char name[61];
    } key;
};

constexpr int32_t MAX_RECORDS = 1000;

// Writes the records of `f` to a new `scratchName` in key order: REAL puts
// the best final score first, STRING orders names descending by bytes; equal
// keys keep their file order. `f` is never changed.
// More than MAX_RECORDS records: "Too many records" and STATUS_TOO_BIG, with
// no scratch file made. Any failure removes the scratch file again.
// On success the scratch file is synced and closed.
// REQUIRES: `f` is a stream on a file (it has a descriptor).
StatusT sortFile(std::FILE* f, const char* fileName, KeyT keyType, const char* scratchName);

// Index of the place the candidate gets, or -1.
int32_t findPlace(const CandT& cand, const OptT* places, int32_t nOptions);

// Writes every record of `fIn` to `fOK` (with the won code in opt, a seat
// counted down) or to `fKO`, in the order of `fIn`. Stops at the first
// record that cannot be read or written.
StatusT selectCand(std::FILE* fIn, const char* inName, std::FILE* fOK, const char* okName, std::FILE* fKO,
                   const char* koName, PlacesT& places);
