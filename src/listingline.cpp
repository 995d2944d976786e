// The lines of the numbered listings, byte for byte as printf writes them
// from their formats, without printf's cost per call.
#include "listingline.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

// The columns are copied eight bytes at a time, the first zero byte found
// from the low end of a word.
static_assert(std::endian::native == std::endian::little, "columns read words as little-endian");

constexpr std::uint64_t POWERS_OF_10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// m * 10^6 needs 73 bits; GCC and Clang have 128-bit integers.
__extension__ using WideT = unsigned __int128;

// "00" to "99", two digits at a time.
struct PairsT {
    char c[200];
};
constexpr PairsT makePairs() {
    PairsT t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t.c[2 * i] = static_cast<char>('0' + i / 10);
        t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}
constexpr PairsT PAIRS = makePairs();

// |d| * 10^P as printf rounds it, for |d| < 2^32, which holds every score a
// run meets, in exact integer arithmetic: |d| is m / 2^s, so the digits are
// m * 10^P / 2^s, with ties to even. False for other values.
template <int P>
[[gnu::always_inline]] inline bool scaledDigits(std::uint64_t bits, std::uint64_t& digits) {
    // Most scores from one product: below 2^31 it is off by at most 2^-22,
    // so a fraction clear of one half by more than that rounds as the exact
    // value does. Only near a tie is the exact path needed.
    constexpr double SCALE = P == 2 ? 100.0 : 1e6;
    const double product = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63)) * SCALE;
    if (product < 2147483648.0) {
        const auto whole = static_cast<std::uint64_t>(product);
        const double fraction = product - static_cast<double>(whole);
        if (fraction < 0.5 - 1e-6 || fraction > 0.5 + 1e-6) {
            digits = whole + (fraction > 0.5 ? 1 : 0);
            return true;
        }
    }
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased >= 1023 + 32) {
        return false;
    }
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? mantissa : mantissa | (std::uint64_t{1} << 52);
    const int s = biased == 0 ? 1074 : 1075 - biased;  // at least 21
    // Below half a unit of the last digit when m * 10^P < 2^bits <= 2^(s-1).
    constexpr int PRODUCT_BITS = P <= 2 ? 60 : 73;
    static_assert(P == 2 || P == 6, "the listing's precisions");
    digits = 0;
    if (s > PRODUCT_BITS) {
        return true;
    }
    std::uint64_t rest = 0;
    std::uint64_t half = 0;
    if constexpr (P == 2) {
        const std::uint64_t n = m * 100;
        digits = n >> s;
        rest = n & ((std::uint64_t{1} << s) - 1);
        half = std::uint64_t{1} << (s - 1);
    } else {
        // m * 10^6 / 2^s is m * 5^6 / 2^(s-6), and the product's high word
        // holds at most 3 bits; t is 15 or more.
        const WideT n = WideT{m} * 15625;
        const int t = s - 6;
        if (s < 64 + 6) {
            const auto low = static_cast<std::uint64_t>(n);
            digits = (low >> t) | (static_cast<std::uint64_t>(n >> 64) << (64 - t));
            rest = low & ((std::uint64_t{1} << t) - 1);
            half = std::uint64_t{1} << (t - 1);
        } else {
            digits = static_cast<std::uint64_t>(n >> t);
            const WideT wideRest = n & ((WideT{1} << t) - 1);
            const WideT wideHalf = WideT{1} << (t - 1);
            // Only whether the rest is below, at or above half matters.
            rest = wideRest > wideHalf ? 2 : wideRest == wideHalf ? 1 : 0;
            half = 1;
        }
    }
    // Up above half, and at half to even.
    digits += rest + (digits & 1) > half ? 1 : 0;
    return true;
}

// The pieces of a line, each written at `p` into a line that has room for
// the longest one, so no write checks; each returns where it ended. A
// local pointer, not a member, so the compiler need not reload it after
// every character stored.

template <std::size_t N>
char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

char* pair(char* p, std::uint64_t v) {
    std::memcpy(p, PAIRS.c + 2 * v, 2);
    return p + 2;
}

constexpr std::uint64_t BLANKS = 0x2020202020202020;

