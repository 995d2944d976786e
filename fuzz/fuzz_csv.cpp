// Bytes as the text fields of a table: the CSV writer must give back
// exactly those fields when its output is read as RFC 4180, whatever they
// hold, behind a quote mark where one would be taken for a formula. The first byte splits the rest into two
// fields; the last eight are also a score.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.hpp"
#include "csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = std::min<std::size_t>(data[0], rest.size());
    const std::string fields[] = {rest.substr(0, cut), rest.substr(cut)};
    double score = 0;
    std::memcpy(&score, data + size - std::min<std::size_t>(size, sizeof score),
                std::min<std::size_t>(size, sizeof score));

    TableT table;
    table.columns = {{"a", "A"}, {"b", "B"}, {"n", "N"}, {"s", "S"}, {"none", "None"}};
    table.rows = 1;
    table.row = [&](std::size_t, CellT* cells) {
        cells[0] = textCell(fields[0]);
        cells[1] = textCell(fields[1]);
        cells[2] = countCell(static_cast<int64_t>(size));
        cells[3] = scoreCell(score);
        cells[4] = noCell();
    };
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (out == nullptr) {
        std::abort();
    }
    writeCsv(table, out);
    std::fclose(out);
    std::vector<std::vector<std::string>> rows;
    const bool whole = csvRows(std::string(text, length), rows);
    std::free(text);
    if (!whole || rows.size() != 2 || rows[0] != std::vector<std::string>{"a", "b", "n", "s", "none"} ||
        rows[1].size() != 5) {
        std::abort();
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (rows[1][i] != (takesFormulaGuard(fields[i]) ? "'" : "") + fields[i]) {
            std::abort();
        }
    }
    const double back = std::strtod(rows[1][3].c_str(), nullptr);
    if (rows[1][2] != std::to_string(size) || !(back == score || (std::isnan(back) && std::isnan(score))) ||
        !rows[1][4].empty()) {
        std::abort();
    }
    return 0;
}
