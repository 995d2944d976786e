// Bytes as a text of the results page: what the HTML writer makes of them
// is well-formed UTF-8 with no markup character and no character HTML
// counts as an error, every reference it writes is one of its own, and
// each character of the input stays one character.
#include <cstdlib>
#include <cstring>
#include <string>

#include "resultspage.hpp"
#include "table.hpp"
#include "utf8.hpp"

namespace {

const char* const REFERENCES[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

bool fitForHtml(int32_t cp) {
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F);
    const bool nonchar = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
    return cp >= 0 && !control && !nonchar && cp != '<' && cp != '>' && cp != '"' && cp != '\'';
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
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    std::size_t chars = 0;
    while (at < length) {
        std::size_t len = 1;
        const int32_t cp = decodeUtf8(s + at, length - at, len);
        if (cp == '&') {
            len = 0;
            for (const char* ref : REFERENCES) {
                len = std::strncmp(text + at, ref, std::strlen(ref)) == 0 ? std::strlen(ref) : len;
            }
            if (len == 0) {
                std::abort();
            }
        } else if (!fitForHtml(cp)) {
            std::abort();
        }
        at += len;
        ++chars;
    }
    // One character or reference for each character of the input, and for
    // each byte of it that is no UTF-8.
    if (chars != textChars(std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::abort();
    }
    std::free(text);
    return 0;
}
