// The streams a program's main owns: writes, and the check that everything
// written arrived.
#include "streams.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "utf8.hpp"

void noteWritten(StreamT& s, bool worked) {
    if (!worked && s.writeErr == 0) {
        s.writeErr = errno != 0 ? errno : EIO;
    }
}

namespace {

constexpr std::size_t BLOCK = 1 << 16;

void putNow(StreamT& s, std::string_view text) {
    if (!text.empty()) {
        noteWritten(s, std::fwrite(text.data(), 1, text.size(), s.stream) == text.size());
    }
}

}  // namespace

namespace {

// A byte that is a control, or may be part of one.
bool isControl(unsigned char b) { return (b < 0x20 && b != '\t' && b != '\n') || (b >= 0x7F && b <= 0x9F); }

}  // namespace

bool hasControls(std::string_view text) {
    // Eight bytes at a time past those that are all printable ASCII, as
    // messages mostly are: none below 0x20 and none above 0x7E.
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        const uint64_t below = (w - ONES * 0x20) & ~w & HIGHS;
        const uint64_t above = ((w + ONES * (127 - 0x7E)) | w) & HIGHS;
        if ((below | above) != 0 && std::ranges::any_of(text.substr(i, 8), [](char c) {
                return isControl(static_cast<unsigned char>(c));
            })) {
            return true;
        }
    }
    return std::ranges::any_of(text.substr(i),
                               [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

namespace {

// One control as `how` shows it: `code` is the byte, or the code point of
// a C1 control written in UTF-8.
void putControl(std::string& to, unsigned code, bool inUtf8, ControlsT how) {
    static const char* const HEX = "0123456789abcdef";
    if (how == ControlsT::MASKED) {
        to += '?';
    } else if (code < 0x20 || code == 0x7F) {
        to += '^';
        to += static_cast<char>(code == 0x7F ? '?' : code + 0x40);
    } else {
        to += inUtf8 ? "\\u00" : "\\x";
        to += HEX[code >> 4];
        to += HEX[code & 0xF];
    }
}

}  // namespace

std::string controlsShown(std::string_view text, ControlsT how) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && !isControl(s[i])) {
        ++i;
    }
    if (i == n || how == ControlsT::KEPT) {
        return std::string(text);
    }
    // Up to there nothing is changed.
    std::string shown(text.substr(0, i));
    // The bytes before the first 0x80 to 0x9F byte may begin its sequence.
    while (i > 0 && (s[i - 1] & 0xC0) == 0x80) {
        --i;
    }
    if (i > 0 && s[i - 1] >= 0xC0) {
        --i;
    }
    shown.resize(i);
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (isControl(b)) {
                putControl(shown, b, false, how);
            } else {
                shown += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        std::size_t len = 1;
        const int32_t cp = decodeUtf8(s + i, n - i, len);
        if (cp < 0 && b <= 0x9F) {
            putControl(shown, b, false, how);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            putControl(shown, static_cast<unsigned>(cp), true, how);
        } else {
            shown.append(text.data() + i, len);
        }
        i += len;
    }
    return shown;
}

void putPending(StreamT& s) {
    putNow(s, s.pending);
    s.pending.clear();
}

namespace {

// What is said, as it is to be written: now, or in a block.
void putSaid(StreamT& s, std::string_view text) {
    if (!s.inBlocks) {
        putNow(s, text);
        return;
    }
    s.pending.append(text);
    if (s.pending.size() >= BLOCK) {
        putPending(s);
    }
}

}  // namespace

void sayText(StreamT& s, std::string_view text) {
    if (s.controls == ControlsT::SHOWN && hasControls(text)) {
        putSaid(s, controlsShown(text, ControlsT::SHOWN));
        return;
    }
    putSaid(s, text);
}

void sayJoined(StreamT& s, std::initializer_list<std::string_view> pieces) {
    if (!s.inBlocks) {
        std::string text;
        for (const std::string_view p : pieces) {
            text.append(p);
        }
        sayText(s, text);
        return;
    }
    const std::size_t at = s.pending.size();
    for (const std::string_view p : pieces) {
        s.pending.append(p);
    }
    if (s.controls == ControlsT::SHOWN && hasControls(std::string_view(s.pending).substr(at))) {
        const std::string shown = controlsShown(std::string_view(s.pending).substr(at), ControlsT::SHOWN);
        s.pending.resize(at);
        s.pending.append(shown);
    }
    if (s.pending.size() >= BLOCK) {
        putPending(s);
    }
}

