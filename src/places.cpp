// The places table: the places candidates compete for, read from "Places.txt".
#include "places.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "candidateline.hpp"
#include "filelayer.hpp"
#include "helpers.hpp"
#include "linereader.hpp"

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

void parsePlaceLine(const std::string& line, int32_t index, PlaceT& place, std::vector<PlaceNoteT>& notes,
                    PlaceLineT* kept) {
    // Fields after the third are ignored: one more is split to tell there are some.
    std::string fields[PLACE_FIELDS + 1];
    const int all = splitAtCommas(line, fields, PLACE_FIELDS + 1);
    const int n = std::min(all, PLACE_FIELDS);
    if (kept != nullptr) {
        kept->blank = line.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
        kept->nFields = all;
        std::copy(std::begin(fields), std::end(fields), std::begin(kept->fields));
        unsigned seats = 0;
        kept->seatsRead = n > 2 && std::sscanf(fields[2].c_str(), "%u", &seats) == 1;  // NOLINT(cert-err34-c)
    }
    // A cut code could start matching another place, so an oversized field
    // leaves the whole entry empty rather than half filled.
    if ((n > 0 && fields[0].size() > CODE_MAX) || (n > 1 && fields[1].size() > NAME_MAX_CHARS)) {
        notes.push_back({PlaceNoteKindT::OVERSIZED, index, 0});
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
            notes.push_back({PlaceNoteKindT::NO_SEATS, index, static_cast<uint32_t>(place.seats)});
        }
    }
}

}  // namespace

namespace {

// Room for `want` places in `table`, of which `room` are there: doubled,
// the new ones zero-filled, up to `most`. False without memory for it.
bool growTable(PlacesT& table, std::size_t& room, std::size_t most) {
    const std::size_t more = std::min(most, room * 2);
    void* grown = std::realloc(table.entries.get(), more * sizeof(PlaceT));
    if (grown == nullptr) {
        return false;
    }
    [[maybe_unused]] PlaceT* const moved = table.entries.release();
    table.entries.reset(static_cast<PlaceT*>(grown));
    std::memset(table.entries.get() + room, 0, (more - room) * sizeof(PlaceT));
    room = more;
    return true;
}

}  // namespace

StatusT readPlacesFrom(std::FILE* f, const std::string& fileName, PlacesT& places, PlacesReadT how) {
    places = PlacesT{};
    const bool keepLines = how == PlacesReadT::LINES;
    std::string line;
    LineResultT got = readTextLine(f, line);
    if (got == LINE_ERROR) {
        return lastSystemError(fileName);
    }
    unsigned count = 0;
    if (got == LINE_END || std::sscanf(line.c_str(), "%u", &count) != 1) {  // NOLINT(cert-err34-c)
        std::string said = "Invalid number of entries in options file\n";
        // The check names the cause an editor hides; the run says what it always said.
        if (keepLines && line.starts_with(BYTE_ORDER_MARK)) {
            said += fileName +
                    ":1: a UTF-8 byte order mark before the count, which is then no number: "
                    "save the file without it\n";
        }
        return failure(said, StatusKindT::BAD_COUNT);
    }
    if (count > static_cast<unsigned>(INT32_MAX)) {
        return failure(NO_MEMORY, StatusKindT::TOO_BIG);
    }
    // calloc hands out zero pages lazily, so a huge count that the file does
    // not back costs address space, not memory; a table of the lines held
    // grows with them.
    const bool held = how != PlacesReadT::COUNTED;
    std::size_t room = held ? std::min<std::size_t>(count, 64) : count;
    void* table = std::calloc(room == 0 ? 1 : room, sizeof(PlaceT));
    if (table == nullptr) {
        return failure(NO_MEMORY, StatusKindT::TOO_BIG);
    }
    PlacesT result;
    result.entries.reset(static_cast<PlaceT*>(table));
    result.counted = static_cast<int32_t>(count);
    result.nPlaces = held ? 0 : result.counted;
    bool ended = false;
    for (int32_t i = 0; i < result.counted; ++i) {
        got = readTextLine(f, line);
        if (got == LINE_ERROR) {
            places.notes = std::move(result.notes);
            return lastSystemError(fileName);
        }
        if (got == LINE_END) {
            ended = true;
            break;  // the remaining entries stay empty
        }
        if (held && static_cast<std::size_t>(i) == room && !growTable(result, room, count)) {
            places.notes = std::move(result.notes);
            return failure(NO_MEMORY, StatusKindT::TOO_BIG);
        }
        result.nPlaces = held ? i + 1 : result.nPlaces;
        PlaceLineT* kept = nullptr;
        if (keepLines) {
            kept = &result.lines.emplace_back();
            kept->tooLong = got == LINE_TOO_LONG;
        }
        if (got == LINE_TOO_LONG) {
            result.notes.push_back({PlaceNoteKindT::LINE_TOO_LONG, i, 0});
            continue;
        }
        parsePlaceLine(line, i, placeAt(result, i), result.notes, kept);
    }
    // The lines no run reads, for the check to count.
    while (keepLines && !ended && (got = readTextLine(f, line)) != LINE_END) {
        if (got == LINE_ERROR) {
            places.notes = std::move(result.notes);
            return lastSystemError(fileName);
        }
        result.linesAfter += line.find_first_not_of(" \t\n\v\f\r") == std::string::npos ? 0 : 1;
    }
    places = std::move(result);
    return StatusKindT::OK;
}

