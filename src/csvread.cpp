// Candidates from CSV as spreadsheets write it: RFC 4180 rows, the header
// that names the columns and gives the delimiter, the text converted from a
// code page, and each row checked as a candidate line with those fields.
#include "csvread.hpp"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "csv.hpp"
#include "record.hpp"
#include "utf8.hpp"

bool readCsvRow(std::string_view text, char delim, CsvCursorT& cursor, CsvRowT& row) {
    std::size_t& at = cursor.at;
    long& line = cursor.line;
    row = CsvRowT{};
    row.line = line;
    row.begin = at;
    if (at >= text.size()) {
        row.end = at;
        return false;
    }
    std::string field;
    bool quoted = false;  // inside a quoted part of the field
    std::size_t i = at;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                line += c == '\n' ? 1 : 0;
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
            row.openQuoteLine = line;
            row.openQuoteAt = i;
        } else if (c == delim) {
            row.fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            break;
        } else {
            // A quote inside an unquoted field, or text after a closing
            // quote, is kept as it stands, as spreadsheets read it.
            field.push_back(c);
        }
    }
    row.fields.push_back(std::move(field));
    row.end = i;
    if (quoted) {
        at = text.size();
        return true;  // openQuoteLine tells the quote that never closed
    }
    row.openQuoteLine = 0;
    row.openQuoteAt = 0;
    if (i < text.size()) {
        i += text[i] == '\r' ? 2u : 1u;
        ++line;
    }
    at = i;
    return true;
}

bool isUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0, len = 0; i < bytes.size(); i += len) {
        if (decodeUtf8(p + i, bytes.size() - i, len) < 0) {
            return false;
        }
    }
    return true;
}

bool parseCsvScore(std::string_view field, bool decimalComma, double& score) {
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t last = field.find_last_not_of(" \t");
    std::string number(field.substr(first, last - first + 1));
    if (decimalComma) {
        std::replace(number.begin(), number.end(), ',', '.');
    }
    // [+-] digits [. digits] [e [+-] digits], with a digit before or after
    // the point; nothing strtod reads beyond that (hex, nan, inf).
    std::size_t i = number[0] == '+' || number[0] == '-' ? 1u : 0u;
    const auto digits = [&]() {
        const std::size_t from = i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])) != 0) {
            ++i;
        }
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < number.size() && number[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        i += i < number.size() && (number[i] == '+' || number[i] == '-') ? 1u : 0u;
        if (digits() == 0) {
            return false;
        }
    }
    if (i != number.size()) {
        return false;
    }
    errno = 0;
    const double d = std::strtod(number.c_str(), nullptr);
    // A number too small for a double reads as its nearest; one too large
    // is no score.
    if (!std::isfinite(d)) {
        return false;
    }
    score = d;
    return true;
}

std::string unprefixed(std::string_view field) {
    if (field.starts_with('\'') && takesFormulaGuard(field.substr(1))) {
        field.remove_prefix(1);
    }
    return std::string(field);
}

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// What each column is called in a header.
struct ColumnNamesT {
    const char* shown;
    const char* names[3];  // null where there are fewer
};
const ColumnNamesT COLUMN_NAMES[CSV_COLUMNS] = {
    {"name", {"name"}},
    {"options", {"options", "opt", "codes"}},
    {"bac", {"bac"}},
    {"avg", {"avg", "average"}},
};

std::string lowerTrimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    std::string t = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    for (char& c : t) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return t;
}

// Which column a header field names, or NONE.
std::size_t columnNamed(const std::string& field) {
    const std::string key = lowerTrimmed(field);
    for (std::size_t c = 0; c < CSV_COLUMNS; ++c) {
        for (const char* name : COLUMN_NAMES[c].names) {
            if (name != nullptr && key == name) {
                return c;
            }
        }
    }
    return NONE;
}

// The header split at one delimiter: where each column is, how many were
// found, and the first column named twice with its two fields.
struct SplitT {
    char delim = ',';
    CsvCursorT after;  // where the rows begin
    CsvRowT row;
    std::array<std::size_t, CSV_COLUMNS> at{};
    std::size_t found = 0;
    std::size_t twice = NONE;
    std::string twiceNames;
};

