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
