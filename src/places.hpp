// The places table: the places candidates compete for, read from "Places.txt".
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "filelayer.hpp"
#include "status.hpp"
#include "streams.hpp"

struct PlaceT {
    char code[3];   // at most 2 characters
    char name[51];  // at most 50 characters
    int32_t seats;  // seats left; shown unsigned
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// What the reader has to say of a place line, for the program to tell.
enum class PlaceNoteKindT {
    OVERSIZED = 0,     // a code or name too long for its field: the place is left empty
    NO_SEATS = 1,      // the seats field is no number: the place has no seats
    LINE_TOO_LONG = 2  // longer than a line is read: the place is left empty
};
struct PlaceNoteT {
    PlaceNoteKindT kind;
    int32_t place;   // its index
    uint32_t seats;  // what the place holds, as the note shows it
};

// A place line as read, for the check of a places file: its fields split
// as the run splits them, and one more where the line has more.
constexpr int PLACE_FIELDS = 3;
struct PlaceLineT {
    bool tooLong = false;  // longer than a line is read: the place is left empty
    bool blank = false;    // white space alone
    int nFields = 0;       // at most PLACE_FIELDS + 1
    std::string fields[PLACE_FIELDS + 1];
    bool seatsRead = false;  // the seats field reads as a number
};

// How much of a places file the table takes.
enum class PlacesReadT : unsigned char {
    COUNTED,  // a place for each the count line names, empty ones beyond the file's end, as a run takes it
    HELD,     // a place for each place line the file holds: a count far beyond them costs nothing
    LINES,    // as HELD, each line kept and those after the last counted place counted, for the check
};

// nPlaces zero-filled entries in file order. Every scan is bounded by
// nPlaces: the table has no end marker.
struct PlacesT {
    std::unique_ptr<PlaceT[], FreeDeleter> entries;
    int32_t nPlaces = 0;
    int32_t counted = 0;  // what the count line says: more than nPlaces where only lines held are taken
    std::vector<PlaceNoteT> notes;  // in the order of the lines
    // When the reader is asked to keep them: the place lines read (fewer
    // than nPlaces where the file ends early), and how many lines after the
    // last place are not blank, which no run reads.
    std::vector<PlaceLineT> lines;
    long linesAfter = 0;
};

// Place `i` of the table, 0 <= i < nPlaces: indexes are signed, as -1 says
// "no place".
inline PlaceT& placeAt(PlacesT& places, int32_t i) { return places.entries[static_cast<std::size_t>(i)]; }
inline const PlaceT& placeAt(const PlacesT& places, int32_t i) {
    return places.entries[static_cast<std::size_t>(i)];
}

// Reads the places file `fileName` through `files`, taking as much of it as
// `how` says. What it has to say of a line is in `places.notes`, also when
// reading fails midway; a failure is returned with its message and kind.
StatusT readPlaces(FileLayerT& files, const std::string& fileName, PlacesT& places,
                   PlacesReadT how = PlacesReadT::COUNTED);
// The same from an open text stream; `fileName` only names it in messages.
StatusT readPlacesFrom(std::FILE* f, const std::string& fileName, PlacesT& places,
                       PlacesReadT how = PlacesReadT::COUNTED);
// A note as every program tells it, line break included.
std::string placeNoteText(const PlaceNoteT& note);
// Every note of `places` on the error stream, in order.
void tellPlaceNotes(const PlacesT& places, ReporterT& rep);
// Where the table holds fewer places than were counted, one line that says
// how many more were counted but are not in the file `fileName`.
void tellPlacesNotHeld(const PlacesT& places, const std::string& fileName, ReporterT& rep);

// Splits a place line at commas the way strtok does: a run of commas is one
// separator and commas at the start are skipped, so empty fields do not
// count. At most maxFields; returns how many.
int splitAtCommas(const std::string& line, std::string fields[], int maxFields);

// A copy whose seats can be counted down while `from` keeps its own; false
// when there is no memory for it.
bool copyPlaces(const PlacesT& from, PlacesT& to);

// Prints every place as "code name seats".
void echoPlaces(const PlacesT& places, std::FILE* out);

// Two lookups by two rules. The listings and views turn a code stored by the
// assignment back into its place: exact, as it was copied from the table.
// The index of the first place whose code equals `code` byte for byte, or
// -1. `code` need not be terminated beyond the length of a place code.
int32_t placeOfCode(const char* code, const PlacesT& places);
// The name of that place, or null.
const char* findCode(const char* code, const PlacesT& places);
// The assignment matches a candidate's typed option, `len` bytes at
// `option`, ignoring ASCII case: the index of the first such place among
// the first `within` places (all of them when negative), or -1.
int32_t placeOfOption(const char* option, std::size_t len, const PlacesT& places, int32_t within = -1);

// The same at once, for checks and assignments of many: a table over every
// code of one or two bytes, ASCII case folded, each entry the first place
// whose code it matches, or -1.
struct CodeIndexT {
    // By a code's first byte, the row of its second (0 for a code of one
    // byte); rows only for the first bytes that codes begin with.
    std::array<const int32_t*, 256> row;
    std::vector<int32_t> table;
    explicit CodeIndexT(const PlacesT& places);
    // The rows point into the table.
    CodeIndexT(const CodeIndexT&) = delete;
    CodeIndexT& operator=(const CodeIndexT&) = delete;
    // placeOfOption of the `len` bytes at `option`, none of them zero.
    int32_t placeOf(const char* option, std::size_t len) const;
    // The place of the first option in the options field `opt` of `size`
    // bytes (terminated within it or not) that names one, or -1.
    int32_t firstKnown(const char* opt, std::size_t size) const;
};
