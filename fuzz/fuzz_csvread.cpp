// Bytes as a CSV file that admission-add --csv reads: its first byte picks
// whether they are taken as UTF-8 or converted from Windows-1252.
#include <cmath>
#include <cstring>
#include <string>

#include "candidateline.hpp"
#include "csvread.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string encoding = (data[0] & 1) != 0 ? "windows-1252" : "";

    // The rows of the stream come in order, each line after the last, and
    // the stream ends.
    for (const char delim : {',', ';', '\t'}) {
        std::FILE* in = textStream(data + 1, size - 1);
        CsvStreamT s;
        s.encoding = encoding;
        s.delim = delim;
        if (!(startCsv(in, s)).ok()) {
            std::abort();  // the code page is always there
        }
        CsvRowT row;
        long line = 0;
        CsvReadT got = CsvReadT::ROW;
        while ((got = readCsvRow(s, row)) == CsvReadT::ROW) {
            if (row.fields.empty() || row.line <= line || row.text.size() > CSV_ROW_LIMIT) {
                std::abort();
            }
            line = row.line;
        }
        if (got != CsvReadT::END && got != CsvReadT::TOO_LONG) {
            std::abort();
        }
        std::fclose(in);
    }

    std::FILE* in = textStream(data + 1, size - 1);
    CsvSourceT csv;
    csv.stream.name = "in.csv";
    csv.stream.encoding = encoding;
    if (!(startCsv(in, csv.stream)).ok()) {
        std::abort();
    }
    if (!readCsvHeader(csv, ColumnNamesT{}).ok()) {
        std::fclose(in);
        return 0;
    }
    std::FILE* out = memoryFile("report", nullptr, 0);
    ReporterT rep(out, "stderr");
    LineRulesT rules;
    BatchT batch;
    if (!(checkCsvRows(csv, rules, batch, rep)).ok()) {
        std::abort();  // nothing can fail on streams in memory
    }
    std::fclose(out);
    std::fclose(in);
    for (const CandT& rec : batch.recs) {
        requireEntered(rec);
        // Every record a row gives, a candidate line gives back.
        const char* why = nullptr;
        if (!std::isfinite(rec.bac) || !std::isfinite(rec.avg) || !entersAgain(rec, why)) {
            std::abort();
        }
    }
    return 0;
}
