// What is process-wide: the standard descriptors, the ending signals and
// what they undo, memory running out, and what a signal handler tells.
#include "process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

void guardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Read-only: a write to a closed output fails as it did.
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
}

namespace {

// Straight to the error stream's descriptor, safe in a signal handler.
void putNow(const char* text, std::size_t size) {
    // Nothing to be done about a write that fails as the job ends.
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, size);
}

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

void tellNotRemovedAtInterruption(const char* path, int err) { putReason(path, ": not removed: ", err); }

namespace {

constexpr int MAX_UNDO = 4;
void (*undoing[MAX_UNDO])();
int nUndo = 0;

// The latest registered first.
void undoAll() {
    for (int i = nUndo; i-- > 0;) {
        undoing[i]();
    }
}

// What the job had done when the signal came, told last.
const char* volatile lastWord = nullptr;

void tellLastWord() {
    const char* word = lastWord;
    if (word != nullptr) {
        putNow(word, std::strlen(word));
    }
}

void undoAndEnd(int sig) {
    undoAll();
    tellLastWord();
    signal(sig, SIG_DFL);
    raise(sig);
}

// The handlers of the ending signals, once.
void catchEndingSignals() {
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    for (const int sig : ENDING_SIGNALS) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue;  // ignored by whoever started us: stay so
        }
        struct sigaction sa {};
        sa.sa_handler = undoAndEnd;
        sa.sa_mask = endingSignals();
        sigaction(sig, &sa, nullptr);
    }
}

const char* volatile busWord = nullptr;

void undoAndEndAtBusError(int sig) {
    undoAll();
    // Once a commit has replaced files, what it did is the word to say.
    const char* word = lastWord != nullptr ? lastWord : busWord;
    if (word != nullptr) {
        putNow(word, std::strlen(word));
    }
    // A file cut short under the job leaves no core to clear away.
    prctl(PR_SET_DUMPABLE, 0);
    // Taken as the handler returns, before the access that failed is tried again.
    signal(sig, SIG_DFL);
    raise(sig);
}

const char* memoryProgram = "";
int memoryStatus = 1;

void undoAndFail() {
    {
        const SignalsBlockedT blocked;
        undoAll();
    }
    putReason(memoryProgram, ": ", ENOMEM);
    tellLastWord();
    _exit(memoryStatus);
}

}  // namespace

void endAtBusError(const char* text) {
    busWord = text;
    struct sigaction sa {};
    sa.sa_handler = undoAndEndAtBusError;
    sa.sa_mask = endingSignals();
    sigaction(SIGBUS, &sa, nullptr);
}

void endWhenMemoryRunsOut(const char* program, int status) {
    memoryProgram = program;
    memoryStatus = status;
    std::set_new_handler(undoAndFail);
}

namespace {

volatile sig_atomic_t pastSizeLimit = 0;

void notePastSizeLimit(int /*sig*/) { pastSizeLimit = 1; }

}  // namespace

void catchFileSizeLimit() {
    struct sigaction sa {};
    sa.sa_handler = notePastSizeLimit;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, nullptr);
}

bool wentPastFileSizeLimit() {
    const bool past = pastSizeLimit != 0;
    pastSizeLimit = 0;
    return past;
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ENDING_SIGNALS) {
        sigaddset(&set, sig);
    }
    // A bus error sent by another program waits as they do; one the job
    // causes never comes where they are held back, as nothing there reads
    // a mapped file.
    sigaddset(&set, SIGBUS);
    return set;
}

SignalsBlockedT::SignalsBlockedT() {
    const sigset_t set = endingSignals();
    sigprocmask(SIG_BLOCK, &set, &old);
}

SignalsBlockedT::~SignalsBlockedT() { sigprocmask(SIG_SETMASK, &old, nullptr); }

void atEndingSignal(void (*undo)()) {
    const SignalsBlockedT blocked;
    if (nUndo == MAX_UNDO) {
        return;
    }
    undoing[nUndo++] = undo;
    catchEndingSignals();
}

void tellAtEndingSignal(const char* text) {
    catchEndingSignals();
    lastWord = text;
}
