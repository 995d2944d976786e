// Bytes as the text source of candidate entry.
#include <cstring>

#include "entry.hpp"
#include "fuzz_common.hpp"
#include "listing.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* cands = memoryFile("cands", nullptr, 0);
    SourceT source;
    source.owned.reset(textStream(data, size));
    source.stream = source.owned.get();
    source.name = "candidates.txt";
    std::vector<CandT> entered;
    if (enterCandidates(cands, "cands", source, entered) != STATUS_OK) {
        std::abort();  // nothing can fail on streams in memory
    }
    PlacesT none;
    showContents(entered, none, KindT::NORMAL, stdout);
    std::rewind(cands);
    std::size_t stored = 0;
    CandT rec;
    while (readRecord(cands, rec) == RECORD_READ) {
        if (stored >= entered.size() || std::memcmp(&rec, &entered[stored++], sizeof rec) != 0) {
            std::abort();  // the file holds exactly what the entry reports
        }
        requireEntered(rec);
    }
    if (stored != entered.size()) {
        std::abort();
    }
    std::fclose(cands);
    return 0;
}
