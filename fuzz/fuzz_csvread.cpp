// Bytes as a CSV file that admission-add --csv reads: its first byte picks
// whether they are taken as UTF-8 or converted from Windows-1252.
#include <cmath>
#include <cstring>
#include <string>

#include "csvread.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string encoding = (data[0] & 1) != 0 ? "windows-1252" : "";
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The rows cover the text in order, each within it, and always move on.
    for (const char delim : {',', ';', '\t'}) {
        CsvCursorT cursor;
        CsvRowT row;
        while (readCsvRow(bytes, delim, cursor, row)) {
            if (row.begin > row.end || row.end > bytes.size() || cursor.at <= row.begin ||
                cursor.at > bytes.size() || row.fields.empty() || cursor.line < row.line) {
                std::abort();
            }
        }
        if (cursor.at != bytes.size()) {
            std::abort();
        }
    }

    CsvTextT csv;
    csv.name = "in.csv";
    csv.encoding = encoding;
    if (!decodeCsv(bytes, csv).ok()) {
        std::abort();  // the code page is always there
    }
    if (!readCsvHeader(csv).ok()) {
        return 0;
    }
    std::FILE* out = memoryFile("report", nullptr, 0);
    ReporterT rep(out, "stderr");
    LineRulesT rules;
    BatchT batch;
    checkCsvRows(csv, rules, batch, rep);
    std::fclose(out);
    for (const CandT& rec : batch.recs) {
        requireEntered(rec);
        // What a line could not give back is only a comma or a leading @.
        if (std::strpbrk(rec.name, "\r\n") != nullptr || std::strpbrk(rec.opt, "\r\n") != nullptr ||
            !std::isfinite(rec.bac) || !std::isfinite(rec.avg)) {
            std::abort();
        }
        double final = (rec.bac + rec.avg * 4) / 5;
        if (std::memcmp(&final, &rec.final, sizeof final) != 0) {
            std::abort();
        }
    }
    return 0;
}
