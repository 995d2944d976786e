// Helpers that the tests, the fuzz targets and the benchmarks share.
#include "common.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ranking.hpp"

bool placesFromText(const std::string& text, PlacesT& places) {
    std::string t = text;
    // fmemopen wants a buffer of at least one byte, even for nothing to read.
    t.push_back('\0');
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
    for (std::size_t i = 0; i + sizeof(CandT) <= bytes.size(); i += sizeof(CandT)) {
        recs.push_back(bytes.substr(i, sizeof(CandT)));
    }
    std::sort(recs.begin(), recs.end());
    return recs;
}

std::vector<std::string> sortedRecords(const std::vector<CandT>& recs) {
    std::string bytes(recs.size() * sizeof(CandT), '\0');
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
            field += c;
        }
    }
    return field.empty() && row.empty() && !quoted;
}

std::size_t splitBySeats(std::vector<CandT>& ranked, PlacesT& places) {
    std::vector<uint32_t> order(ranked.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<uint32_t>(k);
    }
    const std::size_t nOk = splitOrder(ranked.data(), order, places);
    arrangeRecords(ranked.data(), order.data(), order.size());
    return nOk;
}

MemoryStreamT::MemoryStreamT(const char* name) : file(open_memstream(&buf, &len)), stream(file, name) {}

MemoryStreamT::~MemoryStreamT() {
    std::fclose(file);
    std::free(buf);
}

std::string MemoryStreamT::text() const {
    std::fflush(file);
    return std::string(buf != nullptr ? buf : "", len);
}
