// The streams a program's main owns: writes, and the check that everything
// written arrived.
#include "streams.hpp"

#include <cerrno>
#include <cstdarg>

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

void putPending(StreamT& s) {
    putNow(s, s.pending);
    s.pending.clear();
}

void sayText(StreamT& s, std::string_view text) {
    if (!s.inBlocks) {
        putNow(s, text);
        return;
    }
    s.pending.append(text);
    if (s.pending.size() >= BLOCK) {
        putPending(s);
    }
}

// The system's texts are printf formats, so the streams take them as printf does.
void say(StreamT& s, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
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
