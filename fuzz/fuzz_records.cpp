// Bytes as a binary candidate file: the listing, both sorts and the
// assignment. The first byte chooses the key and one of a few places tables.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "candidates.hpp"
#include "fuzz_common.hpp"
#include "ranking.hpp"

namespace {

const char* const TABLES[] = {
    "0\n",
    "3\nab,A,1\ncd,C,0\nAB,Dup,2\n",
    "4\na,One,2\nb,Two,-1\n z,Blank,1\n,,\n",
    "2\nab,A,4294967295\ncd,C,2147483647\n",
};

std::string scratchPath;

std::string contents(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, got);
    }
    return s;
}

std::vector<std::string> recordsOf(const std::string& bytes) {
    std::vector<std::string> recs;
    for (std::size_t i = 0; i + sizeof(CandT) <= bytes.size(); i += sizeof(CandT)) {
        recs.push_back(bytes.substr(i, sizeof(CandT)));
    }
    std::sort(recs.begin(), recs.end());
    return recs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceOutput();
    char dir[] = "/dev/shm/fuzz-records-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    scratchPath = std::string(dir) + "/tmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const KeyT key = (data[0] & 1) != 0 ? STRING : REAL;
    std::string table = TABLES[(data[0] >> 1) % 4];
    std::FILE* pf = fmemopen(table.data(), table.size(), "r");
    PlacesT places;
    if (readPlacesFrom(pf, "Places.txt", places) != STATUS_OK) {
        std::abort();
    }
    std::fclose(pf);
    std::vector<int32_t> initial;
    for (int32_t i = 0; i < places.nOptions; ++i) {
        initial.push_back(places.opts[i].avail);
    }

    std::FILE* in = memoryFile("cands", data + 1, size - 1);
    showContents(in, "cands", places, NORMAL);
    showContents(in, "cands", places, SUCCESSFUL);

    const std::string before = contents(in);
    const StatusT sorted = sortFile(in, "cands", key, scratchPath.c_str());
    if (sorted == STATUS_OK) {
        // The sort moves records, never changes or loses one.
        std::FILE* out = std::fopen(scratchPath.c_str(), "rb");
        if (out == nullptr || recordsOf(contents(out)) != recordsOf(before)) {
            std::abort();
        }
        std::fclose(out);
    } else if (sorted != STATUS_TOO_BIG || access(scratchPath.c_str(), F_OK) == 0) {
        std::abort();
    }
    if (contents(in) != before) {
        std::abort();
    }

    std::FILE* ok = memoryFile("ok", nullptr, 0);
    std::FILE* ko = memoryFile("ko", nullptr, 0);
    if (selectCand(in, "cands", ok, "cands.ok", ko, "cands.ko", places) != STATUS_OK) {
        std::abort();
    }
    const std::size_t total = recordsOf(before).size();
    if (recordsOf(contents(ok)).size() + recordsOf(contents(ko)).size() != total) {
        std::abort();  // every record goes to exactly one of the two files
    }
    for (int32_t i = 0; i < places.nOptions; ++i) {
        // A place with seats never goes below none; one without never changes.
        const int32_t now = places.opts[i].avail;
        if (initial[i] > 0 ? now < 0 : now != initial[i]) {
            std::abort();
        }
    }
    showContents(ok, "cands.ok", places, SUCCESSFUL);
    std::fclose(ok);
    std::fclose(ko);
    std::fclose(in);
    unlink(scratchPath.c_str());
    return 0;
}