// %-W.Ws of a field of which the first W bytes rounded up to whole words
// may be read: its bytes up to its first zero, never more than W, padded
// with blanks. The bytes are copied a word at a time until the zero, then
// blanks are laid from it as whole words, so as many bytes past the column
// as the words hold are scratch that the rest of the line writes over (or
// that lie past its end, inside the room of the longest line).
template <std::size_t W>
[[gnu::always_inline]] inline char* column(char* p, const unsigned char* field) {
    constexpr std::uint64_t ONES = 0x0101010101010101;
    constexpr std::uint64_t HIGHS = 0x8080808080808080;
    constexpr std::size_t WORDS = (W + 7) / 8;
    std::size_t len = W;
    for (std::size_t i = 0; i < WORDS; ++i) {
        std::uint64_t w = 0;
        std::memcpy(&w, field + 8 * i, 8);
        std::memcpy(p + 8 * i, &w, 8);
        // The lowest bit set marks the first zero byte exactly.
        const std::uint64_t zeros = (w - ONES) & ~w & HIGHS;
        if (zeros != 0) {
            len = std::min(W, 8 * i + static_cast<std::size_t>(std::countr_zero(zeros)) / 8);
            break;
        }
    }
    for (std::size_t i = 0; i < WORDS; ++i) {
        std::memcpy(p + len + 8 * i, &BLANKS, 8);
    }
    return p + W;
}

// The digits of scaledDigits with the point before the last P, right-
// aligned in W; a minus also for -0.0 and what rounds to zero, as printf
// has it.
// "%5.2lf" of every score from 0.00 to 99.99, the digits scaled by 100
// their place: five characters and scratch, stored as one word.
struct HundredthsT {
    char c[10000][8];
};
constexpr HundredthsT makeHundredths() {
    HundredthsT t{};
    for (std::size_t i = 0; i < 10000; ++i) {
        char* e = t.c[i];
        e[0] = i < 1000 ? ' ' : static_cast<char>('0' + i / 1000);
        e[1] = static_cast<char>('0' + i / 100 % 10);
        e[2] = '.';
        e[3] = static_cast<char>('0' + i / 10 % 10);
        e[4] = static_cast<char>('0' + i % 10);
    }
    return t;
}
constexpr HundredthsT HUNDREDTHS = makeHundredths();

// "000" to "999", each in a word of four.
struct ThousandthsT {
    char c[1000][4];
};
constexpr ThousandthsT makeThousandths() {
    ThousandthsT t{};
    for (std::size_t i = 0; i < 1000; ++i) {
        t.c[i][0] = static_cast<char>('0' + i / 100);
        t.c[i][1] = static_cast<char>('0' + i / 10 % 10);
        t.c[i][2] = static_cast<char>('0' + i % 10);
    }
    return t;
}
constexpr ThousandthsT THOUSANDTHS = makeThousandths();

template <int P, std::size_t W>
[[gnu::always_inline]] inline char* fixed(char* p, bool minus, std::uint64_t digits) {
    if constexpr (P == 2 && W == 5) {
        // The scores of a run, from a table.
        if (!minus && digits < 10000) {
            std::memcpy(p, HUNDREDTHS.c[digits], 8);
            return p + 5;
        }
    }
    const std::uint64_t whole = digits / POWERS_OF_10[P];
    const std::uint64_t frac = digits % POWERS_OF_10[P];
    static_assert(W <= 2 + 1 + P, "only one or two integer digits may need blanks");
    if constexpr (W > 0) {
        const std::size_t len = (minus ? 1U : 0U) + (whole < 10 ? 1U : 2U) + 1U + std::size_t{P};
        if (whole < 100 && len < W) {
            std::memcpy(p, &BLANKS, 8);
            p += W - len;
        }
    }
    if (minus) {
        *p++ = '-';
    }
    if (whole < 10) {
        *p++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        p = pair(p, whole);
    } else {
        p = std::to_chars(p, p + 11, whole).ptr;
    }
    *p++ = '.';
    if constexpr (P == 2) {
        p = pair(p, frac);
    } else {
        // Three digits at a time, each from a word whose last byte the next
        // one (or what follows the score) writes over.
        const std::uint64_t high = frac / 1000;
        std::memcpy(p, THOUSANDTHS.c[high], 4);
        std::memcpy(p + 3, THOUSANDTHS.c[frac - high * 1000], 4);
        p += 6;
    }
    return p;
}

// %W.Plf. Beyond the exact path, to_chars, which is defined to give
// printf's digits and writes "nan", "-nan", "inf" and "-inf" as glibc's
// printf does.
template <int P, std::size_t W>
[[gnu::always_inline]] inline char* score(char* p, double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    std::uint64_t digits = 0;
    if (scaledDigits<P>(bits, digits)) {
        return fixed<P, W>(p, (bits >> 63) != 0, digits);
    }
    char* const end = std::to_chars(p, p + SCORE_CHARS, d, std::chars_format::fixed, P).ptr;
    const auto len = static_cast<std::size_t>(end - p);
    if (len >= W) {
        return end;
    }
    const std::size_t pad = W - len;
    std::memmove(p + pad, p, len);
    std::memset(p, ' ', pad);
    return end + pad;
}

