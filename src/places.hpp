// The places table: the places candidates compete for, read from "Places.txt".
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "status.hpp"

struct PlaceT {
    char code[3];   // at most 2 characters
    char name[51];  // at most 50 characters
    int32_t seats;  // seats left; shown unsigned
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// nPlaces zero-filled entries in file order. Every scan is bounded by
// nPlaces: the table has no end marker.
struct PlacesT {
    std::unique_ptr<PlaceT[], FreeDeleter> entries;
    int32_t nPlaces = 0;
};

// Place `i` of the table, 0 <= i < nPlaces: indexes are signed, as -1 says
// "no place".
inline PlaceT& placeAt(PlacesT& places, int32_t i) { return places.entries[static_cast<std::size_t>(i)]; }
inline const PlaceT& placeAt(const PlacesT& places, int32_t i) {
    return places.entries[static_cast<std::size_t>(i)];
}

// Reads the places file at `fileName`. Places it ignores are told through
// the reporter as they are met; a failure is returned with its message and
// the exit status it calls for, for the caller to report.
StatusT readPlaces(const char* fileName, PlacesT& places);

// The same from an open text stream; `fileName` only names it in messages.
StatusT readPlacesFrom(std::FILE* f, const char* fileName, PlacesT& places);

// Splits a place line at commas the way strtok does: a run of commas is one
// separator and commas at the start are skipped, so empty fields do not
// count. At most maxFields; returns how many.
int splitAtCommas(const std::string& line, std::string fields[], int maxFields);

// A copy whose seats can be counted down while `from` keeps its own; false
// when there is no memory for it.
bool copyPlaces(const PlacesT& from, PlacesT& to);

// Prints every place as "code name seats".
void echoPlaces(const PlacesT& places, std::FILE* out = stdout);

// Two lookups by two rules. The listings and views turn a code stored by the
// assignment back into its place: exact, as it was copied from the table.
// The name of the first place whose code equals `code` byte for byte, or null.
// `code` need not be terminated beyond the length of a place code.
const char* findCode(const char* code, const PlaceT* places, int32_t nPlaces);
// The same lookup, giving the index of that place, or -1.
int32_t placeOfCode(const char* code, const PlaceT* places, int32_t nPlaces);
// The assignment matches a candidate's typed option, `len` bytes at
// `option`, ignoring ASCII case: the index of the first such place, or -1.
int32_t placeOfOption(const char* option, std::size_t len, const PlaceT* places, int32_t nPlaces);
