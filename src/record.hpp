// The candidate record, and reading and writing files made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
// A run ranks at most this many candidates.
constexpr int32_t MAX_RECORDS = 1000;

// The final score as the entry computes it, to the last bit.
inline double finalScore(double bac, double avg) { return (bac + avg * 4) / 5; }

// True when both strings end inside their fields, as every record the entry
// writes does; a file holding any other record is no candidate file.
bool isCandidateRecord(const CandT& rec);
bool allCandidateRecords(const std::vector<CandT>& recs);

// A read that delivers fewer than 112 bytes is no record: the end, or a
// trailing fragment, unless the stream reports an error.
enum RecordReadT { RECORD_READ = 0, RECORD_END = 1, RECORD_ERROR = 2 };
RecordReadT readRecord(std::FILE* f, CandT& rec);
bool writeRecord(std::FILE* f, const CandT& rec);

// Every whole record of `f` from its start, read in large blocks;
// `fragment` is set to the bytes at the end that make no whole record.
// A failed seek or read prints "fileName: reason" and fails.
StatusT readRecords(std::FILE* f, const char* fileName, std::vector<CandT>& recs, std::size_t& fragment);
