// Bytes as the text source of candidate entry.
#include <cstring>

#include "common.hpp"
#include "entry.hpp"
#include "fakefiles.hpp"
#include "fuzz_common.hpp"
#include "listing.hpp"

// Runs one entry session for each input on files held in memory, then checks that the records
// enterCandidates reports are, byte for byte, those the held file stores. Standard output is
// silenced once at the start, because the listing of the entered records goes there. A mismatch
// aborts, which the fuzzer takes as a crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeFilesT files;
    MemoryStreamT out("stdout");
    MemoryStreamT err("stderr");
    JobT job{files, out.stream, err.stream, nullptr};
    HeldFileT held;
    StatusT why;
    if (files.hold("cands", true, held, why) != HOLD_OK) {
        std::abort();
    }
    SourceT source;
    source.owned.reset(textStream(data, size));
    source.stream = source.owned.get();
    source.name = "candidates.txt";
    std::vector<CandT> entered;
    if (!enterCandidates(job, held, source, entered).ok()) {
        std::abort();  // nothing can fail in memory
    }
    PlacesT none;
    showContents(entered, none, KindT::NORMAL, stdout);
    std::vector<CandT> stored;
    std::size_t fragment = 0;
    // The sizes are compared first, so memcmp stays within both arrays; it is skipped when there
    // are no records, as data() may then be null.
    if (!files.readRecords(held, stored, fragment).ok() || fragment != 0 || stored.size() != entered.size() ||
        (!stored.empty() && std::memcmp(stored.data(), entered.data(), stored.size() * sizeof(CandT)) != 0)) {
        std::abort();  // the file holds exactly what the entry reports
    }
    for (const CandT& rec : stored) {
        requireEntered(rec);
    }
    return 0;
}