template <std::size_t FIELD, std::size_t W, typename RecordT>
constexpr bool wordsReadable() {
    return FIELD + (W + 7) / 8 * 8 <= sizeof(RecordT);
}
static_assert(wordsReadable<offsetof(CandT, name), NAME_WIDTH, CandT>());
static_assert(wordsReadable<offsetof(CandT, opt), OPT_WIDTH, CandT>());
static_assert(wordsReadable<offsetof(PlaceT, name), PLACE_WIDTH, PlaceT>());

const unsigned char* bytesAt(const void* object, std::size_t offset) {
    return static_cast<const unsigned char*>(object) + offset;
}

// Both formats: "%d.%-60.60s %-W.Ws " then "bac=" for the normal line, and
// "%lf avg=%5.2lf fin=%5.2lf\n".
template <std::size_t MIDDLE_WIDTH, bool BAC_LABEL>
[[gnu::always_inline]] inline void appendLine(LinesT& lines, const LineNumberT& number, const CandT& rec,
                                              const unsigned char* middle) {
    if (!lineFits(lines)) {
        return;
    }
    char* p = lines.bytes + lines.size;
    // The whole scratch of the number: the name writes over the rest.
    std::memcpy(p, number.digits, sizeof number.digits);
    p += number.size;
    p = put(p, ".");
    p = column<NAME_WIDTH>(p, bytesAt(&rec, offsetof(CandT, name)));
    p = put(p, " ");
    p = column<MIDDLE_WIDTH>(p, middle);
    if constexpr (BAC_LABEL) {
        p = put(p, " bac=");
    } else {
        p = put(p, " ");
    }
    p = score<6, 0>(p, rec.bac);
    p = put(p, " avg=");
    p = score<2, 5>(p, rec.avg);
    p = put(p, " fin=");
    p = score<2, 5>(p, rec.final);
    p = put(p, "\n");
    lines.size = static_cast<std::size_t>(p - lines.bytes);
}

// What a successful line shows for a code that names no place.
const PlaceT NO_PLACE{};

// The listing's loop with the line built in it, not called for; `at(k)` is
// the k-th of the `n` records.
template <bool SUCCESSFUL, typename AtT>
void writeLines(std::size_t n, AtT at, const PlacesT* places, std::FILE* out, std::size_t before) {
    LinesT lines;
    LineNumberT number = lineNumber(static_cast<long long>(before));
    for (std::size_t k = 0; k < n; ++k) {
        const CandT& rec = at(k);
        // Nine lines in ten only count up their last digit.
        if (char& last = number.digits[number.size - 1]; last != '9') {
            ++last;
        } else {
            nextLineNumber(number);
        }
        if (!lineFits(lines)) {
            std::fwrite(lines.bytes, 1, lines.size, out);
            lines.size = 0;
        }
        if constexpr (SUCCESSFUL) {
            // Only a hand-made file holds a code that names no place.
            const int32_t i = placeOfCode(rec.opt, *places);
            const PlaceT* place = i >= 0 ? &places->entries[static_cast<std::size_t>(i)] : &NO_PLACE;
            appendLine<PLACE_WIDTH, false>(lines, number, rec, bytesAt(place, offsetof(PlaceT, name)));
        } else {
            appendLine<OPT_WIDTH, true>(lines, number, rec, bytesAt(&rec, offsetof(CandT, opt)));
        }
    }
    std::fwrite(lines.bytes, 1, lines.size, out);
}

}  // namespace

void writeNumberedLines(std::span<const CandT> recs, const PlacesT* places, std::FILE* out,
                        std::size_t before) {
    const auto at = [recs](std::size_t k) -> const CandT& { return recs[k]; };
    if (places != nullptr) {
        writeLines<true>(recs.size(), at, places, out, before);
    } else {
        writeLines<false>(recs.size(), at, nullptr, out, before);
    }
}

LineNumberT lineNumber(long long n) {
    LineNumberT number{};
    number.size =
        static_cast<std::size_t>(std::to_chars(number.digits, number.digits + 15, n).ptr - number.digits);
    return number;
}

void nextLineNumber(LineNumberT& number) {
    std::size_t i = number.size;
    while (i > 0 && number.digits[i - 1] == '9') {
        number.digits[--i] = '0';
    }
    if (i > 0) {
        ++number.digits[i - 1];
        return;
    }
    // All nines: a digit more.
    number.digits[0] = '1';
    number.digits[number.size++] = '0';
}

void appendNormalLine(LinesT& lines, const LineNumberT& number, const CandT& rec) {
    appendLine<OPT_WIDTH, true>(lines, number, rec, bytesAt(&rec, offsetof(CandT, opt)));
}

void appendSuccessfulLine(LinesT& lines, const LineNumberT& number, const CandT& rec, const PlaceT* place) {
    appendLine<PLACE_WIDTH, false>(lines, number, rec,
                                   bytesAt(place != nullptr ? place : &NO_PLACE, offsetof(PlaceT, name)));
}
