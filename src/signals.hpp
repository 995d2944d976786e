// The signals that end a job (SIGINT, SIGTERM, SIGHUP), and what is undone
// when one does, so that a job ended midway leaves nothing of its own.
#pragma once

#include <signal.h>

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t endingSignals();

// Holds back the signals that end a job while it lives.
struct SignalsBlockedT {
    sigset_t old;
    SignalsBlockedT();
    ~SignalsBlockedT();
    SignalsBlockedT(const SignalsBlockedT&) = delete;
    SignalsBlockedT& operator=(const SignalsBlockedT&) = delete;
};

// When an ending signal comes, `undo` runs (the latest registered first)
// and the signal then ends the job as it would have. `undo` must be safe in
// a signal handler; what it reads is written with the signals held. A
// signal that was ignored when the program started stays ignored.
void atEndingSignal(void (*undo)());

// When memory runs out, what an ending signal would undo is undone, the
// person is told, and the job ends with `status`: nothing was changed, as
// no commit needs memory once it has begun.
void endWhenMemoryRunsOut(const char* program, int status);
