// Bytes as "Places.txt".
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "fuzz_common.hpp"
#include "helpers.hpp"
#include "places.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Tables of millions of entries are fine for the program (their pages
    // stay untouched) but ASan poisons all of their shadow on free, which
    // makes the fuzzer crawl; the unit tests cover them.
    std::string head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1024));
    unsigned count = 0;
    if (std::sscanf(head.c_str(), "%u", &count) == 1 && count > 100000 && count <= INT32_MAX) {
        return 0;
    }
    std::FILE* f = textStream(data, size);
    PlacesT places;
    const StatusT status = readPlacesFrom(f, "Places.txt", places);
    std::fclose(f);
    if (!status.ok()) {
        return 0;
    }
    echoPlaces(places, stdout);
    for (int32_t i = 0; i < places.nPlaces && i < 1000; ++i) {
        const PlaceT& p = placeAt(places, i);
        if (std::memchr(p.code, '\0', sizeof p.code) == nullptr ||
            std::memchr(p.name, '\0', sizeof p.name) == nullptr) {
            std::abort();  // a field without its terminator
        }
        if (findCode(p.code, places) == nullptr) {
            std::abort();  // every code finds at least its own place
        }
    }
    return 0;
}
