// Every view of a file of records: the numbered listings the run prints,
// the tables of admission-show (the records, the summary and the records by
// place) with their text for people, and the candidate lines that enter the
// records again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "places.hpp"
#include "record.hpp"
#include "streams.hpp"
#include "table.hpp"

// What a listing line shows: the place won, or the options typed.
enum class KindT { SUCCESSFUL = 0, NORMAL = 1 };

// The numbered listing, one line per record, numbered on from `before`.
void showContents(std::span<const CandT> recs, const PlacesT& places, KindT kind, std::FILE* out,
                  std::size_t before = 0);

// The records as a table: rank, name, options (or code and place for
// KindT::SUCCESSFUL), bac, avg, final.
TableT listingTable(std::span<const CandT> recs, const PlacesT& places, KindT kind);

// What a successful file says of each place.
struct PlaceTallyT {
    int32_t admitted;  // records that hold the place's code
    double cutOff;     // the lowest final score among them, when there are any
};
struct PlaceTalliesT {
    std::vector<int32_t> placeOf;    // per record: the place its code names exactly, or -1
    std::vector<PlaceTallyT> tally;  // per place, in table order
    int unknown;                     // records whose code names no place
};
PlaceTalliesT tallyPlaces(std::span<const CandT> recs, const PlacesT& places);

// The numbers of the records with a place (placeOf >= 0), grouped by place
// in table order and in their own order within a place.
std::vector<std::size_t> groupByPlace(const std::vector<int32_t>& placeOf);

// The same with where each place's records begin: place i's are
// order[start[i]] to order[start[i + 1]] (not included), for each of the
// `nPlaces` places.
struct GroupsT {
    std::vector<std::size_t> order;
    std::vector<std::size_t> start;  // one more than the places
};
GroupsT groupsByPlace(const std::vector<int32_t>& placeOf, int32_t nPlaces);
// How many records the largest group holds.
std::size_t largestGroup(const std::vector<std::size_t>& start);

// Tells that `unknown` records of the file hold a code that names no place.
void tellUnknownCodes(const std::string& fileName, int unknown, ReporterT& rep);

// Every place in table order, with what the records say of it: code, place,
// seats, admitted, cutoff (none where nobody was admitted).
enum SummaryColumnT { S_CODE, S_PLACE, S_SEATS, S_ADMITTED, S_CUTOFF, S_COLUMNS };
TableT summaryTable(const PlaceTalliesT& tallies, const PlacesT& places);
// The same for people: one line per place under a heading line.
void showSummary(const PlaceTalliesT& tallies, const PlacesT& places, std::FILE* out);

// A places file of the places with seats left (count line, then
// "code,name,seats" in table order), each with the seats left, for a second
// round; a place whose code repeats an earlier one, ignoring case, is left
// out, as no run gives it anybody.
void showSeatsLeft(const PlaceTalliesT& tallies, const PlacesT& places, std::FILE* out);

// The records of a successful file by place: for every place in table
// order, the records that hold it, in their order.
struct ByPlaceT {
    PlaceTalliesT tallies;
    std::vector<std::size_t> order;  // record numbers, grouped by place
    std::vector<std::size_t> start;  // per place, where its records begin in `order`; one more at the end
};
ByPlaceT recordsByPlace(std::span<const CandT> recs, const PlacesT& places);
// One row per record with a place: code, place, rank (within the place),
// name, final.
TableT byPlaceTable(const ByPlaceT& view, std::span<const CandT> recs, const PlacesT& places);
// For people: every place's heading (code, name, seats, admitted, cut-off),
// then its records ranked.
void showByPlace(const ByPlaceT& view, std::span<const CandT> recs, const PlacesT& places, std::FILE* out);

// A place's code and name as people read them: each up to a line break it
// kept, a blank between.
void putPlaceLabel(const CellT& code, const CellT& name, std::FILE* out);

// Every record as its candidate line. A record that no line enters again
// with the same name, options and scores (a comma or line break in a field,
// an empty field, a name starting with '@', a final score the entry would
// not compute) is named on the error stream instead; returns how many were.
std::size_t showLines(std::span<const CandT> recs, const std::string& fileName, std::FILE* out,
                      ReporterT& rep);
