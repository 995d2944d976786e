// Small helpers that many modules need.
#include "helpers.hpp"

#include <cstdlib>

// Splits paths at their last slash, finds the directory for private files and tidies short texts.
// The functions share no state and leave their arguments alone, except skipByteOrderMark, which
// edits its line in place. trimmed copies the view that trimmedView finds, so that view is good
// only while the text behind it lives.
std::string dirOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // With the slash at index 0 the substring would be empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string tmpDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

std::string_view trimmedView(std::string_view text) {
    // By hand: find_first_not_of looks each byte up in the set with a call.
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && isBlank(text[first])) {
        ++first;
    }
    // Text of blanks alone leaves first equal to end, so this loop does not run and the view is
    // empty.
    while (end > first && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

std::string trimmed(std::string_view text) { return std::string(trimmedView(text)); }

std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return low;
}

void skipByteOrderMark(std::string& firstLine) {
    if (firstLine.starts_with(BYTE_ORDER_MARK)) {
        firstLine.erase(0, BYTE_ORDER_MARK.size());
    }
}

std::string listed(const std::vector<std::string>& words) {
    std::string text;
    appendListed(text, words.size(), [&words](std::size_t i) -> const std::string& { return words[i]; });
    return text;
}