StatusT readPlaces(FileLayerT& files, const std::string& fileName, PlacesT& places, PlacesReadT how) {
    StatusT why;
    FilePtr f = files.openRegular(fileName, why);
    if (!f) {
        places = PlacesT{};
        // The system's reason follows on a line of its own.
        why.file = "Cannot open file \"" + fileName + "\"\n";
        return why;
    }
    StatusT status = readPlacesFrom(f.get(), fileName, places, how);
    const StatusT closed = closeFile(f, fileName);
    return status.ok() ? closed : status;
}

void tellPlaceNotes(const PlacesT& places, ReporterT& rep) {
    for (const PlaceNoteT& note : places.notes) {
        sayText(rep, placeNoteText(note));
    }
}

void tellPlacesNotHeld(const PlacesT& places, const std::string& fileName, ReporterT& rep) {
    const int32_t more = places.counted - places.nPlaces;
    if (more > 0) {
        say(rep, "%s: %d more %s counted but %s not in the file\n", fileName.c_str(), more,
            more == 1 ? "place was" : "places were", more == 1 ? "is" : "are");
    }
}

std::string placeNoteText(const PlaceNoteT& note) {
    char text[128];
    switch (note.kind) {
        case PlaceNoteKindT::OVERSIZED:
            std::snprintf(text, sizeof text,
                          "Place %d ignored: code longer than %zu or name longer than %zu characters\n",
                          note.place + 1, CODE_MAX, NAME_MAX_CHARS);
            break;
        case PlaceNoteKindT::NO_SEATS:
            // "f" for "of": the program's own words, as users know them.
            std::snprintf(text, sizeof text, "Wrong number f available places %u\n", note.seats);
            break;
        case PlaceNoteKindT::LINE_TOO_LONG:
            std::snprintf(text, sizeof text, "Place %d ignored: line longer than %zu characters\n",
                          note.place + 1, LINE_MAX_CHARS);
            break;
    }
    return text;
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
    to.counted = from.counted;
    return true;
}

void echoPlaces(const PlacesT& places, std::FILE* out) {
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        const PlaceT& p = placeAt(places, i);
        std::fprintf(out, "%s %s %u\n", p.code, p.name, static_cast<unsigned>(p.seats));
    }
}

int32_t placeOfCode(const char* code, const PlacesT& places) {
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        // strncmp over the code's three bytes, without a call per place.
        const char* c = placeAt(places, i).code;
        if (c[0] == code[0] && (c[0] == '\0' || (c[1] == code[1] && (c[1] == '\0' || c[2] == code[2])))) {
            return i;
        }
    }
    return -1;
}

namespace {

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

int32_t placeOfOption(const char* option, std::size_t len, const PlacesT& places, int32_t within) {
    if (len > sizeof PlaceT::code) {
        return -1;  // no code is longer than its field
    }
    const int32_t n = within < 0 ? places.nPlaces : within;
    // Most places differ in the first character: tried before the rest.
    const char first = len > 0 ? lowerAscii(option[0]) : '\0';
    for (int32_t i = 0; i < n; ++i) {
        const char* code = placeAt(places, i).code;
        if (lowerAscii(code[0]) == first && codeEquals(code, option, len)) {
            return i;
        }
    }
    return -1;
}

namespace {

std::size_t foldedByte(char c) { return static_cast<unsigned char>(lowerAscii(c)); }

}  // namespace

CodeIndexT::CodeIndexT(const PlacesT& places) {
    // A row of second bytes for each first byte a code begins with, and
    // one row of none for every other first byte.
    constexpr std::size_t ROW = 256;
    std::array<std::size_t, 256> rowOf{};
    std::size_t rows = 1;
    const auto eachCode = [&places](auto take) {
        // From the last place to the first, so the first place of a code stays.
        for (int32_t i = places.nPlaces; i-- > 0;) {
            const char* code = placeAt(places, i).code;
            // The reader keeps no code of more than two characters.
            const std::size_t len = strnlen(code, sizeof PlaceT::code);
            if (len == 1 || len == 2) {
                take(i, foldedByte(code[0]), len == 2 ? foldedByte(code[1]) : 0);
            }
        }
    };
    eachCode([&](int32_t, std::size_t first, std::size_t) {
        if (rowOf[first] == 0) {
            rowOf[first] = rows++;
        }
    });
    table.assign(rows * ROW, -1);
    eachCode(
        [&](int32_t i, std::size_t first, std::size_t second) { table[rowOf[first] * ROW + second] = i; });
    for (std::size_t first = 0; first < ROW; ++first) {
        row[first] = table.data() + rowOf[first] * ROW;
    }
}

int32_t CodeIndexT::placeOf(const char* option, std::size_t len) const {
    // No byte of an option is zero: a code of one byte has no second.
    if (len == 0 || len > 2) {
        return -1;
    }
    return row[foldedByte(option[0])][len == 2 ? foldedByte(option[1]) : 0];
}

int32_t CodeIndexT::firstKnown(const char* opt, std::size_t size) const {
    CodesT codes = codesOf(opt, strnlen(opt, size));
    std::string_view code;
    while (nextCode(codes, code)) {
        if (const int32_t i = placeOf(code.data(), code.size()); i >= 0) {
            return i;
        }
    }
    return -1;
}

const char* findCode(const char* code, const PlacesT& places) {
    const int32_t i = placeOfCode(code, places);
    return i < 0 ? nullptr : placeAt(places, i).name;
}