// The system's texts are printf formats, so the streams take them as printf does.
void say(StreamT& s, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    if (s.controls == ControlsT::SHOWN) {
        // Formatted first, so what is written can be looked at.
        std::va_list again;
        va_copy(again, args);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
        if (n > 0) {
            std::vsnprintf(text.data(), text.size(), format, again);
        }
        va_end(again);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        noteWritten(s, n >= 0);
        sayText(s, text);
        return;
    }
    if (!s.inBlocks) {
        const int n = std::vfprintf(s.stream, format, args);
        va_end(args);
        noteWritten(s, n >= 0);
        return;
    }
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const std::size_t at = s.pending.size();
        s.pending.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(s.pending.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        s.pending.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    if (s.pending.size() >= BLOCK) {
        putPending(s);
    }
}

void report(ReporterT& rep, const StatusT& status) {
    if (!status.ok()) {
        sayText(rep, statusText(status));
    }
}

void flushStream(StreamT& s) {
    putPending(s);
    noteWritten(s, std::fflush(s.stream) == 0);
}

SaidInBlocksT::SaidInBlocksT(StreamT& stream) : s(stream) { s.inBlocks = true; }

SaidInBlocksT::~SaidInBlocksT() {
    s.inBlocks = false;
    flushStream(s);
}

namespace {

// Everything written reached the stream: a write may have failed unseen
// by the calls that made it, and the stream knows.
bool arrived(StreamT& s) {
    noteWritten(s, std::ferror(s.stream) == 0);
    flushStream(s);
    noteWritten(s, std::ferror(s.stream) == 0);
    return s.writeErr == 0;
}

}  // namespace

StatusT streamsChecked(OutputT& out, ReporterT& rep) {
    if (out.lossTold || rep.lossTold) {
        return StatusKindT::FAILED;
    }
    if (!arrived(out)) {
        out.lossTold = true;
        report(rep, systemError(out.name, out.writeErr));
        return StatusKindT::FAILED;
    }
    if (!arrived(rep)) {
        // The failure may have passed; say at least that something is missing.
        rep.lossTold = true;
        say(rep, "%s: write error\n", rep.name);
        return StatusKindT::FAILED;
    }
    return StatusKindT::OK;
}

namespace {

// Standard output on a terminal: what is written goes out masked, a letter
// that a block cuts in two held back until the rest comes.
struct MaskingT {
    int fd;
    unsigned char held[4];
    std::size_t nHeld = 0;
};

bool writeAllTo(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t put = write(fd, text.data() + at, text.size() - at);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(put);
    }
    return true;
}

ssize_t writeMasked(void* cookie, const char* buf, std::size_t size) {
    auto* m = static_cast<MaskingT*>(cookie);
    std::string text(reinterpret_cast<const char*>(m->held), m->nHeld);
    text.append(buf, size);
    const std::size_t keep = unfinishedUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::memcpy(m->held, text.data() + text.size() - keep, keep);
    m->nHeld = keep;
    text.resize(text.size() - keep);
    return writeAllTo(m->fd, controlsShown(text, ControlsT::MASKED)) ? static_cast<ssize_t>(size) : -1;
}

int closeMasked(void* cookie) {
    auto* m = static_cast<MaskingT*>(cookie);
    const bool put = writeAllTo(
        m->fd,
        controlsShown(std::string(reinterpret_cast<const char*>(m->held), m->nHeld), ControlsT::MASKED));
    delete m;
    return put ? 0 : -1;
}

}  // namespace

StreamT::~StreamT() {
    if (masking != nullptr) {
        std::fclose(masking);
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): named as every main names them
bool guardStreams(OutputT& out, ReporterT& rep, int fd) {
    rep.controls = ControlsT::SHOWN;
    if (isatty(fd) == 0) {
        return false;
    }
    std::fflush(out.stream);
    auto* m = new MaskingT{fd, {}, 0};
    std::FILE* masking = fopencookie(m, "w", {nullptr, writeMasked, nullptr, closeMasked});
    if (masking == nullptr) {
        delete m;
        return true;
    }
    std::setvbuf(masking, nullptr, _IOLBF, BUFSIZ);
    out.stream = masking;
    out.masking = masking;
    return true;
}
