// Ranking and assignment: the records of a file put in key order, and the
// seats given to the ranked candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "places.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "status.hpp"

// The order of a sort: by the final score, best first; by the name, descending.
enum class KeyT { FINAL_SCORE = 0, NAME_DESCENDING = 1 };

// double to float as IEEE rounding does, also beyond the float range.
float toSingle(double d);

// Puts `recs` in key order: KeyT::FINAL_SCORE puts the best final score (at single
// precision) first, KeyT::NAME_DESCENDING orders names descending by bytes; equal keys keep
// their file order, and a final score that is no number keeps its place with
// KeyT::FINAL_SCORE and nothing passes it. Records are moved whole, never changed.
// More than `maxRecords` records (0: no limit): "Too many records",
// TOO_BIG, and `recs` as it was.
StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords = DEFAULT_MAX_RECORDS);
// The same, with `from` filled: for each record in its new place, its
// number (from 0) in the order it had.
StatusT sortRecords(std::vector<CandT>& recs, KeyT keyType, std::size_t maxRecords,
                    std::vector<uint32_t>& from);
// The same limit on `n` records, and on as many as record numbers count.
StatusT rankable(std::size_t n, std::size_t maxRecords);

// The record numbers of recs[0..n) into at[0..n) in the order of
// KeyT::FINAL_SCORE, as above, with 8 bytes a record beside `at`: the final
// scores at single precision as keys, and room for a radix sort's pass.
void rankOrder(const CandT* recs, std::size_t n, uint32_t* at);
std::vector<uint32_t> finalScoreOrder(const std::vector<CandT>& recs);

// Puts the record numbers `at[0..n)` of `recs` in descending name order,
// equal names in their order in `at`. Fast also where names share long
// beginnings, with 12 bytes an entry beside `at`, or 8 when `narrow`.
void orderByName(const CandT* recs, uint32_t* at, std::size_t n, bool narrow = false);

// Moves record at[k] to place k for every k, in place, so the records are
// held once; `at` names every position once and is used up.
void arrangeRecords(CandT* recs, uint32_t* at, std::size_t n);

// What decides a candidate's outcome.
struct PlaceChoiceT {
    int32_t place;       // index of the place won, or -1
    int32_t decidedBy;   // index of the place of the first known option, whatever the average; or -1
    bool averageBelow5;  // also when the average is no number
};
PlaceChoiceT choosePlace(const CandT& cand, const PlacesT& places);

// Why a candidate got a seat or none.
enum ReasonT {
    ADMITTED = 0,
    AVERAGE_BELOW_5 = 1,        // also an average that is no number
    NO_KNOWN_OPTION = 2,        // no option names a place of the table
    KNOWN_OPTION_FULL = 3,      // the first known option's seats were gone
    KNOWN_OPTION_NO_SEATS = 4,  // the first known option has none in the table
};
constexpr int REASON_COUNT = 5;

struct OutcomeT {
    ReasonT reason;
    int32_t place;       // the place won, or the full one or the one without seats; else -1
    int32_t firstKnown;  // the place of the first known option, whatever the average; or -1
};

// One candidate's turn of the assignment: the outcome against the seats
// left in `left`, with the seat won counted down there. `table` holds the
// seats the places had before the first turn, which tell a full place from
// one without seats; passing `left` itself takes every place without seats
// left for one that never had any.
OutcomeT assignOne(const CandT& cand, PlacesT& left, const PlacesT& table);

// The same turn through `known`, for an assignment of many.
OutcomeT assignOne(const CandT& cand, PlacesT& left, const PlacesT& table, const CodeIndexT& known);

// The record as a successful file holds it: the code won, with its zero,
// over the start of opt; the rest of opt keeps what it held.
void storeWonCode(CandT& rec, const PlaceT& place);

// The seats given to the candidates in rank order, one turn after another,
// and the order of the files that follow, with no record changed: the code
// a candidate won is the first option that names a place, stored in the
// records only as they are written out.
struct SeatingT {
    PlacesT& places;  // its seats counted down as they are given
    CodeIndexT known;
    std::vector<bool> admitted;  // per turn
    std::size_t nOk = 0;
    std::size_t turns = 0;
    SeatingT(PlacesT& table, std::size_t n);
    // The next candidate's turn.
    void seat(const CandT& cand);
    // `order`, the record numbers the turns were taken in, becomes the
    // successful in that order followed by the unsuccessful in descending
    // name order. Returns how many are successful.
    std::size_t split(const CandT* recs, std::vector<uint32_t>& order);
    // Records of successful candidates as a successful file holds them.
    void storeWonCodes(std::span<CandT> recs);
};
