// The candidate record: the layout of candidate files, and what makes a
// record a candidate's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// An allocator whose new elements are left unset, for buffers that are
// filled before they are read: a file's records read into memory that is
// not zeroed first.
template <typename T>
struct UnsetAllocT : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocT<U>;
    };
    UnsetAllocT() = default;
    template <typename U>
    explicit UnsetAllocT(const UnsetAllocT<U>& /*other*/) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... ArgsT>
    void construct(U* p, ArgsT&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<ArgsT>(args)...);
    }
};
using RecordsT = std::vector<CandT, UnsetAllocT<CandT>>;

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
