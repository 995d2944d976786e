// A view as a table of cells, and what every writer of one shares: the
// digits of a score and the width of a text in characters.
#include "table.hpp"

#include <cstdlib>
#include <cstring>

CellT fieldCell(const char* field, std::size_t maxChars) {
    return textCell(std::string_view(field, strnlen(field, maxChars)));
}

std::string scoreText(double d) {
    char buf[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (precision == 17 || std::strtod(buf, nullptr) == d) {
            break;
        }
    }
    return buf;
}

int decimalDigits(uint64_t n) {
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

int32_t decodeUtf8(const unsigned char* s, std::size_t size, std::size_t& len) {
    len = 1;
    const unsigned b = s[0];
    if (b < 0x80) {
        return static_cast<int32_t>(b);
    }
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    std::size_t need = 0;
    int32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = static_cast<int32_t>(b & 0x1F);
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = static_cast<int32_t>(b & 0x0F);
        lo = b == 0xE0 ? 0xA0 : lo;  // no overlong forms
        hi = b == 0xED ? 0x9F : hi;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = static_cast<int32_t>(b & 0x07);
        lo = b == 0xF0 ? 0x90 : lo;
        hi = b == 0xF4 ? 0x8F : hi;  // nothing beyond U+10FFFF
    } else {
        return -1;
    }
    if (size < need + 1) {
        return -1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned c = s[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) {
            return -1;
        }
        cp = (cp << 6) | static_cast<int32_t>(c & 0x3F);
    }
    len = need + 1;
    return cp;
}

namespace {

// The bytes of the first `chars` characters of `text`, and how many
// characters that was.
std::size_t prefixBytes(std::string_view text, std::size_t chars, std::size_t& counted) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    counted = 0;
    while (at < text.size() && counted < chars) {
        std::size_t len = 1;
        decodeUtf8(s + at, text.size() - at, len);
        at += len;
        ++counted;
    }
    return at;
}

}  // namespace

std::size_t textChars(std::string_view text) {
    std::size_t counted = 0;
    prefixBytes(text, text.size(), counted);
    return counted;
}

void putPaddedText(std::string_view text, std::size_t width, std::FILE* out) {
    std::size_t counted = 0;
    const std::size_t bytes = prefixBytes(text, width, counted);
    std::fwrite(text.data(), 1, bytes, out);
    for (; counted < width; ++counted) {
        std::fputc(' ', out);
    }
}
