// UTF-8: the code points of text whose encoding nobody declared.
#include "utf8.hpp"

#include <algorithm>

int32_t decodeUtf8(const unsigned char* s, std::size_t left, std::size_t& len) {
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
    if (left < need + 1) {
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

bool beyondAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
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

std::size_t unfinishedUtf8(const unsigned char* s, std::size_t n) {
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        const unsigned char* start = s + n - k;
        if (*start < 0xC0) {
            continue;  // a continuation byte: its lead is further back
        }
        // The rest filled in with the least continuation each place takes:
        // a well-formed sequence then when these bytes begin one.
        unsigned char whole[4] = {0x80, 0x80, 0x80, 0x80};
        std::copy(start, start + k, whole);
        if (k == 1) {
            whole[1] = *start == 0xE0 ? 0xA0 : *start == 0xF0 ? 0x90 : 0x80;
        }
        std::size_t len = 0;
        return decodeUtf8(whole, sizeof whole, len) >= 0 && len > k ? k : 0;
    }
    return 0;
}
