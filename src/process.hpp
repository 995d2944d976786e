// What is process-wide by nature: the standard descriptors guarded at
// start, the signals that end a job (SIGINT, SIGTERM, SIGHUP) and what is
// undone when one does, memory running out, and the few words the person is
// told from a signal handler, straight to the error stream's descriptor.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null,
// read-only, so no file a job opens takes their number and writes to a
// closed output still fail.
void guardStandardDescriptors();

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t endingSignals();

// Blocks the signals that end a job while it lives.
struct SignalsBlockedT {
    sigset_t old;
    SignalsBlockedT();
    ~SignalsBlockedT();
    SignalsBlockedT(const SignalsBlockedT&) = delete;
    SignalsBlockedT& operator=(const SignalsBlockedT&) = delete;
};

// When an ending signal comes, `undo` runs (the latest registered first)
// and the signal then ends the job as it would have. `undo` must be safe in
// a signal handler; what it reads is written with the signals blocked. A
// signal that was ignored when the program started stays ignored.
void atEndingSignal(void (*undo)());

// From now until the program ends, an ending signal tells `text` (line
// break included) after what it undoes, as the job's last word: what its
// files are, once a commit has replaced them. `text` stays as it is until
// the program ends or this is called again; null tells nothing. Call with
// the ending signals blocked.
void tellAtEndingSignal(const char* text);

// From now on a bus error, as when a file mapped into memory is cut short
// under it, undoes what an ending signal undoes, tells `text` (kept by the
// caller; null tells nothing), or the last word of a commit once one has
// replaced files, and ends the job as the bus error would, leaving no core.
// Like the ending signals, it waits while they are blocked.
void endAtBusError(const char* text);

// When memory runs out, what an ending signal would undo is undone, the
// person is told "PROGRAM: Cannot allocate memory", and the job ends with
// `status`: nothing was changed, as no commit needs memory once it has
// begun. A last word set by tellAtEndingSignal follows.
void endWhenMemoryRunsOut(const char* program, int status);

// A write past the file-size limit fails with "File too large" instead of
// ending the program, and is noted for code that does not check its writes
// (the workbook library's own files).
void catchFileSizeLimit();
// Whether a write went past the file-size limit since the last call.
bool wentPastFileSizeLimit();

// `visit(name)` for every entry of the directory open as `fd`, from where
// it stands, with no memory allocated, so safe in a signal handler; false
// when reading failed, with errno set.
template <typename VisitT>
bool eachEntry(int fd, VisitT visit) {
    alignas(struct dirent64) char buf[4096];
    ssize_t n = 0;
    while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            at += entry->d_reclen;
            visit(static_cast<const char*>(entry->d_name));
        }
    }
    return n == 0;
}

// Told from a signal handler, so formatted and written with
// async-signal-safe calls alone:
// "NAME: K candidates were stored before the interruption";
void tellStoredAtInterruption(const char* name, long long count);
// "PATH: not removed: REASON".
void tellNotRemovedAtInterruption(const char* path, int err);
