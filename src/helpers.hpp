// Small helpers that many modules need: paths, the private files' place,
// record fields as text, blanks and case, lists in words.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The directory a path names a file in: "." for a bare name, "/" for a
// file at the root.
std::string dirOf(const std::string& path);
// The name after the last slash.
std::string baseOf(const std::string& path);

// Where private files go: $TMPDIR, or /tmp where it is unset or empty.
std::string tmpDir();

// A record's or a place's field as far as it goes: up to its zero byte, or
// the whole field where a hand-made record does not terminate it.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}
// The same without a copy.
template <std::size_t N>
std::string_view fieldView(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// A blank as the line rules count it: a space or a tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// tolower in the C locale, the programs' own, without a call.
inline char lowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
// `text` without the blanks at its ends.
std::string trimmed(std::string_view text);
// The same without a copy.
std::string_view trimmedView(std::string_view text);
// `text` with the ASCII letters in lower case.
std::string lowered(std::string_view text);

// The UTF-8 byte order mark some editors put at the start of a text.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// The mark, at the very start of a text file, is no part of its first
// line: removed from `firstLine`.
void skipByteOrderMark(std::string& firstLine);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words);
// The same of the `n` words word(0) to word(n - 1), appended to `text`.
template <typename WordT>
void appendListed(std::string& text, std::size_t n, WordT word) {
    for (std::size_t i = 0; i < n; ++i) {
        text += i == 0 ? "" : i + 1 == n ? " and " : ", ";
        text += word(i);
    }
}
