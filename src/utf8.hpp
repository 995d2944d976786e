// UTF-8: the code points of text whose encoding nobody declared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The code point of the UTF-8 sequence at `s`, of which `left` bytes may be
// read, and its length in `len`; -1 (and `len` 1) when the bytes there are
// no well-formed sequence (RFC 3629).
int32_t decodeUtf8(const unsigned char* s, std::size_t left, std::size_t& len);

// How many of the last bytes of the `n` at `s` begin a well-formed sequence
// that they do not finish (0 to 3): what a text cut in two leaves of a
// letter.
std::size_t unfinishedUtf8(const unsigned char* s, std::size_t n);

// Whether `bytes` is UTF-8: shortest forms only, no surrogates, nothing
// beyond U+10FFFF.
bool isUtf8(std::string_view bytes);
// Whether `bytes` holds a byte beyond ASCII.
bool beyondAscii(std::string_view bytes);
