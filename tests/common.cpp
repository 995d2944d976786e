// Helpers that the tests, the fuzz targets and the benchmarks share.
#include "common.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ranking.hpp"

// Moves text, records and zip archives between the in-memory forms that callers compare and the
// readers that want streams. Text passes through a read-only stdio stream, records are cut into
// equal byte strings, and zips are built in and read back from libzip buffer sources through one
// shared read loop. Errors while a zip is built abort the process, whereas text that does not read
// gives false and bytes that do not open as a zip give an empty list.
bool placesFromText(const std::string& text, PlacesT& places) {
    std::string t = text;
    // fmemopen wants a buffer of at least one byte, even for nothing to read.
    t.push_back('\0');
    // The size given leaves out the added NUL, so the reader meets the end of file right after the
    // last byte of the text.
    std::FILE* f = fmemopen(t.data(), text.size(), "r");
    if (f == nullptr) {
        return false;
    }
    const bool ok = readPlacesFrom(f, "Places.txt", places, PlacesReadT::LINES).ok();
    std::fclose(f);
    return ok;
}

std::vector<std::string> sortedRecords(const std::string& bytes) {
    std::vector<std::string> recs;
    // Only whole records count: 250 bytes give slices at 0 and 112, and the 26 bytes left over are
    // dropped.
    for (std::size_t i = 0; i + sizeof(CandT) <= bytes.size(); i += sizeof(CandT)) {
        recs.push_back(bytes.substr(i, sizeof(CandT)));
    }
    std::sort(recs.begin(), recs.end());
    return recs;
}

std::vector<std::string> sortedRecords(const std::vector<CandT>& recs) {
    std::string bytes(recs.size() * sizeof(CandT), '\0');
    // An empty vector may have a null data(), so the copy is skipped for it.
    if (!recs.empty()) {
        bytes.assign(reinterpret_cast<const char*>(recs.data()), bytes.size());
    }
    return sortedRecords(bytes);
}

bool csvRows(const std::string& text, std::vector<std::vector<std::string>>& rows, char delim) {
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or "a""b" would close
            // after the a.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delim) {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            // A lone CR or LF also lands here as field text, since only the pair ends a row.
            field += c;
        }
    }
    // A last row without its CRLF is left out of `rows` and gives false; an empty text gives true
    // with no rows.
    return field.empty() && row.empty() && !quoted;
}

std::size_t splitBySeats(std::vector<CandT>& ranked, PlacesT& places) {
    std::vector<uint32_t> order(ranked.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<uint32_t>(k);
    }
    // The run's steps on records in memory: the seats in rank order, the
    // split, the records moved to their files' order, the won codes stored.
    SeatingT seating(places, ranked.size());
    for (const CandT& rec : ranked) {
        seating.seat(rec);
    }
    const std::size_t nOk = seating.split(ranked.data(), order);
    arrangeRecords(ranked.data(), order.data(), order.size());
    // The successful records stand first after the move, so only the first nOk get a won code.
    seating.storeWonCodes(std::span<CandT>(ranked.data(), nOk));
    return nOk;
}

// Members are set in declared order, so the defaults of buf and len are in place before
// open_memstream takes their addresses.
MemoryStreamT::MemoryStreamT(const char* name) : file(open_memstream(&buf, &len)), stream(file, name) {}

MemoryStreamT::~MemoryStreamT() {
    // Closing flushes and may still move buf, so the free has to come after it.
    std::fclose(file);
    std::free(buf);
}

std::string MemoryStreamT::text() const {
    // buf and len are up to date only after a flush.
    std::fflush(file);
    return std::string(buf != nullptr ? buf : "", len);
}

namespace {

// Everything `read(buffer, size)` gives until it gives no more.
template <typename ReadT>
std::string readWhole(ReadT read) {
    std::string out;
    char block[4096];
    zip_int64_t got = 0;
    while ((got = read(block, sizeof block)) > 0) {
        out.append(block, static_cast<std::size_t>(got));
    }
    return out;
}

}  // namespace

std::string zipOf(const ZipPartsT& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (zip == nullptr) {
        std::abort();
    }
    // zip_close gives up the archive's reference to the source; this extra one keeps the written
    // bytes readable afterwards.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : parts) {
        // The 0 means libzip does not take over the bytes, so `parts` has to last until zip_close
        // has read them.
        zip_source_t* part = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (part == nullptr || zip_file_add(zip, name.c_str(), part, 0) < 0) {
            std::abort();
        }
    }
    if (zip_close(zip) != 0 || zip_source_open(buffer) != 0) {
        std::abort();
    }
    std::string out =
        readWhole([buffer](char* block, zip_uint64_t size) { return zip_source_read(buffer, block, size); });
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

ZipPartsT partsOf(const std::string& bytes) {
    ZipPartsT parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (zip == nullptr) {
        if (source != nullptr) {
            // Only a successful open hands the source to the archive, so after a failed one it is
            // freed here.
            zip_source_free(source);
        }
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_file_t* f = zip_fopen_index(zip, index, 0);
        if (f == nullptr) {
            continue;
        }
        std::string part =
            readWhole([f](char* block, zip_uint64_t size) { return zip_fread(f, block, size); });
        zip_fclose(f);
        parts.emplace_back(zip_get_name(zip, index, 0), part);
    }
    // Closes without writing anything, and frees the source with the archive.
    zip_discard(zip);
    return parts;
}
