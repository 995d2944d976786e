// The lines of the numbered listings, byte for byte as printf writes them
// from their formats, without printf's cost per call.
#include "lineformat.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t POWERS_OF_10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// m * 10^6 needs 73 bits; GCC and Clang have 128-bit integers.
__extension__ using WideT = unsigned __int128;

// %W.Plf, P <= 6, for |d| < 2^32, which holds every score a run meets, in
// exact integer arithmetic: |d| is m / 2^s, so the digits are m * 10^P / 2^s,
// with ties to even as printf rounds them. Writes at most W + 18 characters
// at `p` and moves it past them; false, writing nothing, for other values.
// %W.Plf: the field width and the digits after the point.
struct FixedT {
    std::size_t width;
    int precision;
};

bool fixedExact(char*& p, double d, FixedT format) {
    const int precision = format.precision;
    const std::size_t width = format.width;
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased >= 1023 + 32) {
        return false;
    }
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? mantissa : mantissa | (std::uint64_t{1} << 52);
    const int s = biased == 0 ? 1074 : 1075 - biased;  // at least 21
    std::uint64_t digits = 0;                          // |d| * 10^P, rounded
    if (s < 128) {
        const WideT n = WideT{m} * POWERS_OF_10[precision];
        const WideT rest = n & ((WideT{1} << s) - 1);
        const WideT half = WideT{1} << (s - 1);
        digits = static_cast<std::uint64_t>(n >> s);
        if (rest > half || (rest == half && (digits & 1) != 0)) {
            ++digits;
        }
    }  // else below 2^-75, less than half of 10^-6
    // A minus also for -0.0 and what rounds to zero, as printf has it.
    const bool minus = (bits >> 63) != 0;
    std::size_t wholeDigits = 1;
    for (std::uint64_t w = digits / POWERS_OF_10[precision]; w >= 10; w /= 10) {
        ++wholeDigits;
    }
    const std::size_t len = (minus ? 1 : 0) + wholeDigits + 1 + static_cast<std::size_t>(precision);
    for (std::size_t pad = len; pad < width; ++pad) {
        *p++ = ' ';
    }
    if (minus) {
        *p++ = '-';
    }
    char* const end = p + wholeDigits + 1 + precision;
    char* q = end;
    for (int i = 0; i < precision; ++i) {
        *--q = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    *--q = '.';
    do {
        *--q = static_cast<char>('0' + digits % 10);
        digits /= 10;
    } while (q != p);
    p = end;
    return true;
}

// Appends to a line that has room for the longest one, so no write checks.
struct WriterT {
    char* p;

    void put(const char* s, std::size_t len) {
        std::memcpy(p, s, len);
        p += len;
    }

    template <std::size_t N>
    void put(const char (&s)[N]) {
        put(s, N - 1);
    }

    void blanks(std::size_t len) {
        std::memset(p, ' ', len);
        p += len;
    }

    // %-W.Ws: the bytes of `s` up to its first zero, but never more than
    // `width` of them read, padded with blanks to `width`.
    void column(const char* s, std::size_t width) {
        const std::size_t len = strnlen(s, width);
        put(s, len);
        blanks(width - len);
    }

    // %d
    void number(int n) { p = std::to_chars(p, p + 11, n).ptr; }

    // %W.Plf: right-aligned in `width` with blanks. Beyond the exact path,
    // to_chars, which is defined to give printf's digits and writes "nan",
    // "-nan", "inf" and "-inf" as glibc's printf does.
    void score(double d, int precision, std::size_t width) {
        if (fixedExact(p, d, FixedT{width, precision})) {
            return;
        }
        char* const start = p;
        p = std::to_chars(p, p + SCORE_CHARS, d, std::chars_format::fixed, precision).ptr;
        const auto len = static_cast<std::size_t>(p - start);
        if (len < width) {
            const std::size_t pad = width - len;
            std::memmove(start + pad, start, len);
            std::memset(start, ' ', pad);
            p += pad;
        }
    }
};

// Both formats: "%d.%-60.60s %-W.Ws " then "bac=" for the normal line, and
// "%lf avg=%5.2lf fin=%5.2lf\n".
void appendLine(LinesT& lines, int n, const char* name, const char* middle, std::size_t middleWidth,
                bool bacLabel, double bac, double avg, double final) {
    if (!lineFits(lines)) {
        return;
    }
    WriterT w{lines.bytes + lines.size};
    w.number(n);
    w.put(".");
    w.column(name, NAME_WIDTH);
    w.put(" ");
    w.column(middle, middleWidth);
    w.put(" ");
    if (bacLabel) {
        w.put("bac=");
    }
    w.score(bac, 6, 0);
    w.put(" avg=");
    w.score(avg, 2, 5);
    w.put(" fin=");
    w.score(final, 2, 5);
    w.put("\n");
    lines.size = static_cast<std::size_t>(w.p - lines.bytes);
}

}  // namespace

void appendNormalLine(LinesT& lines, int n, const char* name, const char* opt, double bac, double avg,
                      double final) {
    appendLine(lines, n, name, opt, OPT_WIDTH, true, bac, avg, final);
}

void appendSuccessfulLine(LinesT& lines, int n, const char* name, const char* place, double bac, double avg,
                          double final) {
    appendLine(lines, n, name, place, PLACE_WIDTH, false, bac, avg, final);
}