SplitT splitHeader(std::string_view text, CsvCursorT from, char delim) {
    SplitT s;
    s.delim = delim;
    s.at.fill(NONE);
    s.after = from;
    readCsvRow(text, delim, s.after, s.row);
    for (std::size_t f = 0; f < s.row.fields.size(); ++f) {
        const std::size_t c = columnNamed(s.row.fields[f]);
        if (c == NONE) {
            continue;
        }
        if (s.at[c] == NONE) {
            s.at[c] = f;
            ++s.found;
        } else if (s.twice == NONE) {
            s.twice = c;
            s.twiceNames = lowerTrimmed(s.row.fields[s.at[c]]) + " and " + lowerTrimmed(s.row.fields[f]);
        }
    }
    return s;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    }
    return text;
}

// The reasons a text field gives no candidate, and the bytes it may hold.
struct TextRuleT {
    const char* empty;
    const char* lineBreak;
    std::size_t limit;
    const char* tooLong;
};
const TextRuleT NAME_RULE = {"no name", "a line break in the name", NAME_CHARS, "name longer than 60 bytes"};
const TextRuleT OPT_RULE = {"no options", "a line break in the options", OPT_CHARS,
                            "options longer than 20 bytes"};

const char* textRejection(const std::string& text, const TextRuleT& rule) {
    if (text.empty()) {
        return rule.empty;
    }
    if (text.find_first_of("\r\n") != std::string::npos) {
        return rule.lineBreak;
    }
    return text.size() > rule.limit ? rule.tooLong : nullptr;
}

// Why the fields of a row give no candidate, from the left as for a line;
// null when they give `rec`.
const char* rowRejection(const CsvTextT& csv, const CsvRowT& row, CandT& rec, std::string& reason) {
    // cppcheck-suppress memsetClassFloat
    std::memset(&rec, 0, sizeof rec);
    if (row.fields.size() != csv.fieldCount) {
        reason = std::to_string(row.fields.size()) + (row.fields.size() == 1 ? " field" : " fields") +
                 " where the header has " + std::to_string(csv.fieldCount);
        return reason.c_str();
    }
    const std::string name = unprefixed(row.fields[csv.at[CSV_NAME]]);
    const std::string opt = unprefixed(row.fields[csv.at[CSV_OPTIONS]]);
    const char* why = textRejection(name, NAME_RULE);
    if (why == nullptr) {
        why = textRejection(opt, OPT_RULE);
    }
    if (why != nullptr) {
        return why;
    }
    std::memcpy(rec.name, name.data(), name.size());
    std::memcpy(rec.opt, opt.data(), opt.size());
    const bool decimalComma = csv.delim != ',';
    const std::string& bac = row.fields[csv.at[CSV_BAC]];
    const std::string& avg = row.fields[csv.at[CSV_AVG]];
    if (!parseCsvScore(bac, decimalComma, rec.bac)) {
        return lowerTrimmed(bac).empty() ? "bac score missing" : "bac score is no number";
    }
    if (!parseCsvScore(avg, decimalComma, rec.avg)) {
        return lowerTrimmed(avg).empty() ? "average score missing" : "average score is no number";
    }
    rec.final = (rec.bac + rec.avg * 4) / 5;
    return nullptr;
}

std::string hexByte(unsigned char b) {
    const char* const digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

// A row's bytes are usable text: UTF-8, and none the code page lacks.
const char* encodingRejection(const CsvTextT& csv, const CsvRowT& row, std::string& reason) {
    const auto bad = std::lower_bound(csv.badBytes.begin(), csv.badBytes.end(),
                                      std::make_pair(row.begin, static_cast<unsigned char>(0)));
    if (bad != csv.badBytes.end() && bad->first < row.end) {
        reason = "the byte " + hexByte(bad->second) + " is no character of " + csv.encoding;
        return reason.c_str();
    }
    if (!isUtf8(std::string_view(csv.text).substr(row.begin, row.end - row.begin))) {
        return "no UTF-8 text: save the file as CSV UTF-8, or give --encoding NAME";
    }
    return nullptr;
}

// iconv_open's failure, as iconv(3) defines it.
const auto NO_ICONV = reinterpret_cast<iconv_t>(  // NOLINT(performance-no-int-to-ptr)
    static_cast<std::intptr_t>(-1));

}  // namespace

bool canDecode(const std::string& encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == NO_ICONV) {
        return false;
    }
    iconv_close(cd);
    return true;
}

