// How a job ended: the status values and the text each stands for.
#include "status.hpp"

#include <cerrno>
#include <cstring>

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an errno is no kind
StatusT systemError(const std::string& file, int err, StatusKindT kind) {
    StatusT s(kind);
    s.file = file;
    s.err = err;
    return s;
}

StatusT lastSystemError(const std::string& file, StatusKindT kind) { return systemError(file, errno, kind); }

StatusT fileError(const std::string& file, const std::string& reason, StatusKindT kind) {
    StatusT s(kind);
    s.file = file;
    s.reason = reason;
    return s;
}

StatusT failure(const std::string& message, StatusKindT kind) {
    StatusT s(kind);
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
