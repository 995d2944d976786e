// Bytes as the candidate lines admission-add and admission-edit check.
#include <cmath>
#include <cstring>
#include <string>

#include "candidateline.hpp"
#include "fuzz_common.hpp"
#include "linecheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* in = textStream(data, size);
    std::FILE* out = memoryFile("report", nullptr, 0);
    ReporterT rep(out, "stderr");
    LineRulesT rules;
    BatchT batch;
    batch.tellCopies = size % 2 == 1;  // as an edit checks
    if (!checkLines(in, "lines", rules, batch, rep).ok()) {
        std::abort();  // nothing can fail on streams in memory
    }
    // Every line is accepted, rejected or skipped, never counted twice.
    std::size_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
        lines += data[i] == '\n' ? 1 : 0;
    }
    if (batch.recs.size() + static_cast<std::size_t>(batch.rejected) > lines) {
        std::abort();
    }
    for (const CandT& rec : batch.recs) {
        requireEntered(rec);
        // A record a line gave with finite scores is written back as a line
        // that gives it again, unless a carriage return is in a field.
        const char* why = nullptr;
        const bool cr = std::strchr(rec.name, '\r') != nullptr || std::strchr(rec.opt, '\r') != nullptr;
        if (std::isfinite(rec.bac) && std::isfinite(rec.avg) && std::isfinite(rec.final) && !cr &&
            !entersAgain(rec, why)) {
            std::abort();
        }
    }
    std::fclose(out);
    std::fclose(in);
    return 0;
}
