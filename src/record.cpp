// The candidate record: the layout of candidate files, and what makes a
// record a candidate's.
#include "record.hpp"

#include <algorithm>
#include <cstring>

bool isCandidateRecord(const CandT& rec) {
    return std::memchr(rec.name, '\0', sizeof rec.name) != nullptr &&
           std::memchr(rec.opt, '\0', sizeof rec.opt) != nullptr;
}

bool allCandidateRecords(std::span<const CandT> recs) { return std::ranges::all_of(recs, isCandidateRecord); }

std::size_t recordsOf(const std::string& bytes, std::vector<CandT>& recs) {
    recs.resize(bytes.size() / sizeof(CandT));
    if (!recs.empty()) {
        std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(CandT));
    }
    return bytes.size() % sizeof(CandT);
}

bool writeRecord(std::FILE* f, const CandT& rec) { return std::fwrite(&rec, sizeof rec, 1, f) == 1; }
