// Standard output and the check that everything written to it arrived.
#include "output.hpp"

#include <cerrno>
#include <cstdarg>

#include "report.hpp"

void keepFirstWriteError(int& writeErr, bool worked) {
    if (!worked && writeErr == 0) {
        writeErr = errno != 0 ? errno : EIO;
    }
}

void sayText(OutputT& out, std::string_view text) {
    if (!text.empty()) {
        keepFirstWriteError(out.writeErr,
                            std::fwrite(text.data(), 1, text.size(), out.stream) == text.size());
    }
}

// The system's texts are printf formats, so standard output takes them as printf does.
void say(OutputT& out, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    const int n = std::vfprintf(out.stream, format, args);
    va_end(args);
    keepFirstWriteError(out.writeErr, n >= 0);
}

void flushOutput(OutputT& out) { keepFirstWriteError(out.writeErr, std::fflush(out.stream) == 0); }

StatusT outputChecked(OutputT& out) {
    if (out.told) {
        return STATUS_FAILED;
    }
    // A write may have failed unseen by the calls above: the stream knows.
    keepFirstWriteError(out.writeErr, std::ferror(out.stream) == 0);
    flushOutput(out);
    keepFirstWriteError(out.writeErr, std::ferror(out.stream) == 0);
    if (out.writeErr == 0) {
        return STATUS_OK;
    }
    out.told = true;
    return systemError("stdout", out.writeErr);
}
