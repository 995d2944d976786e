// The run's three files and its listings, byte for byte, for a few generated
// candidate files: the digests were taken from what the run wrote before
// the records were ordered by an index and written by gathering, so any
// change in what it writes shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "record.hpp"
#include "support.hpp"

namespace {

// FNV-1a, 64 bits: a digest that changes with any byte.
std::uint64_t digestOf(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return h;
}

// splitmix64: the same numbers on every system.
struct NumbersT {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

const char* const PLACES =
    "5\nab,Informatics,300\ncd,Physics,40\nef,Mathematics,2000\ngh,No seats,0\n"
    "AB,Shadowed,50\n";

// n records: names from a few stems, many sharing their first 40 bytes and
// some the same; one to four options (in other case, unknown, repeated);
// scores with ties, zeros of both signs, finals that are no number or not
// the entry's; bytes behind the strings' ends and in the padding, which a
// record keeps wherever it moves.
std::string generatedFile(std::size_t n, std::uint64_t seed) {
    NumbersT rng{seed};
    const char* const stems[] = {"Candidate ", "Candidate with a rather long shared name prefix ", "Zoe ",
                                 "candidate ", "Candidate with a rather long shared name prefixes "};
    const char* const codes[] = {"ab", "cd", "ef", "gh", "AB", "Cd", "zz", "abc"};
    std::vector<CandT> recs(n);
    for (CandT& rec : recs) {
        rec = CandT{};
        for (char& c : rec.name) {
            c = static_cast<char>('a' + rng.below(26));
        }
        for (char& c : rec.opt) {
            c = static_cast<char>('A' + rng.below(26));
        }
        for (unsigned char& c : rec.align) {
            c = static_cast<unsigned char>(rng.below(3) == 0 ? rng.below(256) : 0);
        }
        const char* stem = stems[rng.below(5)];
        const std::string name = stem + std::to_string(rng.below(n / 2 + 1));
        std::memcpy(rec.name, name.c_str(), std::min(name.size(), NAME_CHARS) + 1);
        rec.name[NAME_CHARS] = '\0';
        std::string opt;
        for (std::uint64_t k = 0, options = 1 + rng.below(4); k < options; ++k) {
            opt += (k == 0 ? "" : " ") + std::string(codes[rng.below(8)]);
        }
        std::memcpy(rec.opt, opt.c_str(), opt.size() + 1);
        rec.bac = static_cast<double>(rng.below(41)) / 4;
        rec.avg = static_cast<double>(rng.below(1001)) / 100;
        rec.final = finalScore(rec.bac, rec.avg);
        switch (rng.below(40)) {
            case 0:
                rec.final = std::nan("");
                break;
            case 1:
                rec.final = -0.0;
                break;
            case 2:
                rec.final = 0.0;
                break;
            case 3:
                rec.final = rec.final + 1e-9;  // the same at single precision
                break;
            default:
                break;
        }
    }
    return recordBytes(recs);
}

struct DigestCase {
    const char* what;
    std::size_t records;
    std::uint64_t seed;
    bool quiet;
    std::uint64_t ranked;
    std::uint64_t ok;
    std::uint64_t ko;
    std::uint64_t listings;  // standard output
};

TEST(RunBytes, GeneratedFilesGiveTheFilesAndListingsTheyGave) {
    const DigestCase cases[] = {
        {"a few records", 40, 1, false, 0x09b1c135b0262dc7ULL, 0x4c88e900e81c8faeULL, 0x9dfda9b00ef1d3fcULL,
         0xac635f6594bc85e8ULL},
        {"long shared prefixes", 3000, 2, false, 0x71e15975bdf68187ULL, 0x03b2c50ef6c46a56ULL,
         0x91e2d269d2c2aad4ULL, 0xa2a005112812cc94ULL},
        {"beyond the write-back hint", 60000, 3, true, 0x1eb3efe97afe46f9ULL, 0x1519025760368896ULL,
         0x6d835806e308511eULL, 0xf53edd3885db23e8ULL},
    };
    for (const DigestCase& c : cases) {
        TempDir dir;
        writeFile(dir.at("Places.txt"), PLACES);
        const std::string seed = generatedFile(c.records, c.seed);
        writeFile(dir.at("cands"), seed);
        std::vector<std::string> args = {"--max-records=0", "cands"};
        if (c.quiet) {
            args.insert(args.begin(), "--quiet");
        }
        const RunResult run = runAdmission(dir, args);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(digestOf(readFile(dir.at("cands"))), c.ranked) << c.what;
        EXPECT_EQ(digestOf(readFile(dir.at("cands.ok"))), c.ok) << c.what;
        EXPECT_EQ(digestOf(readFile(dir.at("cands.ko"))), c.ko) << c.what;
        EXPECT_EQ(digestOf(run.out), c.listings) << c.what;
    }
}

}  // namespace
