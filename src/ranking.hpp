// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#pragma once

#include <cstdint>
#include <vector>

#include "places.hpp"
#include "record.hpp"
#include "status.hpp"

// REAL: by the final score, best first; STRING: by the name, descending.
// The names tell the type of the key, not the order.
enum class KeyT { REAL = 0, STRING = 1 };

// One entry of the key table: where the record lies and what it sorts by.
struct ElementT {
    int32_t nb;  // record number in the source file
    union {
        float average;  // despite its name, the final score at single precision
        char name[61];
    } key;
};

// double to float as IEEE rounding does, also beyond the float range.
float toSingle(double d);

// Puts `recs` in key order: KeyT::REAL puts the best final score (at single
// precision) first, KeyT::STRING orders names descending by bytes; equal keys keep
// their file order, and a final score that is no number keeps its place with
// KeyT::REAL and nothing passes it. Records are moved whole, never changed.
// More than MAX_RECORDS records: "Too many records" on the error stream,
// STATUS_TOO_BIG, and `recs` as it was.
StatusT sortFile(std::vector<CandT>& recs, KeyT keyType);

// What decides a candidate's outcome.
struct PlaceChoiceT {
    int32_t place;       // index of the place won, or -1
    int32_t decidedBy;   // index of the place of the first known option, whatever the average; or -1
    bool averageBelow5;  // also when the average is no number
};
PlaceChoiceT choosePlace(const CandT& cand, const OptT* places, int32_t nOptions);

// Index of the place the candidate gets, or -1.
int32_t findPlace(const CandT& cand, const OptT* places, int32_t nOptions);

// Walks `ranked` in order and appends every record to `ok` (with the won
// code in opt, a seat counted down) or, unchanged, to `ko`.
void selectCand(const std::vector<CandT>& ranked, PlacesT& places, std::vector<CandT>& ok,
                std::vector<CandT>& ko);
