// The places table: the places candidates compete for, read from "Places.txt".
#include "places.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "filelayer.hpp"
#include "linereader.hpp"
#include "report.hpp"

namespace {

constexpr std::size_t CODE_MAX = sizeof(PlaceT::code) - 1;
constexpr std::size_t NAME_MAX_CHARS = sizeof(PlaceT::name) - 1;
// Named after the reader of old; the text stays as users know it.
constexpr const char* NO_MEMORY = "readOptions(): no more memory\n";

}  // namespace

int splitAtCommas(const std::string& line, std::string fields[], int maxFields) {
    int n = 0;
    std::size_t pos = 0;
    while (n < maxFields) {
        pos = line.find_first_not_of(',', pos);
        if (pos == std::string::npos) {
            break;
        }
        const std::size_t end = line.find(',', pos);
        fields[n++] = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end == std::string::npos) {
            break;
        }
        pos = end;
    }
    return n;
}

namespace {

void parsePlaceLine(const std::string& line, int32_t index, PlaceT& place) {
    std::string fields[3];
    const int n = splitAtCommas(line, fields, 3);
    // A cut code could start matching another place, so an oversized field
    // leaves the whole entry empty rather than half filled.
    if ((n > 0 && fields[0].size() > CODE_MAX) || (n > 1 && fields[1].size() > NAME_MAX_CHARS)) {
        tell(errorReporter(), "Place %d ignored: code longer than %zu or name longer than %zu characters\n",
             index + 1, CODE_MAX, NAME_MAX_CHARS);
        return;
    }
    if (n > 0) {
        std::memcpy(place.code, fields[0].c_str(), fields[0].size() + 1);
    }
    if (n > 1) {
        std::memcpy(place.name, fields[1].c_str(), fields[1].size() + 1);
    }
    if (n > 2) {
        unsigned seats = 0;
        // "%u" on purpose: it takes "-1" as 4294967295, as the file format says.
        if (std::sscanf(fields[2].c_str(), "%u", &seats) == 1) {  // NOLINT(cert-err34-c)
            place.seats = static_cast<int32_t>(seats);
        } else {
            // "f" for "of": the program's own words, as users know them.
            tell(errorReporter(), "Wrong number f available places %u\n", static_cast<unsigned>(place.seats));
        }
    }
}

}  // namespace

StatusT readPlacesFrom(std::FILE* f, const char* fileName, PlacesT& places) {
    places = PlacesT{};
    std::string line;
    LineResultT got = readTextLine(f, line);
    if (got == LINE_ERROR) {
        return lastSystemError(fileName);
    }
    unsigned count = 0;
    if (got == LINE_END || std::sscanf(line.c_str(), "%u", &count) != 1) {  // NOLINT(cert-err34-c)
        return failure("Invalid number of entries in options file\n", STATUS_BAD_COUNT);
    }
    if (count > static_cast<unsigned>(INT32_MAX)) {
        return failure(NO_MEMORY, STATUS_TOO_BIG);
    }
    // calloc hands out zero pages lazily, so a huge count that the file does
    // not back costs address space, not memory.
    void* table = std::calloc(count == 0 ? 1 : count, sizeof(PlaceT));
    if (table == nullptr) {
        return failure(NO_MEMORY, STATUS_TOO_BIG);
    }
    PlacesT result;
    result.entries.reset(static_cast<PlaceT*>(table));
    result.nPlaces = static_cast<int32_t>(count);
    for (int32_t i = 0; i < result.nPlaces; ++i) {
        got = readTextLine(f, line);
        if (got == LINE_ERROR) {
            return lastSystemError(fileName);
        }
        if (got == LINE_END) {
            break;  // the remaining entries stay empty
        }
        if (got == LINE_TOO_LONG) {
            tell(errorReporter(), "Place %d ignored: line longer than %zu characters\n", i + 1,
                 LINE_MAX_CHARS);
            continue;
        }
        parsePlaceLine(line, i, placeAt(result, i));
    }
    places = std::move(result);
    return STATUS_OK;
}

StatusT readPlaces(const char* fileName, PlacesT& places) {
    StatusT why;
    FilePtr f = openRegular(fileName, why);
    if (!f) {
        // The system's reason follows on a line of its own.
        why.file = std::string("Cannot open file \"") + fileName + "\"\n";
        return why;
    }
    StatusT status = readPlacesFrom(f.get(), fileName, places);
    const StatusT closed = closeFile(f, fileName);
    return isOk(status) ? closed : status;
}

bool copyPlaces(const PlacesT& from, PlacesT& to) {
    const auto n = static_cast<std::size_t>(from.nPlaces);
    void* table = std::calloc(n == 0 ? 1 : n, sizeof(PlaceT));
    if (table == nullptr) {
        return false;
    }
    if (n > 0) {
        std::memcpy(table, from.entries.get(), n * sizeof(PlaceT));
    }
    to.entries.reset(static_cast<PlaceT*>(table));
    to.nPlaces = from.nPlaces;
    return true;
}

void echoPlaces(const PlacesT& places, std::FILE* out) {
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        std::fprintf(out, "%s %s %u\n", p.code, p.name, static_cast<unsigned>(p.seats));
    }
}

int32_t placeOfCode(const char* code, const PlaceT* places, int32_t nPlaces) {
    for (int32_t i = 0; i < nPlaces; ++i) {
        // strncmp over the code's three bytes, without a call per place.
        const char* c = places[i].code;
        if (c[0] == code[0] && (c[0] == '\0' || (c[1] == code[1] && (c[1] == '\0' || c[2] == code[2])))) {
            return i;
        }
    }
    return -1;
}

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool codeEquals(const char* code, const char* option, std::size_t len) {
    // The code's length without a call: it is checked for every place.
    std::size_t codeLen = 0;
    while (codeLen < sizeof PlaceT::code && code[codeLen] != '\0') {
        ++codeLen;
    }
    if (codeLen != len) {
        return false;
    }
    for (std::size_t i = 0; i < len; ++i) {
        if (lowerAscii(code[i]) != lowerAscii(option[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t placeOfOption(const char* option, std::size_t len, const PlaceT* places, int32_t nPlaces) {
    if (len > sizeof PlaceT::code) {
        return -1;  // no code is longer than its field
    }
    // Most places differ in the first character: tried before the rest.
    const char first = len > 0 ? lowerAscii(option[0]) : '\0';
    for (int32_t i = 0; i < nPlaces; ++i) {
        if (lowerAscii(places[i].code[0]) == first && codeEquals(places[i].code, option, len)) {
            return i;
        }
    }
    return -1;
}

const char* findCode(const char* code, const PlaceT* places, int32_t nPlaces) {
    const int32_t i = placeOfCode(code, places, nPlaces);
    return i < 0 ? nullptr : places[i].name;
}
