// Bytes as a binary candidate file: the listing, both sorts and the
// assignment. The first byte chooses the key and one of a few places tables.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common.hpp"
#include "fakefiles.hpp"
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

    FakeFilesT files;
    files.files["cands"].assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    if (!files.readRecordsOf("cands", SIZE_MAX, recs, fragment).ok() ||
        fragment != (size - 1) % sizeof(CandT)) {
        std::abort();
    }
    showContents(recs, places, KindT::NORMAL, stdout);
    showContents(recs, places, KindT::SUCCESSFUL, stdout);

    std::vector<CandT> sorted = recs;
    const StatusT status = sortRecords(sorted, key);
    // The sort moves records, never changes or loses one.
    if (status.ok() ? sortedRecords(sorted) != sortedRecords(recs)
                    : status.kind != StatusKindT::TOO_BIG || recordBytesDiffer(sorted, recs)) {
        std::abort();
    }

    std::vector<CandT> split = sorted;
    const std::size_t nOk = splitBySeats(split, places);
    const std::vector<CandT> ok(split.begin(), split.begin() + static_cast<std::ptrdiff_t>(nOk));
    const std::vector<CandT> ko(split.begin() + static_cast<std::ptrdiff_t>(nOk), split.end());
    // Every record goes to exactly one of the two files: the unsuccessful
    // unchanged and in descending name order, the successful with a code of
    // the table.
    std::vector<std::string> left = sortedRecords(sorted);
    for (const std::string& rec : sortedRecords(ko)) {
        const auto at = std::lower_bound(left.begin(), left.end(), rec);
        if (at == left.end() || *at != rec) {
            std::abort();
        }
        left.erase(at);
    }
    if (nOk > split.size() || left.size() != nOk) {
        std::abort();
    }
    for (std::size_t k = 1; k < ko.size(); ++k) {
        if (std::strncmp(ko[k - 1].name, ko[k].name, sizeof ko[k].name) < 0) {
            std::abort();
        }
    }
    for (const CandT& rec : ok) {
        if (placeOfCode(rec.opt, places) < 0) {
            std::abort();
        }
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
