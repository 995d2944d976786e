// Candidates from the rows of a sheet, a CSV file's or a workbook's: the
// header row that names the columns (by their usual names, or as the person
// names them), and each row's cells made the fields of a candidate and
// checked by the rules of a candidate line.
#include "sheetrows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "candidateline.hpp"
#include "csv.hpp"
#include "helpers.hpp"
#include "table.hpp"

namespace {

// What each field is called: in messages, in --column, and in a header.
struct FieldNamesT {
    const char* shown;
    const char* inCell;    // "the bac cell ..."
    const char* names[3];  // null where there are fewer
};
const FieldNamesT FIELD_NAMES[SHEET_FIELDS] = {
    {"name", "name", {"name"}},
    {"options", "options", {"options", "opt", "codes"}},
    {"bac", "bac", {"bac"}},
    {"avg", "average", {"avg", "average"}},
};

bool sameHeader(std::string_view cell, std::string_view name) {
    return lowered(trimmedView(cell)) == lowered(name);
}

// The headers a field is looked for under: those given for it, else its
// usual names.
std::vector<std::string_view> headersOf(SheetFieldT field, const ColumnNamesT& names) {
    std::vector<std::string_view> headers;
    for (const auto& [f, header] : names.given) {
        if (f == field) {
            headers.emplace_back(header);
        }
    }
    if (headers.empty()) {
        for (const char* name : FIELD_NAMES[field].names) {
            if (name != nullptr) {
                headers.emplace_back(name);
            }
        }
    }
    return headers;
}

bool givenFor(SheetFieldT field, const ColumnNamesT& names) {
    return std::any_of(names.given.begin(), names.given.end(),
                       [&](const auto& g) { return g.first == field; });
}

}  // namespace

bool parseColumn(const char* text, ColumnNamesT& names) {
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr || eq[1] == '\0') {
        return false;
    }
    const std::string_view field(text, static_cast<std::size_t>(eq - text));
    for (std::size_t f = 0; f < SHEET_FIELDS; ++f) {
        if (field == FIELD_NAMES[f].shown) {
            names.given.emplace_back(static_cast<SheetFieldT>(f), eq + 1);
            return true;
        }
    }
    return false;
}

SheetColumnsT columnsOf(std::span<const std::string_view> header, const ColumnNamesT& names) {
    SheetColumnsT cols;
    cols.cells = header.size();
    // The cells under one of `headers`, from the left.
    const auto cellsUnder = [&](const std::vector<std::string_view>& headers) {
        std::vector<std::size_t> under;
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (std::any_of(headers.begin(), headers.end(),
                            [&](std::string_view name) { return sameHeader(header[c], name); })) {
                under.push_back(c);
            }
        }
        return under;
    };
    for (std::size_t f = 0; f < SHEET_FIELDS; ++f) {
        const auto field = static_cast<SheetFieldT>(f);
        const std::vector<std::string_view> headers = headersOf(field, names);
        // Headers given are each a column of their own; the usual names are
        // one column under any of them.
        const std::size_t columns = givenFor(field, names) ? headers.size() : 1;
        bool whole = true;
        for (std::size_t h = 0; h < columns; ++h) {
            const std::vector<std::size_t> under =
                columns == 1 ? cellsUnder(headers) : cellsUnder({headers[h]});
            if (under.empty()) {
                // Appended, not added up: g++ 12 at -O3 takes the sum for an overlapping copy.
                std::string name(givenFor(field, names) ? "\"" : "");
                name += givenFor(field, names) ? headers[h] : std::string_view(FIELD_NAMES[f].shown);
                name += givenFor(field, names) ? "\"" : "";
                cols.missing.push_back(std::move(name));
                whole = false;
                continue;
            }
            if (under.size() > 1 && cols.twice.empty()) {
                cols.twice =
                    lowered(trimmedView(header[under[0]])) + " and " + lowered(trimmedView(header[under[1]]));
                cols.twiceField = field;
            }
            cols.at[f].push_back(under[0]);
        }
        cols.found += whole ? 1 : 0;
    }
    return cols;
}

StatusT checkColumns(const std::string& source, const SheetColumnsT& cols) {
    if (!cols.missing.empty()) {
        return failure(source + ": no header naming the columns name, options, bac and avg (missing " +
                           listed(cols.missing) + ")\n",
                       StatusKindT::FAILED);
    }
    if (!cols.twice.empty()) {
        return failure(source + ": the header names the " + FIELD_NAMES[cols.twiceField].shown +
                           " column twice (" + cols.twice + ")\n",
                       StatusKindT::FAILED);
    }
    return StatusKindT::OK;
}

