// Bytes as a text of the results page: what the HTML writer makes of them
// is well-formed UTF-8 in which every character of the input stands for
// itself, as one of the references of the markup characters, or as U+FFFD
// where the input holds no UTF-8 or a character that the HTML standard
// makes a parse error in text (or a line break other than LF, which a page
// line never holds).
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "resultspage.hpp"
#include "utf8.hpp"

namespace {

struct RangeT {
    int32_t lo;
    int32_t hi;
};

// As the standard lists them: the controls other than ASCII whitespace, and
// the noncharacters.
constexpr RangeT PARSE_ERRORS[] = {
    {0x00, 0x08},       {0x0B, 0x0B},         {0x0E, 0x1F},       {0x7F, 0x9F},       {0xFDD0, 0xFDEF},
    {0xFFFE, 0xFFFF},   {0x1FFFE, 0x1FFFF},   {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF}, {0x4FFFE, 0x4FFFF},
    {0x5FFFE, 0x5FFFF}, {0x6FFFE, 0x6FFFF},   {0x7FFFE, 0x7FFFF}, {0x8FFFE, 0x8FFFF}, {0x9FFFE, 0x9FFFF},
    {0xAFFFE, 0xAFFFF}, {0xBFFFE, 0xBFFFF},   {0xCFFFE, 0xCFFFF}, {0xDFFFE, 0xDFFFF}, {0xEFFFE, 0xEFFFF},
    {0xFFFFE, 0xFFFFF}, {0x10FFFE, 0x10FFFF},
};

bool parseError(int32_t cp) {
    for (const RangeT& r : PARSE_ERRORS) {
        if (cp >= r.lo && cp <= r.hi) {
            return true;
        }
    }
    return false;
}

const char* reference(int32_t cp) {
    switch (cp) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (out == nullptr) {
        std::abort();
    }
    putHtmlText(reinterpret_cast<const char*>(data), size, out);
    std::fclose(out);
    const std::string_view written(text, length);
    const std::string_view replacement = "\xEF\xBF\xBD";
    std::size_t at = 0;
    for (std::size_t in = 0; in < size;) {
        std::size_t len = 1;
        const int32_t cp = decodeUtf8(data + in, size - in, len);
        const std::string_view self(reinterpret_cast<const char*>(data + in), len);
        const char* ref = reference(cp);
        std::string_view expected = ref != nullptr ? std::string_view(ref) : self;
        if (cp < 0 || parseError(cp) || cp == '\f' || cp == '\r') {
            expected = replacement;
        }
        if (written.substr(at, expected.size()) != expected) {
            std::abort();
        }
        at += expected.size();
        in += len;
    }
    if (at != length) {
        std::abort();
    }
    std::free(text);
    return 0;
}
