// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does.
#include "editor.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process.hpp"

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

// --- the private directory and the editor's process group ---

// Written only with the ending signals blocked, read when one comes.
volatile pid_t editorGroup = 0;  // the editor's process group while it runs
volatile bool terminalGiven = false;
struct termios terminalModes {};  // the terminal as it was before the editor

// tcsetpgrp from a group that is not in the foreground (once the terminal
// is the editor's, this job's own) is sent SIGTTOU unless that is blocked.
void giveTerminal(pid_t group) {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t old;
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(STDIN_FILENO, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void takeTerminalBack(bool restoreModes) {
    if (terminalGiven) {
        giveTerminal(getpgrp());
        if (restoreModes) {
            tcsetattr(STDIN_FILENO, TCSADRAIN, &terminalModes);
        }
    }
}

void sleepNanos(long nanos) {
    struct timespec t {
        0, nanos
    };
    nanosleep(&t, nullptr);
}

// Ends every process of the group and waits until none is left: those of
// this job's children are reaped, and so are the orphans they leave, as
// this job is their subreaper. What does not end at SIGTERM gets SIGKILL.
void endGroup(pid_t group) {
    kill(-group, SIGTERM);
    kill(-group, SIGCONT);  // a stopped process takes its SIGTERM only then
    constexpr int TICKS_TO_KILL = 200;
    constexpr int TICKS_AT_MOST = 500;
    constexpr long TICK = 10'000'000;  // nanoseconds
    for (int tick = 0; tick < TICKS_AT_MOST; ++tick) {
        while (waitpid(-group, nullptr, WNOHANG) > 0) {
        }
        if (kill(-group, 0) != 0 && errno == ESRCH) {
            return;
        }
        if (tick == TICKS_TO_KILL) {
            kill(-group, SIGKILL);
        }
        sleepNanos(TICK);
    }
}

// The programs that might write the text again end before the file layer
// removes the text: registered later, this runs first.
void endEdit() {
    const pid_t group = editorGroup;
    if (group > 0) {
        endGroup(group);
        takeTerminalBack(true);
    }
}

void catchEnding() {
    static bool caught = false;
    if (!caught) {
        caught = true;
        atEndingSignal(endEdit);
    }
}

}  // namespace

std::string chooseEditor() {
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return onPath("editor") ? "editor" : "vi";
}

int runEditor(const std::string& editor, const std::string& path) {
    const std::string command = editor + " \"$@\"";
    // What the editor starts and leaves behind is this job's to end.
    catchEnding();
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A terminal's SIGQUIT is the editor's alone, also where the terminal
    // stays this job's.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldQuit {};
    sigaction(SIGQUIT, &ignore, &oldQuit);
    // The terminal goes to the editor only from a job that has it.
    const bool giving = isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
                        tcgetattr(STDIN_FILENO, &terminalModes) == 0;
    std::fflush(nullptr);
    pid_t pid = -1;
    int saved = 0;
    {
        // A signal before the group is known here would miss the editor.
        const SignalsBlockedT blocked;
        pid = fork();
        if (pid == 0) {
            // In a group of its own, with the terminal, before it runs: an
            // editor in a background group that reads it is stopped.
            setpgid(0, 0);
            if (giving) {
                giveTerminal(getpid());
            }
            for (const int sig : ENDING_SIGNALS) {
                struct sigaction now {};
                sigaction(sig, nullptr, &now);
                if (now.sa_handler != SIG_IGN) {
                    signal(sig, SIG_DFL);
                }
            }
            sigaction(SIGQUIT, &oldQuit, nullptr);
            signal(SIGPIPE, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            sigprocmask(SIG_SETMASK, &blocked.old, nullptr);
            execl("/bin/sh", "sh", "-c", command.c_str(), editor.c_str(), path.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        saved = errno;
        if (pid > 0) {
            setpgid(pid, pid);  // whichever of the two comes first
            if (giving) {
                giveTerminal(pid);
            }
            terminalGiven = giving;
            editorGroup = pid;
        }
    }
    int status = -1;
    while (pid > 0) {
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = -1;
            break;
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        // The editor was suspended (^Z) or wants a terminal it does not
        // have: this job stops with it, and both go on together.
        takeTerminalBack(false);
        raise(SIGSTOP);
        // Continued: the terminal goes to the editor if this job has it now.
        if (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
            if (!terminalGiven) {
                terminalGiven = tcgetattr(STDIN_FILENO, &terminalModes) == 0;
            }
            if (terminalGiven) {
                giveTerminal(pid);
            }
        }
        kill(-pid, SIGCONT);
    }
    if (pid > 0) {
        // What the editor left running would go on writing the text while
        // it is read and removed.
        endGroup(pid);
    }
    {
        const SignalsBlockedT blocked;
        editorGroup = 0;
        takeTerminalBack(status != -1 && WIFSIGNALED(status));
        terminalGiven = false;
    }
    sigaction(SIGQUIT, &oldQuit, nullptr);
    errno = saved;
    return pid > 0 ? status : -1;
}
