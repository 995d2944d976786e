// Reading text one line at a time: the lines a person typed, of places,
// candidates or answers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// One line of a text stream, whatever its length. A carriage return right
// before a line feed is dropped, as text mode does on systems that use CRLF.
// Up to maxChars characters, the line break included, the line is read
// whole (LINE_READ); of a longer one `line` keeps the first maxChars and the
// rest, through its line break, is skipped (LINE_TOO_LONG), so a source
// without line breaks cannot fill the memory. The line ends at an embedded
// zero byte, as a C string would, unless `nul` keeps such bytes in it.
enum LineResultT { LINE_READ = 0, LINE_END = 1, LINE_ERROR = 2, LINE_TOO_LONG = 3 };
enum NulT { NUL_ENDS_LINE = 0, NUL_KEPT = 1 };
constexpr std::size_t LINE_MAX_CHARS = 1023;
LineResultT readTextLine(std::FILE* f, std::string& line, std::size_t maxChars = LINE_MAX_CHARS,
                         NulT nul = NUL_ENDS_LINE);
