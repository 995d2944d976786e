// The signals that end a job, and what is undone when one does.
#include "signals.hpp"

#include <unistd.h>

#include <new>

#include "report.hpp"

namespace {

// Runs registered undo functions when an ending signal arrives or operator new finds no memory.
// atEndingSignal fills the table that undoAll walks backwards, with the ending signals blocked so
// that no handler meets a half-made entry.
constexpr int MAX_UNDO = 4;
void (*undoing[MAX_UNDO])();
int nUndo = 0;

// The latest registered first.
void undoAll() {
    for (int i = nUndo; i-- > 0;) {
        undoing[i]();
    }
}

void undoAndEnd(int sig) {
    undoAll();
    // The signal is blocked while its handler runs, so the raised one takes its default action on
    // return, and the parent sees a death by signal.
    signal(sig, SIG_DFL);
    raise(sig);
}

const char* memoryProgram = "";
int memoryStatus = 1;

void undoAndFail() {
    {
        // Keeps an ending signal from starting the undos again midway.
        const SignalsBlockedT blocked;
        undoAll();
    }
    tellOutOfMemory(memoryProgram);
    // Skips exit handlers and static destructors, which might need memory.
    _exit(memoryStatus);
}

}  // namespace

void endWhenMemoryRunsOut(const char* program, int status) {
    memoryProgram = program;
    memoryStatus = status;
    std::set_new_handler(undoAndFail);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : ENDING_SIGNALS) {
        sigaddset(&set, sig);
    }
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
    // The handlers are installed with the first entry and serve later ones too.
    if (nUndo > 1) {
        return;
    }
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
