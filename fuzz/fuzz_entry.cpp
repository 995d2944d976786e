// Bytes as the text source of candidate entry.
#include <cstring>

#include "entry.hpp"
#include "filelayer.hpp"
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
    OutputT out(stdout);
    if (enterCandidates(out, cands, "cands", source, entered) != STATUS_OK) {
        std::abort();  // nothing can fail on streams in memory
    }
    PlacesT none;
    showContents(entered, none, KindT::NORMAL, stdout);
    std::vector<CandT> stored;
    std::size_t fragment = 0;
    if (std::fflush(cands) != 0 || readRecords(fileno(cands), "cands", stored, fragment) != STATUS_OK ||
        fragment != 0 || stored.size() != entered.size() ||
        (!stored.empty() && std::memcmp(stored.data(), entered.data(), stored.size() * sizeof(CandT)) != 0)) {
        std::abort();  // the file holds exactly what the entry reports
    }
    for (const CandT& rec : stored) {
        requireEntered(rec);
    }
    std::fclose(cands);
    return 0;
}
