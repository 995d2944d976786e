// Reading text one line at a time.
#include "linereader.hpp"

LineResultT readTextLine(std::FILE* f, std::string& line, std::size_t maxChars, NulT nul) {
    line.clear();
    bool tooLong = false;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF) {
            break;
        }
        if (c == '\r') {
            const int next = std::getc(f);
            if (next == '\n') {
                c = next;
            } else if (next != EOF) {
                // One pushed-back character is all stdio guarantees, and enough: "\r\r\n" keeps
                // its first \r and drops the second.
                std::ungetc(next, f);
            }
        }
        if (line.size() < maxChars) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
        if (c == '\n') {
            break;
        }
    }
    // Tested before the text is used, so a line cut short by a failed read is not returned.
    if (std::ferror(f) != 0) {
        return LINE_ERROR;
    }
    if (line.empty()) {
        return LINE_END;
    }
    // Cut only after the empty test, so a line starting with a zero byte comes back empty, not as
    // LINE_END.
    const std::size_t zero = line.find('\0');
    if (nul == NUL_ENDS_LINE && zero != std::string::npos) {
        line.resize(zero);
    }
    return tooLong ? LINE_TOO_LONG : LINE_READ;
}
