// Candidates from a spreadsheet's own file: the first sheet, or the one
// named, of an Office Open XML workbook (.xlsx) or an OpenDocument
// spreadsheet (.ods), told apart by their contents, unzipped by libzip and
// parsed by expat as a stream, so memory holds the shared strings and a
// few rows, never the sheet; each row then checked as the rows of every
// sheet are. Also the check that a workbook as written reads back whole.
#include "workbookread.hpp"

#include <expat.h>
#include <sys/types.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "csvread.hpp"
#include "helpers.hpp"
#include "table.hpp"

namespace {

// The most columns a sheet has (XFD): cells beyond are no part of a row.
constexpr std::size_t MOST_COLUMNS = 16384;
constexpr std::size_t CHUNK = 1 << 16;

const char* const ODS_MIME = "application/vnd.oasis.opendocument.spreadsheet";
const char* const OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char* const TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char* const TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char* const CALCEXT = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// --- the zip read from the stream the file layer opened ---

// A libzip source over a FILE* it does not own.
struct StreamSourceT {
    std::FILE* f;
    zip_error_t error;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): libzip's signature
zip_int64_t streamSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<StreamSourceT*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return std::fseek(s->f, 0, SEEK_SET) == 0 ? 0
                                                      : (zip_error_set(&s->error, ZIP_ER_SEEK, errno), -1);
        case ZIP_SOURCE_READ: {
            const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(len), s->f);
            if (got == 0 && std::ferror(s->f) != 0) {
                zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            return static_cast<zip_int64_t>(got);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            const off_t at = ftello(s->f);
            if (fseeko(s->f, 0, SEEK_END) != 0) {
                zip_error_set(&s->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            st->size = static_cast<zip_uint64_t>(ftello(s->f));
            st->valid |= ZIP_STAT_SIZE;
            fseeko(s->f, at, SEEK_SET);
            return sizeof *st;
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_SEEK: {
            const off_t at = ftello(s->f);
            off_t end = 0;
            if (at < 0 || fseeko(s->f, 0, SEEK_END) != 0 || (end = ftello(s->f)) < 0) {
                zip_error_set(&s->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            const zip_int64_t to = zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(at), static_cast<zip_uint64_t>(end), data, len, &s->error);
            if (to < 0 || fseeko(s->f, static_cast<off_t>(to), SEEK_SET) != 0) {
                fseeko(s->f, at, SEEK_SET);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(ftello(s->f));
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// --- XML as a stream of events ---

// An element's or attribute's name split at expat's separator: its
// namespace and its local name.
struct NameT {
    std::string_view uri;
    std::string_view local;
};
NameT split(const char* name) {
    const std::string_view n(name);
    const std::size_t at = n.rfind(' ');
    return at == std::string_view::npos ? NameT{{}, n} : NameT{n.substr(0, at), n.substr(at + 1)};
}

// The attribute `local` (in namespace `uri`, or in any when it is null).
const char* attribute(const char** atts, const char* uri, std::string_view local) {
    for (const char** a = atts; *a != nullptr; a += 2) {
        const NameT n = split(a[0]);
        if (n.local == local && (uri == nullptr || n.uri == uri)) {
            return a[1];
        }
    }
    return nullptr;
}

// What a parse of one part of the zip hands to: start, end and text.
struct XmlHandlerT {
    virtual ~XmlHandlerT() = default;
    virtual void start(const NameT& name, const char** atts) = 0;
    virtual void end(const NameT& name) = 0;
    virtual void text(std::string_view /*s*/) {}
    // Whether what has been parsed so far is enough for now.
    virtual bool enough() const { return false; }
};

void XMLCALL onStart(void* user, const char* name, const char** atts) {
    static_cast<XmlHandlerT*>(user)->start(split(name), atts);
}
void XMLCALL onEnd(void* user, const char* name) { static_cast<XmlHandlerT*>(user)->end(split(name)); }
void XMLCALL onText(void* user, const char* s, int len) {
    static_cast<XmlHandlerT*>(user)->text(std::string_view(s, static_cast<std::size_t>(len)));
}

// One part of the zip parsed as it is read, a chunk at a time.
struct XmlPartT {
    zip_file_t* file = nullptr;
    XML_Parser parser = nullptr;
    bool ended = false;
    XmlPartT() = default;
    XmlPartT(const XmlPartT&) = delete;
    XmlPartT& operator=(const XmlPartT&) = delete;
    ~XmlPartT() {
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
        if (file != nullptr) {
            zip_fclose(file);
        }
    }
};

StatusT openPart(zip_t* zip, const std::string& book, const std::string& part, XmlHandlerT& handler,
                 XmlPartT& xml) {
    xml.file = zip_fopen(zip, part.c_str(), 0);
    if (xml.file == nullptr) {
        return fileError(book, std::string("no workbook: its part ") + part + " cannot be read (" +
                                   zip_strerror(zip) + ")");
    }
    xml.parser = XML_ParserCreateNS(nullptr, ' ');
    if (xml.parser == nullptr) {
        return systemError(book, ENOMEM);
    }
    XML_SetUserData(xml.parser, &handler);
    XML_SetElementHandler(xml.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(xml.parser, onText);
    return StatusKindT::OK;
}

// Parses on until the handler has enough or the part ends.
StatusT parseOn(XmlPartT& xml, const std::string& book, const std::string& part, const XmlHandlerT& handler) {
    char chunk[CHUNK];
    while (!xml.ended && !handler.enough()) {
        const zip_int64_t got = zip_fread(xml.file, chunk, sizeof chunk);
        if (got < 0) {
            return fileError(book,
                             "its part " + part + " cannot be read (" + zip_file_strerror(xml.file) + ")");
        }
        xml.ended = got == 0;
        if (XML_Parse(xml.parser, chunk, static_cast<int>(got), xml.ended ? 1 : 0) != XML_STATUS_OK) {
            return fileError(book, "its part " + part + " is no well-formed XML (line " +
                                       std::to_string(XML_GetCurrentLineNumber(xml.parser)) + ": " +
                                       XML_ErrorString(XML_GetErrorCode(xml.parser)) + ")");
        }
    }
    return StatusKindT::OK;
}

// A small part parsed whole.
StatusT parseWhole(zip_t* zip, const std::string& book, const std::string& part, XmlHandlerT& handler) {
    XmlPartT xml;
    StatusT status = openPart(zip, book, part, handler, xml);
    return status.ok() ? parseOn(xml, book, part, handler) : status;
}

bool hasPart(zip_t* zip, const char* part) { return zip_name_locate(zip, part, 0) >= 0; }

// --- cells and rows as a sheet holds them ---

struct BookCellT {
    SheetCellKindT kind = SheetCellKindT::EMPTY;
    std::string text;
    double number = 0;
};

struct BookRowT {
    long number = 0;  // the sheet's, from 1
    long repeat = 1;  // the times an .ods repeats it
    std::vector<BookCellT> cells;
};

// A count or a number of a row in an attribute: a whole positive number,
// else `fallback`.
// No sheet holds more rows than this, nor a count of anything in it that
// matters more: what a file says beyond it is taken as this many, so a
// crafted number cannot make the reader grow without bound or overflow.
constexpr long MOST_COUNTED = static_cast<long>(SHEET_ROWS);

// The text of one cell or string, at most as long as a row may be: a cell
// beyond it is rejected as too long all the same, and a small zip of a
// huge text then costs no more than that.
void appendCapped(std::string& to, std::string_view s) {
    to.append(s.substr(0, CSV_ROW_LIMIT - std::min(to.size(), CSV_ROW_LIMIT)));
}

long countOf(const char* text, long fallback) {
    if (text == nullptr) {
        return std::min(fallback, MOST_COUNTED);
    }
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n > 0 ? std::min(n, MOST_COUNTED)
                                                : std::min(fallback, MOST_COUNTED);
}

// A number as a sheet's XML writes it: the whole text a finite double.
bool numberOf(std::string_view text, double& value) {
    const std::string t = trimmed(text);
    if (t.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && t.find_first_of("xXnN") == std::string::npos;
}

void placeCell(BookRowT& row, std::size_t column, BookCellT cell) {
    if (column >= MOST_COLUMNS) {
        return;
    }
    if (row.cells.size() <= column) {
        row.cells.resize(column + 1);
    }
    row.cells[column] = std::move(cell);
}

// The column of a reference such as "C5", from 0; `fallback` when it has none.
std::size_t columnOf(const char* ref, std::size_t fallback) {
    if (ref == nullptr) {
        return fallback;
    }
    std::size_t column = 0;
    std::size_t letters = 0;
    for (const char* p = ref; *p >= 'A' && *p <= 'Z' && letters < 4; ++p, ++letters) {
        column = column * 26 + static_cast<std::size_t>(*p - 'A' + 1);
    }
    return letters == 0 ? fallback : column - 1;
}

// The rows a sheet's part gives, as they are parsed.
struct SheetRowsT : XmlHandlerT {
    std::deque<BookRowT> ready;
    bool sheetEnded = false;
    bool enough() const override { return !ready.empty() || sheetEnded; }
};

// --- Office Open XML ---

// The sheets the workbook lists, in order, with their relationship ids.
struct XlsxSheetsT : XmlHandlerT {
    std::vector<std::pair<std::string, std::string>> sheets;  // name, r:id
    void start(const NameT& n, const char** atts) override {
        if (n.local == "sheet") {
            const char* name = attribute(atts, nullptr, "name");
            const char* id = attribute(atts, nullptr, "id");
            sheets.emplace_back(name != nullptr ? name : "", id != nullptr ? id : "");
        }
    }
    void end(const NameT& /*n*/) override {}
};

// Relationships: id to target, and the target of a type.
struct RelsT : XmlHandlerT {
    std::map<std::string, std::string> targets;
    std::map<std::string, std::string> byType;  // the last part of the type: "sharedStrings"
    void start(const NameT& n, const char** atts) override {
        if (n.local != "Relationship") {
            return;
        }
        const char* id = attribute(atts, nullptr, "Id");
        const char* target = attribute(atts, nullptr, "Target");
        const char* type = attribute(atts, nullptr, "Type");
        if (target == nullptr) {
            return;
        }
        if (id != nullptr) {
            targets[id] = target;
        }
        if (type != nullptr) {
            const std::string_view t(type);
            byType[std::string(t.substr(t.rfind('/') + 1))] = target;
        }
    }
    void end(const NameT& /*n*/) override {}
};

// A relationship's target as a path in the zip, from the directory of the
// part that names it.
std::string partPath(const std::string& from, const std::string& target) {
    const std::size_t slash = from.rfind('/');
    const std::string path = target.starts_with('/')
                                 ? target.substr(1)
                                 : (slash == std::string::npos ? "" : from.substr(0, slash + 1)) + target;
    // "xl/worksheets/../x.xml" as the zip names it: "xl/x.xml".
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t next = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : "/") + part;
    }
    return joined;
}

// The shared strings: each string's text, rich runs joined, phonetic
// readings left out.
struct SharedStringsT : XmlHandlerT {
    std::vector<std::string> strings;
    int inString = 0;
    int inText = 0;
    int inPhonetic = 0;
    void start(const NameT& n, const char** /*atts*/) override {
        if (n.local == "si") {
            strings.emplace_back();
            inString = 1;
        } else if (n.local == "rPh") {
            ++inPhonetic;
        } else if (n.local == "t" && inString != 0) {
            ++inText;
        }
    }
    void end(const NameT& n) override {
        if (n.local == "si") {
            inString = 0;
        } else if (n.local == "rPh") {
            --inPhonetic;
        } else if (n.local == "t" && inText > 0) {
            --inText;
        }
    }
    void text(std::string_view s) override {
        if (inText > 0 && inPhonetic == 0 && !strings.empty()) {
            appendCapped(strings.back(), s);
        }
    }
};

struct XlsxSheetT : SheetRowsT {
    const std::vector<std::string>* strings = nullptr;
    BookRowT row;
    bool inRow = false;
    long lastRow = 0;
    std::size_t column = 0;
    // The cell being read.
    bool inCell = false;
    std::string type;
    bool formula = false;
    std::string formulaText;
    std::string value;
    std::string inlineText;
    int collecting = 0;  // 1 the value, 2 the formula, 3 inline text
    int inPhonetic = 0;
    bool inInline = false;

    void start(const NameT& n, const char** atts) override {
        if (n.local == "row") {
            const char* r = attribute(atts, nullptr, "r");
            row = BookRowT{};
            row.number = countOf(r, lastRow + 1);
            lastRow = row.number;
            inRow = true;
            column = 0;
        } else if (n.local == "c" && inRow) {
            column = columnOf(attribute(atts, nullptr, "r"), column);
            const char* t = attribute(atts, nullptr, "t");
            type = t != nullptr ? t : "n";
            inCell = true;
            formula = false;
            formulaText.clear();
            value.clear();
            inlineText.clear();
        } else if (inCell && n.local == "v") {
            collecting = 1;
        } else if (inCell && n.local == "f") {
            formula = true;
            collecting = 2;
        } else if (inCell && n.local == "is") {
            inInline = true;
        } else if (inInline && n.local == "rPh") {
            ++inPhonetic;
        } else if (inInline && n.local == "t") {
            collecting = 3;
        }
    }
    void end(const NameT& n) override {
        if (n.local == "v" || n.local == "f" || n.local == "t") {
            collecting = 0;
        } else if (n.local == "rPh" && inInline) {
            --inPhonetic;
        } else if (n.local == "is") {
            inInline = false;
        } else if (n.local == "c" && inCell) {
            placeCell(row, column, cell());
            ++column;
            inCell = false;
        } else if (n.local == "row" && inRow) {
            inRow = false;
            if (!row.cells.empty()) {
                ready.push_back(std::move(row));
            }
        } else if (n.local == "sheetData") {
            sheetEnded = true;
        }
    }
    void text(std::string_view s) override {
        if (collecting == 1) {
            appendCapped(value, s);
        } else if (collecting == 2) {
            appendCapped(formulaText, s);
        } else if (collecting == 3 && inPhonetic == 0) {
            appendCapped(inlineText, s);
        }
    }
    BookCellT cell() const {
        BookCellT c;
        if (type == "inlineStr") {
            c.kind = SheetCellKindT::TEXT;
            c.text = inlineText;
        } else if (formula && value.empty()) {
            c.kind = SheetCellKindT::NO_VALUE;
            c.text = "=" + formulaText;
        } else if (type == "s") {
            std::size_t index = 0;
            const auto [past, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
            if (ec != std::errc{} || past != value.data() + value.size() || index >= strings->size()) {
                c.kind = SheetCellKindT::ERROR;
                c.text = "#REF! (a shared string that is not there)";
            } else {
                c.kind = SheetCellKindT::TEXT;
                c.text = (*strings)[index];
            }
        } else if (type == "e") {
            c.kind = SheetCellKindT::ERROR;
            c.text = value;
        } else if (type == "b") {
            c.kind = SheetCellKindT::TEXT;
            c.text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "n" && !value.empty()) {
            c.kind = numberOf(value, c.number) ? SheetCellKindT::NUMBER : SheetCellKindT::TEXT;
            c.text = value;
        } else if (!value.empty()) {
            c.kind = SheetCellKindT::TEXT;  // a formula's text, a date as ISO 8601
            c.text = value;
        }
        return c;
    }
};

// --- OpenDocument ---

struct OdsSheetT : SheetRowsT {
    const char* wanted = nullptr;    // the sheet's name, or null for the first
    std::vector<std::string> names;  // the sheets met
    int depth = 0;
    int activeDepth = 0;  // the depth of the table read, or 0
    bool found = false;
    BookRowT row;
    bool inRow = false;
    long nextRow = 1;
    std::size_t column = 0;
    // The cell being read.
    bool inCell = false;
    long columnsRepeat = 1;
    BookCellT cell;
    const char* noValueFormula = nullptr;
    std::string formula;
    bool hasValueType = false;
    bool error = false;
    std::string stringValue;
    bool hasStringValue = false;
    int paragraphs = 0;
    int inParagraph = 0;
    int inAnnotation = 0;
    std::string paragraphText;

    void start(const NameT& n, const char** atts) override {
        ++depth;
        if (n.uri == TABLE && n.local == "table") {
            const char* name = attribute(atts, TABLE, "name");
            names.emplace_back(name != nullptr ? name : "");
            if (!found && (wanted == nullptr || names.back() == wanted)) {
                found = true;
                activeDepth = depth;
            }
            return;
        }
        if (activeDepth == 0) {
            return;
        }
        if (n.uri == TABLE && n.local == "table-row") {
            row = BookRowT{};
            row.number = nextRow;
            row.repeat = countOf(attribute(atts, TABLE, "number-rows-repeated"), 1);
            inRow = true;
            column = 0;
        } else if (inRow && n.uri == TABLE && (n.local == "table-cell" || n.local == "covered-table-cell")) {
            inCell = true;
            columnsRepeat = countOf(attribute(atts, TABLE, "number-columns-repeated"), 1);
            cell = BookCellT{};
            const char* type = attribute(atts, OFFICE, "value-type");
            const char* calcType = attribute(atts, CALCEXT, "value-type");
            const char* value = attribute(atts, OFFICE, "value");
            const char* string = attribute(atts, OFFICE, "string-value");
            const char* date = attribute(atts, OFFICE, "date-value");
            const char* time = attribute(atts, OFFICE, "time-value");
            const char* boolean = attribute(atts, OFFICE, "boolean-value");
            const char* f = attribute(atts, TABLE, "formula");
            formula = f != nullptr ? f : "";
            hasValueType = type != nullptr;
            error = calcType != nullptr && std::strcmp(calcType, "error") == 0;
            hasStringValue = string != nullptr;
            stringValue = string != nullptr ? string : "";
            paragraphs = 0;
            paragraphText.clear();
            const std::string_view t = type != nullptr ? type : "";
            if ((t == "float" || t == "percentage" || t == "currency") && value != nullptr &&
                numberOf(value, cell.number)) {
                cell.kind = SheetCellKindT::NUMBER;
                cell.text = value;
            } else if (t == "date" && date != nullptr) {
                cell.kind = SheetCellKindT::TEXT;
                cell.text = date;
            } else if (t == "time" && time != nullptr) {
                cell.kind = SheetCellKindT::TEXT;
                cell.text = time;
            } else if (t == "boolean" && boolean != nullptr) {
                cell.kind = SheetCellKindT::TEXT;
                cell.text = std::strcmp(boolean, "true") == 0 ? "TRUE" : "FALSE";
            }
        } else if (inCell && n.uri == OFFICE && n.local == "annotation") {
            ++inAnnotation;
        } else if (inCell && inAnnotation == 0 && n.uri == TEXT) {
            if (n.local == "p" || n.local == "h") {
                paragraphText += paragraphs++ > 0 ? "\n" : "";
                ++inParagraph;
            } else if (n.local == "s") {
                // Blanks beyond what a row may hold would only make a longer rejection.
                const auto blanks = static_cast<std::size_t>(countOf(attribute(atts, TEXT, "c"), 1));
                appendCapped(paragraphText, std::string(std::min(blanks, CSV_ROW_LIMIT), ' '));
            } else if (n.local == "tab") {
                paragraphText += '\t';
            } else if (n.local == "line-break") {
                paragraphText += '\n';
            }
        }
    }
    void end(const NameT& n) override {
        const int at = depth--;
        if (activeDepth == 0) {
            return;
        }
        if (at == activeDepth) {
            activeDepth = 0;
            sheetEnded = true;
            return;
        }
        if (n.uri == OFFICE && n.local == "annotation") {
            --inAnnotation;
        } else if (n.uri == TEXT && (n.local == "p" || n.local == "h") && inAnnotation == 0) {
            --inParagraph;
        } else if (n.uri == TABLE && (n.local == "table-cell" || n.local == "covered-table-cell") && inCell) {
            inCell = false;
            finishCell();
        } else if (n.uri == TABLE && n.local == "table-row" && inRow) {
            inRow = false;
            nextRow = std::min(nextRow + row.repeat, MOST_COUNTED * 2);
            if (!row.cells.empty()) {
                ready.push_back(std::move(row));
            }
        }
    }
    void text(std::string_view s) override {
        if (inCell && inParagraph > 0 && inAnnotation == 0) {
            appendCapped(paragraphText, s);
        }
    }
    void finishCell() {
        if (error) {
            cell.kind = SheetCellKindT::ERROR;
            cell.text = paragraphText.empty() ? "#VALUE!" : paragraphText;
        } else if (cell.kind == SheetCellKindT::EMPTY && hasValueType) {
            cell.kind = SheetCellKindT::TEXT;
            cell.text = hasStringValue ? stringValue : paragraphText;
        } else if (cell.kind == SheetCellKindT::EMPTY && !formula.empty()) {
            cell.kind = SheetCellKindT::NO_VALUE;
            cell.text = formula.starts_with("of:") ? formula.substr(3) : formula;
        } else if (cell.kind == SheetCellKindT::EMPTY && !paragraphText.empty()) {
            cell.kind = SheetCellKindT::TEXT;
            cell.text = paragraphText;
        }
        if (cell.kind == SheetCellKindT::EMPTY) {
            column += static_cast<std::size_t>(columnsRepeat);  // counted, not made
            return;
        }
        for (long k = 0; k < columnsRepeat && column < MOST_COLUMNS; ++k) {
            placeCell(row, column++, cell);
        }
    }
};

// A row as a report shows it: its cells as CSV would hold them, up to the
// last that holds something.
std::string shownRow(const BookRowT& row) {
    std::string shown;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const BookCellT& cell = row.cells[c];
        shown += c > 0 ? "," : "";
        const std::string text = cell.kind == SheetCellKindT::NUMBER ? scoreText(cell.number) : cell.text;
        if (text.find_first_of(",\"\r\n") == std::string::npos) {
            shown += text;
            continue;
        }
        shown += '"';
        for (const char ch : text) {
            shown += ch == '"' ? "\"\"" : std::string(1, ch);
        }
        shown += '"';
    }
    return shown;
}

}  // namespace

struct WorkbookT {
    std::string name;
    StreamSourceT source{};
    zip_t* zip = nullptr;
    std::string part;  // the sheet's
    SharedStringsT strings;
    XlsxSheetT xlsx;
    OdsSheetT ods;
    SheetRowsT* rows = nullptr;
    XmlPartT xml;
    SheetT sheet;
    std::vector<SheetCellT> cells;
    ~WorkbookT() {
        // The part is closed before the zip it lies in.
        if (xml.parser != nullptr) {
            XML_ParserFree(xml.parser);
            xml.parser = nullptr;
        }
        if (xml.file != nullptr) {
            zip_fclose(xml.file);
            xml.file = nullptr;
        }
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }
};

void WorkbookDeleter::operator()(WorkbookT* book) const { delete book; }

namespace {

// The sheets' names as a message lists them.
std::string sheetList(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& n : names) {
        quoted.push_back("\"" + n + "\"");
    }
    return listed(quoted);
}

// Finds the sheet of an .xlsx and reads its shared strings.
StatusT openXlsx(WorkbookT& b, const char* wanted) {
    RelsT root;
    std::string workbook = "xl/workbook.xml";
    if (hasPart(b.zip, "_rels/.rels")) {
        StatusT status = parseWhole(b.zip, b.name, "_rels/.rels", root);
        if (!status.ok()) {
            return status;
        }
        if (root.byType.contains("officeDocument")) {
            workbook = partPath("", root.byType["officeDocument"]);
        }
    }
    XlsxSheetsT sheets;
    StatusT status = parseWhole(b.zip, b.name, workbook, sheets);
    if (!status.ok()) {
        return status;
    }
    const std::size_t slash = workbook.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : workbook.substr(0, slash + 1);
    const std::string relsPart = dir + "_rels/" + workbook.substr(slash + 1) + ".rels";
    RelsT rels;
    status = parseWhole(b.zip, b.name, relsPart, rels);
    if (!status.ok()) {
        return status;
    }
    std::vector<std::string> names;
    const std::pair<std::string, std::string>* chosen = nullptr;
    for (const auto& s : sheets.sheets) {
        names.push_back(s.first);
        if (chosen == nullptr && (wanted == nullptr || s.first == wanted)) {
            chosen = &s;
        }
    }
    if (chosen == nullptr || !rels.targets.contains(chosen->second)) {
        return wanted != nullptr ? fileError(b.name, std::string("no sheet named \"") + wanted +
                                                         "\" (the sheets are " + sheetList(names) + ")")
                                 : fileError(b.name, "no workbook: it holds no sheet");
    }
    b.part = partPath(workbook, rels.targets[chosen->second]);
    if (rels.byType.contains("sharedStrings")) {
        status = parseWhole(b.zip, b.name, partPath(workbook, rels.byType["sharedStrings"]), b.strings);
        if (!status.ok()) {
            return status;
        }
    }
    b.xlsx.strings = &b.strings.strings;
    b.rows = &b.xlsx;
    return openPart(b.zip, b.name, b.part, b.xlsx, b.xml);
}

// The next row of the sheet, parsed as far as it takes; false at the end.
StatusT nextRow(WorkbookT& b, BookRowT& row, bool& got) {
    got = false;
    if (b.rows->ready.empty() && !b.rows->sheetEnded) {
        StatusT status = parseOn(b.xml, b.name, b.part, *b.rows);
        if (!status.ok()) {
            return status;
        }
    }
    if (b.rows->ready.empty()) {
        return StatusKindT::OK;
    }
    row = std::move(b.rows->ready.front());
    b.rows->ready.pop_front();
    got = true;
    return StatusKindT::OK;
}

// The cells of a row as the row checks take them.
void viewCells(const BookRowT& row, std::vector<SheetCellT>& cells) {
    cells.resize(row.cells.size());
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        cells[c] = SheetCellT{row.cells[c].kind, row.cells[c].text, row.cells[c].number};
    }
}

}  // namespace

StatusT openWorkbook(std::FILE* in, const std::string& name, const char* sheet, const ColumnNamesT& names,
                     WorkbookPtr& book) {
    book.reset(new WorkbookT);
    WorkbookT& b = *book;
    b.name = name;
    b.source.f = in;
    zip_error_init(&b.source.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(streamSource, &b.source, &error);
    if (source != nullptr) {
        b.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (b.zip == nullptr) {
            zip_source_free(source);
        }
    }
    if (b.zip == nullptr) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fileError(name, "no workbook (.xlsx or .ods): " + why);
    }
    zip_error_fini(&error);
    StatusT status;
    if (hasPart(b.zip, "content.xml") && hasPart(b.zip, "mimetype")) {
        // The type of an OpenDocument file is its first part, uncompressed.
        char mime[128] = {};
        zip_file_t* f = zip_fopen(b.zip, "mimetype", 0);
        const zip_int64_t got = f != nullptr ? zip_fread(f, mime, sizeof mime - 1) : -1;
        if (f != nullptr) {
            zip_fclose(f);
        }
        if (got < 0 || !std::string_view(mime).starts_with(ODS_MIME)) {
            return fileError(name, std::string("no spreadsheet: an OpenDocument file of the type ") + mime);
        }
        b.ods.wanted = sheet;
        b.part = "content.xml";
        b.rows = &b.ods;
        status = openPart(b.zip, name, b.part, b.ods, b.xml);
    } else if (hasPart(b.zip, "[Content_Types].xml")) {
        status = openXlsx(b, sheet);
    } else {
        return fileError(name, "no workbook (.xlsx or .ods): a zip file of neither");
    }
    // The header: the sheet's first row that holds anything.
    BookRowT header;
    if (status.ok()) {
        bool got = false;
        status = nextRow(b, header, got);
    }
    if (!status.ok()) {
        return status;
    }
    if (b.rows == &b.ods && !b.ods.found) {
        return sheet != nullptr ? fileError(name, std::string("no sheet named \"") + sheet +
                                                      "\" (the sheets are " + sheetList(b.ods.names) + ")")
                                : fileError(name, "no workbook: it holds no sheet");
    }
    std::vector<std::string> texts;
    for (const BookCellT& cell : header.cells) {
        texts.push_back(cell.kind == SheetCellKindT::NUMBER ? scoreText(cell.number) : cell.text);
    }
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    b.sheet.source = name;
    b.sheet.cols = columnsOf(views, names);
    b.sheet.join = names.join;
    b.sheet.decimalComma = true;  // only a score typed as text has one
    b.sheet.wholeRows = false;
    return checkColumns(name, b.sheet.cols);
}

StatusT checkWorkbookRows(WorkbookT& book, const LineRulesT& rules, BatchT& batch, ReporterT& rep) {
    BookRowT row;
    for (;;) {
        bool got = false;
        StatusT status = nextRow(book, row, got);
        if (!status.ok() || !got) {
            return status;
        }
        viewCells(row, book.cells);
        const std::string shown = shownRow(row);
        for (long k = 0; k < row.repeat; ++k) {
            checkSheetRow(book.sheet, row.number + k, book.cells, shown, nullptr, rules, batch, rep);
        }
    }
}

namespace {

// A part that is no sheet, parsed, so it is known to be whole.
struct NoHandlerT final : XmlHandlerT {
    void start(const NameT& /*name*/, const char** /*atts*/) override {}
    void end(const NameT& /*name*/) override {}
};

// How often `what` stands in `seen` wholly or partly past its first `old`
// bytes, which were counted before.
std::size_t countIn(std::string_view seen, std::size_t old, std::string_view what) {
    std::size_t n = 0;
    const std::size_t from = old >= what.size() ? old - what.size() + 1 : 0;
    for (std::size_t at = seen.find(what, from); at != std::string_view::npos; at = seen.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A sheet as this program's library writes it, scanned rather than parsed
// (it is most of the workbook): its cells, each `<c r="...">...</c>`,
// counted as opened into `cells` and as closed, and its end checked. What a
// lost write takes from its middle takes a cell's start or end, what it
// takes from its end takes the end. Empty when it reads whole, or what is
// wrong.
std::string scanSheet(zip_t* zip, const std::string& part, std::size_t& cells) {
    constexpr std::string_view OPENED = "<c r=\"";
    constexpr std::string_view CLOSED = "</c>";
    constexpr std::string_view END = "</worksheet>";
    zip_file_t* f = zip_fopen(zip, part.c_str(), 0);
    if (f == nullptr) {
        return "its part " + part + " cannot be read (" + zip_strerror(zip) + ")";
    }
    std::string chunk(CHUNK + END.size(), '\0');
    std::size_t kept = 0;  // the last bytes of the chunk before
    std::size_t closed = 0;
    std::string fault;
    for (;;) {
        const zip_int64_t got = zip_fread(f, chunk.data() + kept, CHUNK);
        if (got < 0) {
            fault = "its part " + part + " cannot be read (" + zip_file_strerror(f) + ")";
            break;
        }
        if (got == 0) {
            break;
        }
        const std::string_view seen(chunk.data(), kept + static_cast<std::size_t>(got));
        cells += countIn(seen, kept, OPENED);
        closed += countIn(seen, kept, CLOSED);
        kept = std::min(seen.size(), END.size());
        std::memmove(chunk.data(), seen.data() + seen.size() - kept, kept);
    }
    zip_fclose(f);
    if (fault.empty() && std::string_view(chunk.data(), kept) != END) {
        fault = "its part " + part + " ends before its sheet does";
    } else if (fault.empty() && closed != cells) {
        fault = "its part " + part + " opens " + std::to_string(cells) + " cells and closes " +
                std::to_string(closed);
    }
    return fault;
}

}  // namespace

std::string workbookFault(const std::string& bytes, std::size_t cells) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr) {
        if (source != nullptr) {
            zip_source_free(source);
        }
        std::string why = std::string("no zip: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return why;
    }
    zip_error_fini(&error);
    std::string fault;
    std::size_t counted = 0;
    const zip_int64_t parts = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < parts && fault.empty(); ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) {
            fault = zip_strerror(zip);
            break;
        }
        const std::string part(name);
        if (!part.ends_with(".xml") && !part.ends_with(".rels")) {
            fault = "a part that is no XML: " + part;
            break;
        }
        // Every part read to its end, so its checksum is checked too.
        if (part.starts_with("xl/worksheets/")) {
            fault = scanSheet(zip, part, counted);
        } else {
            NoHandlerT none;
            const StatusT status = parseWhole(zip, "", part, none);
            fault = status.ok() ? "" : !status.reason.empty() ? status.reason : statusText(status);
        }
    }
    if (fault.empty() && counted != cells) {
        fault = std::to_string(counted) + " cells of " + std::to_string(cells);
    }
    zip_discard(zip);
    return fault;
}
