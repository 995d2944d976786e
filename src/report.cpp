// The reporter and the status values it prints.
#include "report.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "output.hpp"

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an errno is no exit status
StatusT systemError(const std::string& file, int err, int exit) {
    StatusT s(exit);
    s.file = file;
    s.err = err;
    return s;
}

StatusT lastSystemError(const std::string& file, int exit) { return systemError(file, errno, exit); }

StatusT fileError(const std::string& file, const std::string& reason, int exit) {
    StatusT s(exit);
    s.file = file;
    s.reason = reason;
    return s;
}

StatusT failure(const std::string& message, int exit) {
    StatusT s(exit);
    s.message = message;
    return s;
}

std::string statusText(const StatusT& s) {
    if (!s.message.empty()) {
        return s.message;
    }
    if (s.file.empty() && s.err == 0 && s.reason.empty()) {
        return "";
    }
    return s.file + ": " + (s.reason.empty() ? std::strerror(s.err) : s.reason) + "\n";
}

ReporterT& errorReporter() {
    static ReporterT rep{stderr, 0, false};
    return rep;
}

namespace {

void noteResult(ReporterT& rep, bool worked) { keepFirstWriteError(rep.writeErr, worked); }

}  // namespace

void report(ReporterT& rep, const StatusT& s) {
    if (isOk(s)) {
        return;
    }
    tellText(rep, statusText(s));
}

// The system's texts are printf formats, so the reporter takes them as printf does.
void tell(ReporterT& rep, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::va_list args;
    va_start(args, format);
    const int n = std::vfprintf(rep.stream, format, args);
    va_end(args);
    noteResult(rep, n >= 0);
}

void tellText(ReporterT& rep, const std::string& text) {
    if (!text.empty()) {
        noteResult(rep, std::fwrite(text.data(), 1, text.size(), rep.stream) == text.size());
    }
}

void flushReports(ReporterT& rep) { noteResult(rep, std::fflush(rep.stream) == 0); }

bool reportsReached(ReporterT& rep) {
    flushReports(rep);
    return rep.writeErr == 0 && std::ferror(rep.stream) == 0;
}

namespace {

// Straight to the error stream's descriptor, safe in a signal handler.
void putNow(const char* text, std::size_t size) {
    // Nothing to be done about a write that fails as the job ends.
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, size);
}

}  // namespace

void tellStoredAtInterruption(const char* name, long long count) {
    char digits[24];
    std::size_t n = sizeof digits;
    long long left = count < 0 ? 0 : count;
    do {
        digits[--n] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left > 0 && n > 0);
    const char* const rest = count == 1 ? " candidate was stored before the interruption\n"
                                        : " candidates were stored before the interruption\n";
    putNow(name, std::strlen(name));
    putNow(": ", 2);
    putNow(digits + n, sizeof digits - n);
    putNow(rest, std::strlen(rest));
}

namespace {

// "NAME" `between` "REASON" and a line break, the reason that of errno value `err`.
void putReason(const char* name, const char* between, int err) {
    const char* reason = strerrordesc_np(err);
    if (reason == nullptr) {
        reason = "Unknown error";
    }
    putNow(name, std::strlen(name));
    putNow(between, std::strlen(between));
    putNow(reason, std::strlen(reason));
    putNow("\n", 1);
}

}  // namespace

void tellOutOfMemory(const char* program) { putReason(program, ": ", ENOMEM); }

void tellNotRemovedAtInterruption(const char* path, int err) { putReason(path, ": not removed: ", err); }
