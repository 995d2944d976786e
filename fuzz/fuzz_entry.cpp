// Bytes as the text source of candidate entry.
#include <cstring>

#include "candidates.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* cands = memoryFile("cands", nullptr, 0);
    FilePtr source(textStream(data, size));
    if (createFile(cands, "cands", std::move(source), "candidates.txt") != STATUS_OK) {
        std::abort();  // nothing can fail on streams in memory
    }
    PlacesT none;
    showContents(cands, "cands", none, NORMAL);
    std::rewind(cands);
    CandT rec;
    while (readRecord(cands, rec) == RECORD_READ) {
        // Every stored record is whole: terminated fields, zero alignment.
        if (std::memchr(rec.name, '\0', sizeof rec.name) == nullptr || rec.name[0] == '\0' ||
            std::memchr(rec.opt, '\0', sizeof rec.opt) == nullptr || rec.opt[0] == '\0') {
            std::abort();
        }
        for (const unsigned char b : rec.align) {
            if (b != 0) {
                std::abort();
            }
        }
    }
    std::fclose(cands);
    return 0;
}