bool parseSheetScore(std::string_view text, bool decimalComma, double& score) {
    const std::string_view field = trimmedView(text);
    if (field.empty()) {
        return false;
    }
    // [+-] digits [. digits] [e [+-] digits], with a digit before or after
    // the point; nothing strtod reads beyond that (hex, nan, inf).
    const char point = decimalComma ? ',' : '.';
    std::size_t i = field[0] == '+' || field[0] == '-' ? 1u : 0u;
    // The mantissa's digits as one number, as far as 19 of them go.
    uint64_t whole = 0;
    const auto digits = [&]() {
        const std::size_t from = i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
            whole = whole * 10 + static_cast<unsigned>(field[i] - '0');
            ++i;
        }
        return i - from;
    };
    std::size_t mantissa = digits();
    std::size_t pointAt = std::string_view::npos;
    std::size_t fraction = 0;
    if (i < field.size() && (field[i] == '.' || field[i] == point)) {
        pointAt = i++;
        fraction = digits();
        mantissa += fraction;
    }
    if (mantissa == 0) {
        return false;
    }
    const bool exponent = i < field.size() && (field[i] == 'e' || field[i] == 'E');
    if (exponent) {
        ++i;
        i += i < field.size() && (field[i] == '+' || field[i] == '-') ? 1u : 0u;
        if (digits() == 0) {
            return false;
        }
    }
    if (i != field.size()) {
        return false;
    }
    const bool negative = field[0] == '-';
    // Up to 15 digits and no exponent, as scores are written: the digits
    // and the power of ten are exact doubles, so their quotient is the
    // number correctly rounded, as from_chars gives it.
    static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!exponent && mantissa <= 15) {
        const double d = static_cast<double>(whole) / POWERS[fraction];
        score = negative ? -d : d;
        return true;
    }
    // The number read as strtod reads it, correctly rounded: by from_chars,
    // which takes no sign and no decimal comma, on a copy on the stack (a
    // number longer than any a spreadsheet writes on the heap), or by
    // strtod where from_chars finds it beyond the range (a number too small
    // for a double then reads as its nearest).
    const std::string_view magnitude = field.substr(field[0] == '+' || negative ? 1 : 0);
    char small[128];
    std::string large;
    char* number = small;
    if (magnitude.size() >= sizeof small) {
        large.assign(magnitude);
        number = large.data();
    } else {
        std::memcpy(small, magnitude.data(), magnitude.size());
        small[magnitude.size()] = '\0';
    }
    if (pointAt != std::string_view::npos) {
        number[pointAt - (field.size() - magnitude.size())] = '.';
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(number, number + magnitude.size(), d);
    if (ec != std::errc{} || end != number + magnitude.size()) {
        d = std::strtod(number, nullptr);
    }
    d = negative ? -d : d;
    // A number too small for a double reads as its nearest; one too large
    // is no score.
    if (!std::isfinite(d)) {
        return false;
    }
    score = d;
    return true;
}

namespace {

const SheetCellT EMPTY_CELL{};

const SheetCellT& cellAt(std::span<const SheetCellT> cells, std::size_t c) {
    return c < cells.size() ? cells[c] : EMPTY_CELL;
}

// Why a cell a field takes holds nothing to read: a formula without its
// value, or an error.
const char* cellRejection(const SheetCellT& cell, const char* field, std::string& reason) {
    if (cell.kind == SheetCellKindT::NO_VALUE) {
        reason = std::string("the ") + field + " cell is a formula without a stored value";
        return reason.c_str();
    }
    if (cell.kind == SheetCellKindT::ERROR) {
        reason = std::string("the ") + field + " cell holds the error " + std::string(cell.text);
        return reason.c_str();
    }
    return nullptr;
}

// A cell's text as a name or options field holds it: a text without the
// guard a CSV writer put before it, a number as its shortest decimal.
std::string_view textOf(const SheetCellT& cell, bool guarded, std::string& scratch) {
    if (cell.kind == SheetCellKindT::TEXT) {
        return guarded ? unprefixed(cell.text) : cell.text;
    }
    if (cell.kind == SheetCellKindT::NUMBER) {
        scratch = scoreText(cell.number);
        return scratch;
    }
    return {};
}

ScoreGivenT scoreOf(const SheetCellT& cell, bool decimalComma) {
    ScoreGivenT score;
    if (cell.kind == SheetCellKindT::NUMBER) {
        score.read = true;
        score.value = cell.number;
    } else if (cell.kind == SheetCellKindT::TEXT) {
        score.read = parseSheetScore(cell.text, decimalComma, score.value);
        score.blank = !score.read && trimmedView(cell.text).empty();
    } else {
        score.blank = true;
    }
    return score;
}

}  // namespace

void checkSheetRow(SheetT& sheet, long row, std::span<const SheetCellT> cells, std::string_view typed,
                   const char* warning, const LineRulesT& rules, BatchT& batch, ReporterT& rep) {
    std::string reason;
    CandT rec;
    const char* why = nullptr;
    if (sheet.wholeRows && cells.size() != sheet.cols.cells) {
        reason = std::to_string(cells.size()) + (cells.size() == 1 ? " field" : " fields") +
                 " where the header has " + std::to_string(sheet.cols.cells);
        why = reason.c_str();
    }
    for (std::size_t f = 0; f < SHEET_FIELDS && why == nullptr; ++f) {
        for (const std::size_t c : sheet.cols.at[f]) {
            why = why != nullptr ? why : cellRejection(cellAt(cells, c), FIELD_NAMES[f].inCell, reason);
        }
    }
    if (why == nullptr) {
        const std::vector<std::size_t>& nameAt = sheet.cols.at[SHEET_NAME];
        std::string_view name = textOf(cellAt(cells, nameAt[0]), sheet.guarded, sheet.scratch);
        if (nameAt.size() > 1) {
            // The parts of a name in columns of their own, an empty one
            // left out.
            std::string joined;
            for (const std::size_t c : nameAt) {
                const std::string_view part = textOf(cellAt(cells, c), sheet.guarded, sheet.scratch2);
                if (!part.empty()) {
                    joined.append(joined.empty() ? "" : sheet.join).append(part);
                }
            }
            sheet.scratch = std::move(joined);
            name = sheet.scratch;
        }
        prefetchName(batch, name);
        const std::string_view opt =
            textOf(cellAt(cells, sheet.cols.at[SHEET_OPTIONS][0]), sheet.guarded, sheet.scratch2);
        why =
            givenRejection(name, opt, scoreOf(cellAt(cells, sheet.cols.at[SHEET_BAC][0]), sheet.decimalComma),
                           scoreOf(cellAt(cells, sheet.cols.at[SHEET_AVG][0]), sheet.decimalComma), rec);
    }
    checkGiven(sheet.source, row, typed, why, rec, warning, rules, batch, rep);
}
