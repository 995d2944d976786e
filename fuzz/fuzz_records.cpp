// Bytes as a binary candidate file: the listing, both sorts and the
// assignment. The first byte chooses the key and one of a few places tables.
#include <cstring>
#include <string>
#include <vector>

#include "common.hpp"
#include "filelayer.hpp"
#include "fuzz_common.hpp"
#include "listing.hpp"
#include "ranking.hpp"
#include "record.hpp"

namespace {

const char* const TABLES[] = {
    "0\n",
    "3\nab,A,1\ncd,C,0\nAB,Dup,2\n",
    "4\na,One,2\nb,Two,-1\n z,Blank,1\n,,\n",
    "2\nab,A,4294967295\ncd,C,2147483647\n",
};

bool recordBytesDiffer(const std::vector<CandT>& a, const std::vector<CandT>& b) {
    return a.size() != b.size() ||
           (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CandT)) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const KeyT key = (data[0] & 1) != 0 ? KeyT::NAME_DESCENDING : KeyT::FINAL_SCORE;
    PlacesT places;
    if (!placesFromText(TABLES[(data[0] >> 1) % 4], places)) {
        std::abort();
    }
    std::vector<int32_t> initial;
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        initial.push_back(placeAt(places, i).seats);
    }

    std::FILE* in = memoryFile("cands", data + 1, size - 1);
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    if (readRecords(fileno(in), "cands", recs, fragment) != STATUS_OK ||
        fragment != (size - 1) % sizeof(CandT)) {
        std::abort();
    }
    std::fclose(in);
    showContents(recs, places, KindT::NORMAL, stdout);
    showContents(recs, places, KindT::SUCCESSFUL, stdout);

    std::vector<CandT> sorted = recs;
    const StatusT status = sortRecords(sorted, key);
    // The sort moves records, never changes or loses one.
    if (status == STATUS_OK ? sortedRecords(sorted) != sortedRecords(recs)
                            : status != STATUS_TOO_BIG || recordBytesDiffer(sorted, recs)) {
        std::abort();
    }

    std::vector<CandT> ok;
    std::vector<CandT> ko;
    assignSeats(sorted, places, ok, ko);
    if (ok.size() + ko.size() != sorted.size()) {
        std::abort();  // every record goes to exactly one of the two files
    }
    for (int32_t i = 0; i < places.nPlaces; ++i) {
        // A place with seats never goes below none; one without never changes.
        const int32_t now = placeAt(places, i).seats;
        const int32_t before = initial[static_cast<std::size_t>(i)];
        if (before > 0 ? now < 0 : now != before) {
            std::abort();
        }
    }
    showContents(ok, places, KindT::SUCCESSFUL, stdout);
    return 0;
}
