// The candidate record, and reading and writing files made of it.
#include "record.hpp"

#include <algorithm>
#include <cstring>

bool isCandidateRecord(const CandT& rec) {
    return std::memchr(rec.name, '\0', sizeof rec.name) != nullptr &&
           std::memchr(rec.opt, '\0', sizeof rec.opt) != nullptr;
}

bool allCandidateRecords(const std::vector<CandT>& recs) {
    return std::ranges::all_of(recs, isCandidateRecord);
}

RecordReadT readRecord(std::FILE* f, CandT& rec) {
    if (std::fread(&rec, sizeof rec, 1, f) == 1) {
        return RECORD_READ;
    }
    return std::ferror(f) != 0 ? RECORD_ERROR : RECORD_END;
}

bool writeRecord(std::FILE* f, const CandT& rec) { return std::fwrite(&rec, sizeof rec, 1, f) == 1; }

StatusT readRecords(std::FILE* f, const char* fileName, std::vector<CandT>& recs, std::size_t& fragment) {
    recs.clear();
    fragment = 0;
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::perror(fileName);
        return STATUS_FAILED;
    }
    // Blocks of whole records; the last short read leaves the fragment.
    constexpr std::size_t BLOCK = 1024;
    for (;;) {
        const std::size_t have = recs.size();
        recs.resize(have + BLOCK);
        const std::size_t got = std::fread(recs.data() + have, 1, BLOCK * sizeof(CandT), f);
        recs.resize(have + got / sizeof(CandT));
        if (got < BLOCK * sizeof(CandT)) {
            fragment = got % sizeof(CandT);
            break;
        }
    }
    if (std::ferror(f) != 0) {
        std::perror(fileName);
        recs.clear();
        return STATUS_FAILED;
    }
    return STATUS_OK;
}
