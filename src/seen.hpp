// What was met before: the first record of each key in a table open to
// probing, and the keys of a record (a name as names are compared, the
// fields a person sees). The check of a file and the check of the lines
// added to one find copies and repeated names so.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "helpers.hpp"
#include "record.hpp"

// FNV-1a over bytes, each first through `byte`.
template <typename ByteT>
uint64_t hashBytes(uint64_t h, std::string_view bytes, ByteT byte) {
    for (const char ch : bytes) {
        h = (h ^ static_cast<unsigned char>(byte(ch))) * 0x100000001b3ULL;
    }
    return h;
}
constexpr uint64_t HASH_START = 0xcbf29ce484222325ULL;
inline char asIs(char ch) { return ch; }

// A name as names are compared: the same candidate when they differ only in
// ASCII case or in blanks at their ends. Without the blanks, no copy made.
inline std::string_view comparedName(std::string_view name) { return trimmedView(name); }
inline bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}
// The hash of a compared name, equal for the same names: eight bytes at a
// time, each ASCII capital made small first (0x20 added to each byte from
// 'A' to 'Z', found by the carries into its top bit), the last word
// filled up with zero bytes.
inline uint64_t nameHash(std::string_view compared) {
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t TOPS = ONES * 0x80;
    uint64_t h = HASH_START ^ compared.size();
    for (std::size_t i = 0; i < compared.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, compared.data() + i, std::min<std::size_t>(8, compared.size() - i));
        const uint64_t low = w & ~TOPS;
        const uint64_t capitals = (low + ONES * (0x80 - 'A')) & ~(low + ONES * (0x80 - 'Z' - 1)) & ~w & TOPS;
        h = (h ^ (w | capitals >> 2)) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
    }
    return h;
}

// The first record of each key met so far, by record number, in a table
// open to probing: no copy of any key. A slot holds the number + 1 in its
// low bits (0 is free) and the top bits of the key's hash above, so most
// keys that differ are told apart without reading their records.
struct FirstSeenT {
    static constexpr int NUMBER_BITS = 40;
    static constexpr uint64_t NUMBER = (uint64_t{1} << NUMBER_BITS) - 1;
    std::vector<uint64_t> slots;
    std::size_t mask = 0;
    std::size_t held = 0;
    explicit FirstSeenT(std::size_t n = 0) : slots(sizeFor(n), 0), mask(slots.size() - 1) {}
    static std::size_t sizeFor(std::size_t n) {
        std::size_t size = 16;
        while (size < 2 * n) {
            size *= 2;
        }
        return size;
    }
    // Both ends of a hash are used: mixed, as FNV leaves its low bits weak.
    static uint64_t mixed(uint64_t hash) {
        hash = (hash ^ hash >> 33) * 0xff51afd7ed558ccdULL;
        return hash ^ hash >> 33;
    }
    // Where a mixed hash is looked up, fetched ahead of its turn.
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots[static_cast<std::size_t>(hash) & mask]); }
    // The record in the slot where a mixed `hash` is looked up first, when
    // that slot holds the top bits of the hash; otherwise SIZE_MAX. A look
    // ahead, to fetch that record: the table may change before the turn.
    std::size_t firstHeld(uint64_t hash) const {
        const uint64_t slot = slots[static_cast<std::size_t>(hash) & mask];
        return slot != 0 && (slot & ~NUMBER) == (hash & ~NUMBER) ? static_cast<std::size_t>(slot & NUMBER) - 1
                                                                 : SIZE_MAX;
    }
    // The number of the first record whose key has the mixed `hash` and
    // the key of `k`, which is `k` itself (and is added) when there was none.
    template <typename EqualT>
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a record number is no hash
    std::size_t firstOf(std::size_t k, uint64_t hash, EqualT same) {
        const uint64_t tag = hash & ~NUMBER;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots[i];
            if (slot == 0) {
                slots[i] = tag | (k + 1);
                ++held;
                return k;
            }
            const std::size_t j = static_cast<std::size_t>(slot & NUMBER) - 1;
            if ((slot & ~NUMBER) == tag && same(j)) {
                return j;
            }
        }
    }
    // Room for one more key, the table grown where it is half full: each
    // record held is put in again with its mixed hash, `hashOf(j)`.
    template <typename HashT>
    void makeRoom(HashT hashOf) {
        if (2 * (held + 1) <= slots.size()) {
            return;
        }
        std::vector<uint64_t> old(sizeFor(held + 1) * 2, 0);
        old.swap(slots);
        mask = slots.size() - 1;
        for (const uint64_t slot : old) {
            if (slot == 0) {
                continue;
            }
            const std::size_t j = static_cast<std::size_t>(slot & NUMBER) - 1;
            std::size_t i = static_cast<std::size_t>(hashOf(j)) & mask;
            while (slots[i] != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = slot;
        }
    }
};
