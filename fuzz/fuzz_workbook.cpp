// Bytes as the sheet of a workbook that admission-add --xlsx reads: its
// first byte picks whether they are the worksheet of an .xlsx, the content
// of an .ods, or the whole zip file, which is made in memory around them.
// The check that a workbook as written reads back whole gets the same file.
#include <cmath>
#include <cstdlib>
#include <string>

#include "candidateline.hpp"
#include "common.hpp"
#include "fuzz_common.hpp"
#include "workbookread.hpp"

namespace {

const char* const TYPES = "<Types/>";
const char* const WORKBOOK =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* const RELS =
    "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"t/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
const char* const STRINGS =
    "<sst><si><t>name</t></si><si><t>options</t></si><si><t>bac</t></si>"
    "<si><t>avg</t></si><si><r><t>Ann</t></r></si></sst>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    switch (data[0] % 3) {
        case 0:
            file = zipOf({{"[Content_Types].xml", TYPES},
                          {"xl/workbook.xml", WORKBOOK},
                          {"xl/_rels/workbook.xml.rels", RELS},
                          {"xl/sharedStrings.xml", STRINGS},
                          {"xl/worksheets/sheet1.xml", bytes}});
            break;
        case 1:
            file = zipOf(
                {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", bytes}});
            break;
        default:
            file = bytes;
    }
    // Whatever it finds, it reads no byte it was not given.
    static_cast<void>(workbookFault(file, size));
    std::FILE* in = memoryFile("book", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    WorkbookPtr book;
    if (openWorkbook(in, "book", nullptr, ColumnNamesT{}, book).ok()) {
        std::FILE* out = memoryFile("report", nullptr, 0);
        ReporterT rep(out, "stderr");
        LineRulesT rules;
        BatchT batch;
        checkWorkbookRows(*book, rules, batch, rep);
        for (const CandT& rec : batch.recs) {
            requireEntered(rec);
            // Every record a row gives, a candidate line gives back.
            const char* why = nullptr;
            if (!std::isfinite(rec.bac) || !std::isfinite(rec.avg) || !entersAgain(rec, why)) {
                std::abort();
            }
        }
        std::fclose(out);
    }
    book.reset();
    std::fclose(in);
    return 0;
}
