// Candidates from CSV as spreadsheets write it: RFC 4180 rows read from a
// stream one at a time, the text converted from a code page as it comes,
// the header that names the columns and gives the delimiter, and each row
// checked as the rows of every sheet are. Memory holds a row and a block of
// the source, never the whole of it.
#include "csvread.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "csv.hpp"
#include "helpers.hpp"
#include "linereader.hpp"
#include "recordlimit.hpp"
#include "utf8.hpp"

namespace {

// iconv_open's failure, as iconv(3) defines it.
const auto NO_ICONV = reinterpret_cast<iconv_t>(  // NOLINT(performance-no-int-to-ptr)
    static_cast<std::intptr_t>(-1));

constexpr std::size_t BLOCK = 1 << 16;
const char* const REPLACEMENT = "\xEF\xBF\xBD";

// Converts `s.pending` to the end of `s.text` as far as whole characters
// go; at the end of the source what is left is bytes the code page lacks.
void decodePending(CsvStreamT& s, bool last) {
    char* in = s.pending.data();
    std::size_t inLeft = s.pending.size();
    while (inLeft > 0) {
        const std::size_t used = s.text.size();
        s.text.resize(used + inLeft * 4 + 16);
        char* out = s.text.data() + used;
        std::size_t outLeft = s.text.size() - used;
        const std::size_t got = iconv(s.toUtf8, &in, &inLeft, &out, &outLeft);
        const int err = errno;
        s.text.resize(static_cast<std::size_t>(out - s.text.data()));
        if (got != static_cast<std::size_t>(-1) || err == E2BIG) {
            continue;
        }
        if (err == EINVAL && !last) {
            break;  // a character the next block ends
        }
        // A byte the code page does not hold, or one that begins no whole
        // character: noted, and U+FFFD in its place.
        s.badBytes.emplace_back(s.base + s.text.size(), static_cast<unsigned char>(*in));
        s.text.append(REPLACEMENT);
        ++in;
        --inLeft;
    }
    s.pending.erase(0, static_cast<std::size_t>(in - s.pending.data()));
}

// Another block of the source decoded into `s.text`, the rows taken before
// dropped; false at the end of the source (or when it cannot be read).
bool refill(CsvStreamT& s) {
    if (s.ended) {
        return false;
    }
    if (s.at > 0) {
        s.text.erase(0, s.at);
        s.base += s.at;
        s.at = 0;
    }
    char block[BLOCK];
    const std::size_t n = std::fread(block, 1, sizeof block, s.in);
    if (n == 0) {
        s.readErr = std::ferror(s.in) != 0 ? (errno != 0 ? errno : EIO) : 0;
        s.ended = true;
        if (s.toUtf8 != NO_ICONV) {
            decodePending(s, true);
        }
        return false;
    }
    if (s.toUtf8 == NO_ICONV) {
        s.text.append(block, n);
    } else {
        s.pending.append(block, n);
        decodePending(s, false);
    }
    return true;
}

enum class ParseT { ROW, MORE };

// Where the text after a row begins, and its line.
struct RowEndT {
    std::size_t next = 0;
    long line = 0;
};

// The first byte from `i` on that is a line feed, a quote or `delim`, or
// the size of the text when there is none: eight bytes at a time.
std::size_t nextSpecial(std::string_view text, std::size_t i, char delim) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    const uint64_t lineFeeds = ONES * '\n';
    const uint64_t quotes = ONES * '"';
    const uint64_t delims = ONES * static_cast<unsigned char>(delim);
    const std::size_t size = text.size();
    for (; i + 8 <= size; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        const uint64_t a = w ^ lineFeeds;
        const uint64_t b = w ^ quotes;
        const uint64_t c = w ^ delims;
        // The lowest bit set marks the first zero byte of each exactly.
        const uint64_t found = (((a - ONES) & ~a) | ((b - ONES) & ~b) | ((c - ONES) & ~c)) & HIGHS;
        if (found != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; i < size; ++i) {
        if (text[i] == '\n' || text[i] == '"' || text[i] == delim) {
            return i;
        }
    }
    return size;
}

// The row at `s.at` when no quote stands in it, as most rows are: its
// fields split where the delimiters stand, parsed as parseRow would. False
// at the first quote, which parseRow then reads.
bool parsePlainRow(CsvStreamT& s, char delim, CsvRowT& row, RowEndT& end, ParseT& parsed) {
    const char* const t = s.text.data();
    const std::size_t size = s.text.size();
    const std::size_t from = s.at;
    row.fields.clear();
    std::size_t fieldAt = from;
    std::size_t i = nextSpecial(s.text, from, delim);
    for (; i < size && t[i] == delim; i = nextSpecial(s.text, fieldAt, delim)) {
        row.fields.emplace_back(t + fieldAt, i - fieldAt);
        fieldAt = i + 1;
    }
    if (i < size && t[i] == '"') {
        return false;
    }
    if (i == size && !s.ended) {
        parsed = ParseT::MORE;
        return true;
    }
    // A CR before the line feed ends the row with it; elsewhere it is kept.
    const std::size_t textEnd = i < size && i > fieldAt && t[i - 1] == '\r' ? i - 1 : i;
    row.fields.emplace_back(t + fieldAt, textEnd - fieldAt);
    row.line = s.line;
    row.openQuoteLine = 0;
    row.begin = s.base + from;
    row.text = std::string_view(t + from, textEnd - from);
    end = i < size ? RowEndT{i + 1, s.line + 1} : RowEndT{size, s.line};
    parsed = ParseT::ROW;
    return true;
}

// Parses the row that begins at `s.at`: its fields into `row`, and where
// the next begins. MORE when the text so far ends before the row does and
// more of the source may come.
ParseT parseRow(CsvStreamT& s, char delim, CsvRowT& row, RowEndT& end) {
    if (ParseT parsed = ParseT::MORE; parsePlainRow(s, delim, row, end, parsed)) {
        return parsed;
    }
    const std::string_view t = s.text;
    const std::size_t from = s.at;
    long line = s.line;
    row.line = line;
    row.openQuoteLine = 0;
    row.begin = s.base + from;
    s.unquoted.clear();
    s.spans.clear();
    // A field is bytes of the text as they stand, or, once a quote opened
    // it, bytes of `unquoted` from `scratchAt`.
    bool scratch = false;
    std::size_t fieldAt = from;
    std::size_t scratchAt = 0;
    std::size_t openQuoteAt = 0;
    bool quoted = false;
    const auto endField = [&](std::size_t i) {
        s.spans.push_back(scratch
                              ? std::make_pair(true, std::make_pair(scratchAt, s.unquoted.size() - scratchAt))
                              : std::make_pair(false, std::make_pair(fieldAt, i - fieldAt)));
        scratch = false;
        fieldAt = i + 1;
    };
    std::size_t i = from;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (quoted) {
            if (c != '"') {
                line += c == '\n' ? 1 : 0;
                s.unquoted.push_back(c);
            } else if (i + 1 == t.size() && !s.ended) {
                return ParseT::MORE;  // a doubled quote may be cut
            } else if (i + 1 < t.size() && t[i + 1] == '"') {
                s.unquoted.push_back('"');
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        const bool empty = scratch ? s.unquoted.size() == scratchAt : i == fieldAt;
        if (c == '"' && empty) {
            if (!scratch) {
                scratch = true;
                scratchAt = s.unquoted.size();
            }
            quoted = true;
            openQuoteAt = i;
            row.openQuoteLine = line;
            continue;
        }
        if (c == delim) {
            endField(i);
            continue;
        }
        if (c == '\r' && i + 1 == t.size() && !s.ended) {
            return ParseT::MORE;  // CRLF may be cut
        }
        if (c == '\n' || (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) {
            break;
        }
        // A quote inside an unquoted field, text after a closing quote and
        // a lone CR are kept as they stand, as spreadsheets read them.
        if (scratch) {
            s.unquoted.push_back(c);
        }
    }
    if (i == t.size() && !s.ended) {
        return ParseT::MORE;
    }
    endField(i);
    row.text = t.substr(from, i - from);
    row.fields.clear();
    for (const auto& [unquoted, span] : s.spans) {
        row.fields.push_back(unquoted ? std::string_view(s.unquoted).substr(span.first, span.second)
                                      : t.substr(span.first, span.second));
    }
    if (quoted) {
        // Nothing after the quote is a row of its own; the report shows
        // the line where it opens.
        const std::size_t start = t.rfind('\n', openQuoteAt);
        const std::size_t lineStart = start == std::string_view::npos || start < from ? from : start + 1;
        std::string_view shown = t.substr(lineStart, t.find('\n', openQuoteAt) - lineStart);
        if (shown.ends_with('\r')) {
            shown.remove_suffix(1);
        }
        row.openQuoteText = shown;
        end = {t.size(), line};
        return ParseT::ROW;
    }
    row.openQuoteLine = 0;
    if (i < t.size()) {
        i += t[i] == '\r' ? 2u : 1u;
        ++line;
    }
    end = {i, line};
    return ParseT::ROW;
}

}  // namespace

CsvStreamT::~CsvStreamT() {
    if (toUtf8 != NO_ICONV) {
        iconv_close(toUtf8);
    }
    if (fromUtf8 != NO_ICONV) {
        iconv_close(fromUtf8);
    }
}

bool canDecode(const std::string& encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == NO_ICONV) {
        return false;
    }
    iconv_close(cd);
    return true;
}

StatusT startCsv(std::FILE* in, CsvStreamT& s) {
    s.in = in;
    if (!s.encoding.empty()) {
        s.toUtf8 = iconv_open("UTF-8", s.encoding.c_str());
        if (s.toUtf8 == NO_ICONV) {
            return systemError(s.name + ": conversion from " + s.encoding, errno);
        }
        // Back to the code page, to tell a row that was UTF-8 already; only
        // a warning hangs on it.
        s.fromUtf8 = iconv_open(s.encoding.c_str(), "UTF-8");
    }
    while (s.text.size() < BYTE_ORDER_MARK.size() && refill(s)) {
    }
    if (std::string_view(s.text).starts_with(BYTE_ORDER_MARK)) {
        s.at = BYTE_ORDER_MARK.size();
    }
    return s.readErr != 0 ? systemError(s.name, s.readErr) : StatusKindT::OK;
}

CsvReadT readCsvRow(CsvStreamT& s, CsvRowT& row) {
    for (;;) {
        if (s.at >= s.text.size() && !refill(s)) {
            return s.readErr != 0 ? CsvReadT::FAILED : CsvReadT::END;
        }
        RowEndT end;
        const bool whole = parseRow(s, s.delim, row, end) == ParseT::ROW;
        if (whole && end.next - s.at <= CSV_ROW_LIMIT) {
            s.at = end.next;
            s.line = end.line;
            return CsvReadT::ROW;
        }
        if (whole || s.text.size() - s.at > CSV_ROW_LIMIT) {
            const std::string_view t = std::string_view(s.text).substr(s.at);
            row.line = s.line;
            row.text = t.substr(0, std::min(t.find('\n'), LINE_MAX_CHARS));
            return CsvReadT::TOO_LONG;
        }
        if (!refill(s) && s.readErr != 0) {
            return CsvReadT::FAILED;
        }
    }
}

namespace {

// The delimiters a header may use, in the order they are tried.
constexpr char DELIMITERS[] = {',', ';', '\t'};

// Whether a row's text is blanks alone: such rows are skipped, as blank
// lines are.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

// Whether a row read as the code page gives was UTF-8 before it was
// converted: the file may be UTF-8 already.
bool wasUtf8(CsvStreamT& s, std::string_view text) {
    if (s.fromUtf8 == NO_ICONV || !beyondAscii(text)) {
        return false;
    }
    std::string in(text);
    std::string raw(text.size() + 16, '\0');
    char* from = in.data();
    std::size_t inLeft = in.size();
    char* to = raw.data();
    std::size_t outLeft = raw.size();
    iconv(s.fromUtf8, nullptr, nullptr, nullptr, nullptr);
    if (iconv(s.fromUtf8, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
        return false;
    }
    raw.resize(static_cast<std::size_t>(to - raw.data()));
    return beyondAscii(raw) && isUtf8(raw);
}

std::string hexByte(unsigned char b) {
    const char* const digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

// The first byte of the row that the code page does not hold, if any.
bool badByteIn(CsvStreamT& s, const CsvRowT& row, unsigned char& byte) {
    while (!s.badBytes.empty() && s.badBytes.front().first < row.begin) {
        s.badBytes.pop_front();
    }
    if (!s.badBytes.empty() && s.badBytes.front().first < row.begin + row.text.size()) {
        byte = s.badBytes.front().second;
        return true;
    }
    return false;
}

constexpr std::size_t LINES_NAMED = 10;

// The name of the row after the one just read, where it stands in a row
// without quotes, fetched ahead of its turn; only a hint, so a row that
// does not show it plainly is let be.
void prefetchNextRow(const CsvSourceT& csv, BatchT& batch) {
    const CsvStreamT& s = csv.stream;
    const std::vector<std::size_t>& nameAt = csv.sheet.cols.at[SHEET_NAME];
    if (nameAt.size() != 1) {
        return;
    }
    const char* const t = s.text.data();
    const std::size_t size = s.text.size();
    std::size_t from = s.at;
    std::size_t i = nextSpecial(s.text, from, s.delim);
    for (std::size_t c = 0; c < nameAt[0]; ++c) {
        if (i == size || t[i] != s.delim) {
            return;
        }
        from = i + 1;
        i = nextSpecial(s.text, from, s.delim);
    }
    if (i == size || t[i] == '"') {
        return;
    }
    std::string_view name(t + from, i - from);
    if (t[i] == '\n' && name.ends_with('\r')) {
        name.remove_suffix(1);
    }
    prefetchNextName(batch, csv.sheet.guarded ? unprefixed(name) : name);
}

}  // namespace

bool looksLikeCsvHeader(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    for (const char delim : DELIMITERS) {
        std::vector<std::string_view> cells;
        for (std::size_t at = 0;;) {
            const std::size_t end = line.find(delim, at);
            cells.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
            if (end == std::string_view::npos) {
                break;
            }
            at = end + 1;
        }
        if (columnsOf(cells, ColumnNamesT{}).found == SHEET_FIELDS) {
            return true;
        }
    }
    return false;
}

StatusT readCsvHeader(CsvSourceT& csv, const ColumnNamesT& names) {
    CsvStreamT& s = csv.stream;
    CsvRowT row;
    SheetColumnsT best;
    char bestDelim = ',';
    uint64_t bestNext = 0;
    long bestLine = 1;
    bool first = true;
    for (const char delim : DELIMITERS) {
        RowEndT end;
        // The header row whole, or none where it is longer than a row may be.
        bool whole = parseRow(s, delim, row, end) == ParseT::ROW;
        while (!whole && s.text.size() - s.at <= CSV_ROW_LIMIT) {
            if (!refill(s) && s.readErr != 0) {
                return systemError(s.name, s.readErr);
            }
            whole = parseRow(s, delim, row, end) == ParseT::ROW;
        }
        if (!whole || end.next - s.at > CSV_ROW_LIMIT) {
            row.fields.clear();
            end.next = s.text.size();
        }
        SheetColumnsT cols = columnsOf(row.fields, names);
        if (first || cols.found > best.found) {
            best = std::move(cols);
            bestDelim = delim;
            bestNext = s.base + end.next;  // a refill may move the text
            bestLine = end.line;
            first = false;
        }
        if (best.found == SHEET_FIELDS) {
            break;
        }
    }
    StatusT found = checkColumns(s.name, best);
    if (!found.ok()) {
        return found;
    }
    s.delim = bestDelim;
    s.at = static_cast<std::size_t>(bestNext - s.base);
    s.line = bestLine;
    csv.sheet.source = s.name;
    csv.sheet.cols = std::move(best);
    csv.sheet.join = names.join;
    csv.sheet.decimalComma = s.delim != ',';
    csv.sheet.wholeRows = true;
    csv.sheet.guarded = true;
    return StatusKindT::OK;
}

StatusT checkCsvRows(CsvSourceT& csv, const LineRulesT& rules, BatchT& batch, ReporterT& rep) {
    CsvStreamT& s = csv.stream;
    CsvRowT row;
    std::string reason;
    for (;;) {
        const CsvReadT got = readCsvRow(s, row);
        if (got == CsvReadT::FAILED) {
            return systemError(s.name, s.readErr);
        }
        if (got == CsvReadT::END) {
            return StatusKindT::OK;
        }
        if (got == CsvReadT::TOO_LONG) {
            checkGiven(s.name, row.line, row.text, "row longer than 1 MiB", CandT{}, nullptr, rules, batch,
                       rep);
            return StatusKindT::OK;
        }
        if (row.openQuoteLine != 0) {
            checkGiven(s.name, row.openQuoteLine, row.openQuoteText, "a quote that is never closed", CandT{},
                       nullptr, rules, batch, rep);
            return StatusKindT::OK;
        }
        if (blank(row.text)) {
            continue;
        }
        prefetchNextRow(csv, batch);
        const char* why = nullptr;
        const char* warning = nullptr;
        unsigned char byte = 0;
        if (row.text.find('\0') != std::string_view::npos) {
            // A zero byte would end the name or the options in the record.
            why = "the row holds a NUL byte";
        } else if (badByteIn(s, row, byte)) {
            reason = "the byte " + hexByte(byte) + " is no character of " + s.encoding;
            why = reason.c_str();
        } else if (s.encoding.empty() && beyondAscii(row.text)) {
            if (!isUtf8(row.text)) {
                // Told once for the whole source, which is refused.
                if (csv.tally.noUtf8Lines.size() < LINES_NAMED) {
                    csv.tally.noUtf8Lines.push_back(row.line);
                }
                ++csv.tally.noUtf8;
                ++batch.rejected;
                continue;
            }
            csv.tally.utf8Letters = true;
        } else if (wasUtf8(s, row.text)) {
            warning = "this row is UTF-8 already, and converted from the code page its letters are garbled";
        }
        if (why != nullptr) {
            checkGiven(s.name, row.line, row.text, why, CandT{}, nullptr, rules, batch, rep);
            continue;
        }
        if (batch.recs.size() == batch.recs.capacity() && batch.recs.size() >= MAX_ROOM_AHEAD) {
            // The room made before reading is outgrown: now room for what
            // the rest seems to hold, at most four times what was read, so
            // the records are copied once more, not at every doubling.
            batch.recs.reserve(batch.recs.size() + estimatedRows(csv, 4 * batch.recs.size()));
        }
        csv.cells.resize(row.fields.size());
        for (std::size_t c = 0; c < row.fields.size(); ++c) {
            csv.cells[c] = SheetCellT{SheetCellKindT::TEXT, row.fields[c], 0};
        }
        checkSheetRow(csv.sheet, row.line, csv.cells, row.text, warning, rules, batch, rep);
    }
}

std::size_t estimatedRows(const CsvSourceT& csv, std::size_t most) {
    const CsvStreamT& s = csv.stream;
    struct stat st {};
    if (fileno(s.in) < 0 || fstat(fileno(s.in), &st) != 0 || !S_ISREG(st.st_mode) || s.text.size() <= s.at) {
        return 0;
    }
    // The whole rows read so far, and the bytes they take.
    const std::string_view ahead = std::string_view(s.text).substr(s.at);
    const std::size_t lastEnd = ahead.rfind('\n');
    if (lastEnd == std::string_view::npos) {
        return 0;
    }
    const auto rows = static_cast<double>(std::count(ahead.begin(), ahead.end(), '\n'));
    const double perRow = static_cast<double>(lastEnd + 1) / rows;
    // The bytes the file holds, not the size it says: a sparse file's holes
    // hold no rows.
    const double held = std::min(static_cast<double>(st.st_size), static_cast<double>(st.st_blocks) * 512);
    const double left = held - static_cast<double>(s.base + s.at);
    // A little more than the rows seem to be: too few would double the room.
    const double estimate = left / perRow * 1.0625 + 16;
    return left <= 0 ? 0 : estimate >= static_cast<double>(most) ? most : static_cast<std::size_t>(estimate);
}

std::string noUtf8Message(const CsvSourceT& csv) {
    const CsvTallyT& t = csv.tally;
    const std::string where = csv.stream.name + ":" + std::to_string(t.noUtf8Lines.front()) + ": ";
    const std::string more = t.noUtf8 == 1 ? "" : " and in " + std::to_string(t.noUtf8 - 1) + " more rows";
    if (!t.utf8Letters) {
        return where + "no UTF-8 text here" + more +
               ": nothing added; save the file as CSV UTF-8, or give the code page it was saved in "
               "(--encoding windows-1252)\n";
    }
    // The rest is UTF-8: a code page for the whole file would garble it.
    std::vector<std::string> lines;
    for (const long line : t.noUtf8Lines) {
        lines.push_back(std::to_string(line));
    }
    if (t.noUtf8 > static_cast<long>(lines.size())) {
        lines.push_back(std::to_string(t.noUtf8 - static_cast<long>(lines.size())) + " more");
    }
    return where + "bytes that are no UTF-8 here" + more + " of a file that is UTF-8 elsewhere" + " (line" +
           (t.noUtf8 == 1 ? " " : "s ") + listed(lines) + "): nothing added; correct those lines\n";
}