StatusT decodeCsv(std::string bytes, CsvTextT& csv) {
    const std::string& encoding = csv.encoding;
    csv.badBytes.clear();
    if (encoding.empty()) {
        csv.text = std::move(bytes);
        return StatusKindT::OK;
    }
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == NO_ICONV) {
        return systemError(csv.name + ": conversion from " + encoding, errno);
    }
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    for (;;) {
        char* to = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t got = iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &to, &outLeft);
        used = static_cast<std::size_t>(to - out.data());
        if (got != static_cast<std::size_t>(-1) && inLeft == 0) {
            break;
        }
        if (got == static_cast<std::size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (inLeft == 0) {
            break;
        }
        // A byte the code page does not hold, or one that begins no whole
        // character: noted, and U+FFFD in its place.
        if (out.size() - used < 3) {
            out.resize(out.size() * 2);
        }
        csv.badBytes.emplace_back(used, static_cast<unsigned char>(*in));
        std::memcpy(out.data() + used, "\xEF\xBF\xBD", 3);
        used += 3;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(used);
    csv.text = std::move(out);
    return StatusKindT::OK;
}

StatusT readCsvSource(std::FILE* in, CsvTextT& csv) {
    std::string bytes;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        bytes.append(block, got);
    }
    if (std::ferror(in) != 0) {
        return lastSystemError(csv.name);
    }
    const StatusT decoded = decodeCsv(std::move(bytes), csv);
    return decoded.ok() ? readCsvHeader(csv) : decoded;
}

StatusT readCsvHeader(CsvTextT& csv) {
    const std::string_view text = csv.text;
    const CsvCursorT from{text.starts_with("\xEF\xBB\xBF") ? 3u : 0u, 1};
    SplitT best = splitHeader(text, from, ',');
    for (const char delim : {';', '\t'}) {
        if (best.found == CSV_COLUMNS) {
            break;
        }
        SplitT s = splitHeader(text, from, delim);
        if (s.found > best.found) {
            best = std::move(s);
        }
    }
    if (best.found < CSV_COLUMNS) {
        std::vector<std::string> missing;
        for (std::size_t c = 0; c < CSV_COLUMNS; ++c) {
            if (best.at[c] == NONE) {
                missing.emplace_back(COLUMN_NAMES[c].shown);
            }
        }
        return failure(csv.name + ": no header naming the columns name, options, bac and avg (missing " +
                           listed(missing) + ")\n",
                       StatusKindT::FAILED);
    }
    if (best.twice != NONE) {
        return failure(csv.name + ": the header names the " + COLUMN_NAMES[best.twice].shown +
                           " column twice (" + best.twiceNames + ")\n",
                       StatusKindT::FAILED);
    }
    csv.delim = best.delim;
    csv.at = best.at;
    csv.fieldCount = best.row.fields.size();
    csv.rows = best.after;
    return StatusKindT::OK;
}

void checkCsvRows(const CsvTextT& csv, const LineRulesT& rules, BatchT& batch, ReporterT& rep) {
    const std::string_view text = csv.text;
    CsvCursorT cursor = csv.rows;
    CsvRowT row;
    std::string reason;
    while (readCsvRow(text, csv.delim, cursor, row)) {
        if (row.openQuoteLine != 0) {
            // Nothing after the quote is a row of its own; the report shows
            // the line where it opens.
            const std::size_t start = text.rfind('\n', row.openQuoteAt) + 1;
            std::string shown(text.substr(start, text.find('\n', row.openQuoteAt) - start));
            if (shown.ends_with('\r')) {
                shown.pop_back();
            }
            checkGiven(csv.name, row.openQuoteLine, shown, "a quote that is never closed", CandT{}, rules,
                       batch, rep);
            return;
        }
        const std::string typed(text.substr(row.begin, row.end - row.begin));
        // Blank lines are skipped, as between candidate lines.
        if (typed.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        CandT rec;
        // A zero byte would end the name or the options in the record.
        const char* why = typed.find('\0') != std::string::npos ? "the row holds a NUL byte" : nullptr;
        if (why == nullptr) {
            why = encodingRejection(csv, row, reason);
        }
        if (why == nullptr) {
            why = rowRejection(csv, row, rec, reason);
        }
        checkGiven(csv.name, row.line, typed, why, rec, rules, batch, rep);
    }
}
