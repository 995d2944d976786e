#include "ranking.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "fileio.hpp"

namespace {

// double to float as IEEE rounding does, without the undefined behaviour
// that C++ gives a value beyond the float range.
float toSingle(double d) {
    if (!std::isfinite(d) || std::fabs(d) <= static_cast<double>(FLT_MAX)) {
        return static_cast<float>(d);
    }
    // Halfway between FLT_MAX and the next power of two rounds away.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    const float big = std::fabs(d) < limit ? FLT_MAX : INFINITY;
    return d < 0 ? -big : big;
}

bool outOfOrder(const ElementT& earlier, const ElementT& later, KeyT keyType) {
    if (keyType == REAL) {
        return later.key.average > earlier.key.average;
    }
    // Keys are zero behind their terminator, so comparing all the bytes
    // orders them as comparing the strings would, only faster.
    return std::memcmp(earlier.key.name, later.key.name, sizeof earlier.key.name) < 0;
}

// Neighbour exchanges, every pass to its end: n(n-1)/2 comparisons, and only
// entries strictly out of order move, so equal keys keep their order.
void order(std::vector<ElementT>& t, KeyT keyType) {
    const std::size_t n = t.size();
    for (std::size_t p = 0; p + 1 < n; ++p) {
        for (std::size_t i = 1; i < n - p; ++i) {
            if (outOfOrder(t[i - 1], t[i], keyType)) {
                std::swap(t[i - 1], t[i]);
            }
        }
    }
}

StatusT gather(std::FILE* f, const char* fileName, KeyT keyType, std::vector<ElementT>& t) {
    t.clear();
    return forEachRecord(f, fileName, [&](const CandT& rec) {
        if (t.size() == static_cast<std::size_t>(MAX_RECORDS)) {
            std::fputs("Too many records\n", stderr);
            return STATUS_TOO_BIG;
        }
        ElementT e{};
        e.nb = static_cast<int32_t>(t.size());
        if (keyType == REAL) {
            e.key.average = toSingle(rec.final);
        } else {
            std::memset(e.key.name, 0, sizeof e.key.name);
            std::memcpy(e.key.name, rec.name, strnlen(rec.name, sizeof rec.name));
        }
        t.push_back(e);
        return STATUS_OK;
    });
}

// Copies the records in table order, re-reading each from `f` at its
// offset: one system call a record, where a seek on the stream would refill
// a whole buffer for every one.
bool copyInOrder(std::FILE* f, const char* fileName, const std::vector<ElementT>& t, std::FILE* out,
                 const char* outName) {
    const int fd = fileno(f);
    CandT rec;
    for (const ElementT& e : t) {
        if (!readRecordAt(fd, RECORD_SIZE * e.nb, rec)) {
            std::perror(fileName);
            return false;
        }
        if (!writeRecord(out, rec)) {
            std::perror(outName);
            return false;
        }
    }
    return true;
}

}  // namespace

StatusT sortFile(std::FILE* f, const char* fileName, KeyT keyType, const char* scratchName) {
    std::vector<ElementT> t;
    t.reserve(static_cast<std::size_t>(MAX_RECORDS));
    const StatusT status = gather(f, fileName, keyType, t);
    if (status != STATUS_OK) {
        return status;
    }
    order(t, keyType);

    FilePtr out = createScratch(scratchName);
    if (!out) {
        std::perror(scratchName);
        return STATUS_FAILED;
    }
    const bool ok = copyInOrder(f, fileName, t, out.get(), scratchName) && syncFile(out.get(), scratchName) &&
                    closeFile(out, scratchName);
    if (!ok) {
        out.reset();
        removeFile(scratchName);
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool codeEquals(const char* code, const char* option, std::size_t len) {
    if (strnlen(code, sizeof OptT::code) != len) {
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

int32_t findPlace(const CandT& cand, const OptT* places, int32_t nOptions) {
    // Written so that an average that is no number fails too.
    if (!(cand.avg >= 5)) {
        return -1;
    }
    // A hand-made record need not terminate its options.
    const std::size_t len = strnlen(cand.opt, sizeof cand.opt);
    const char* p = cand.opt;
    const char* const end = cand.opt + len;
    while (p < end) {
        while (p < end && *p == ' ') {
            ++p;
        }
        const char* start = p;
        while (p < end && *p != ' ') {
            ++p;
        }
        if (p == start) {
            break;
        }
        for (int32_t i = 0; i < nOptions; ++i) {
            if (codeEquals(places[i].code, start, static_cast<std::size_t>(p - start))) {
                // The first known option decides, full or not.
                return places[i].avail > 0 ? i : -1;
            }
        }
    }
    return -1;
}

StatusT selectCand(std::FILE* fIn, const char* inName, std::FILE* fOK, const char* okName, std::FILE* fKO,
                   const char* koName, PlacesT& places) {
    return forEachRecord(fIn, inName, [&](CandT rec) {
        const int32_t i = findPlace(rec, places.opts.get(), places.nOptions);
        if (i < 0) {
            if (!writeRecord(fKO, rec)) {
                std::perror(koName);
                return STATUS_FAILED;
            }
            return STATUS_OK;
        }
        OptT& place = places.opts[i];
        // The code with its zero; the rest of opt keeps what it held.
        std::memcpy(rec.opt, place.code, strnlen(place.code, sizeof place.code - 1) + 1);
        --place.avail;
        if (!writeRecord(fOK, rec)) {
            std::perror(okName);
            return STATUS_FAILED;
        }
        return STATUS_OK;
    });
}
