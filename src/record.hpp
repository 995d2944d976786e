// The candidate record: the layout of candidate files, what makes a record
// a candidate's, and the records of a file as a run holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "status.hpp"

// One candidate; a candidate file is nothing but a run of these, so the
// layout below is the file format.
struct CandT {
    char name[61];           // at most 60 bytes
    char opt[21];            // options separated by blanks; the won code in .ok files
    unsigned char align[6];  // zero when entered, copied as they are
    double bac;
    double avg;    // the threshold of 5 applies to this one
    double final;  // (bac + 4 * avg) / 5
};
static_assert(sizeof(CandT) == 112, "record size is part of the file format");
static_assert(offsetof(CandT, name) == 0);
static_assert(offsetof(CandT, opt) == 61);
static_assert(offsetof(CandT, align) == 82);
static_assert(offsetof(CandT, bac) == 88);
static_assert(offsetof(CandT, avg) == 96);
static_assert(offsetof(CandT, final) == 104);

constexpr long RECORD_SIZE = static_cast<long>(sizeof(CandT));
constexpr std::size_t NAME_CHARS = sizeof(CandT::name) - 1;
constexpr std::size_t OPT_CHARS = sizeof(CandT::opt) - 1;

// A candidate file's records as a run holds them, never written: the file
// mapped where the system maps it (the file layer makes and ends the
// mapping), else a copy in memory.
struct RecordsT {
    std::vector<CandT> copy;
    const CandT* mapped = nullptr;
    std::size_t mappedCount = 0;
    void (*unmap)(const CandT* at, std::size_t count, int fd) = nullptr;
    // The mapped file, open, and its size and time of modification (ns)
    // when mapped, by which a change made since, which the mapping would
    // show, is told.
    int mappedFd = -1;
    long long mappedStamp[2] = {};

    RecordsT() = default;
    RecordsT(const RecordsT&) = delete;
    RecordsT& operator=(const RecordsT&) = delete;
    ~RecordsT() { clear(); }
    const CandT* data() const { return mapped != nullptr ? mapped : copy.data(); }
    std::size_t size() const { return mapped != nullptr ? mappedCount : copy.size(); }
    bool empty() const { return size() == 0; }
    std::span<const CandT> all() const { return {data(), size()}; }
    void clear() {
        if (mapped != nullptr && unmap != nullptr) {
            unmap(mapped, mappedCount, mappedFd);
        }
        mappedFd = -1;
        mapped = nullptr;
        mappedCount = 0;
        copy.clear();
    }
};

// The bytes `n` records are stored as, viewed where they lie.
inline std::string_view bytesOf(const CandT* recs, std::size_t n) {
    return {reinterpret_cast<const char*>(recs),
            n * sizeof(CandT)};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// The final score as the entry computes it, to the last bit.
inline double finalScore(double bac, double avg) { return (bac + avg * 4) / 5; }

// True when both strings end inside their fields, as every record the entry
// writes does; a file holding any other record is no candidate file.
bool isCandidateRecord(const CandT& rec);
bool allCandidateRecords(std::span<const CandT> recs);
