// A view as a table of cells, and what every writer of one shares: the
// digits of a score and the width of a text in characters.
#include "table.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ranking.hpp"
#include "utf8.hpp"

// Builds text cells from fixed-size fields and turns cells into what people read: the shortest
// decimals that read back unchanged, labels held to one line, and text measured and padded by
// characters instead of bytes. A text cell borrows its bytes from the field, so the field must
// outlive it. Score cells go through scoreTextOf or scoreValueOf, which share one choice between
// full and single precision, so text and number agree.
CellT fieldCell(const char* field, std::size_t maxChars) {
    return textCell(std::string_view(field, strnlen(field, maxChars)));
}

std::string scoreText(double d) {
    char buf[40];
    // 17 significant digits identify any double, so the last try needs no check: 0.1 stops at 15,
    // while 0.1 + 0.2 goes on to 0.30000000000000004. A NaN equals nothing, itself included, and
    // so ends at 17 too.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (precision == 17 || std::strtod(buf, nullptr) == d) {
            break;
        }
    }
    return buf;
}

std::string rankedScoreText(double d) {
    const float f = toSingle(d);
    if (!std::isfinite(f) || !std::isfinite(d)) {
        return scoreText(d);
    }
    char buf[40];
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        // Read back as a float, since only the single-precision value has to survive; 9 digits are
        // enough for any float.
        if (precision == 9 || std::strtof(buf, nullptr) == f) {
            break;
        }
    }
    return buf;
}

std::string scoreTextOf(const CellT& cell) {
    return cell.ranked ? rankedScoreText(cell.score) : scoreText(cell.score);
}

double scoreValueOf(const CellT& cell) {
    return cell.ranked ? std::strtod(rankedScoreText(cell.score).c_str(), nullptr) : cell.score;
}

int decimalDigits(uint64_t n) {
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

std::string placeLabel(const CellT& code, const CellT& name) {
    std::string label(firstLine(code.text));
    label += ' ';
    label += firstLine(name.text);
    return label;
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
    // A character takes at least one byte, so the byte count is a limit never reached too early.
    prefixBytes(text, text.size(), counted);
    return counted;
}

void putPaddedText(std::string_view text, std::size_t width, std::FILE* out) {
    std::size_t counted = 0;
    // With width 5, "Zoé" counts 3 characters in 4 bytes, so two blanks follow.
    const std::size_t bytes = prefixBytes(text, width, counted);
    std::fwrite(text.data(), 1, bytes, out);
    for (; counted < width; ++counted) {
        std::fputc(' ', out);
    }
}
