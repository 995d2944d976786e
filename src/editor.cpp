// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does. Running a program is the process's own business: the
// terminal it hands over is standard input's, its streams are flushed
// before the fork, and its children are found in /proc. No other part of
// the library reaches the process's globals.
#include "editor.hpp"

#include <dirent.h>
#include <fcntl.h>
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

// --- the editor's process group and the terminal ---

// Written only with the ending signals blocked, read when one comes.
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

// --- what the editor leaves running ---

// Processes, in memory that needs no allocation: a signal handler uses it.
constexpr int MOST_PROCESSES = 1024;
struct PidSetT {
    pid_t pids[MOST_PROCESSES];
    int n = 0;
    bool has(pid_t pid) const {
        for (int i = 0; i < n; ++i) {
            if (pids[i] == pid) {
                return true;
            }
        }
        return false;
    }
};

// A whole number of decimal digits, or -1.
long digitsOf(const char* s) {
    long v = 0;
    if (*s == '\0') {
        return -1;
    }
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') {
            return -1;
        }
        v = v * 10 + (*s - '0');
    }
    return v;
}

// The parent of process `pid` as /proc has it, or -1 when it is gone or a
// zombie, which runs no more.
pid_t parentOf(pid_t pid) {
    char path[32] = "/proc/";
    char digits[16];
    int n = 0;
    for (long left = pid; left > 0 && n < 15; left /= 10) {
        digits[n++] = static_cast<char>('0' + left % 10);
    }
    std::size_t at = std::strlen(path);
    while (n > 0) {
        path[at++] = digits[--n];
    }
    std::memcpy(path + at, "/stat", 6);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) {
        return -1;
    }
    stat[got] = '\0';
    // "PID (NAME) STATE PPID ...": the name may hold anything, a ')' too.
    const char* end = std::strrchr(stat, ')');
    if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ') {
        return -1;
    }
    if (end[2] == 'Z' || end[2] == 'X') {
        return -1;
    }
    long ppid = 0;
    for (const char* p = end + 4; *p >= '0' && *p <= '9'; ++p) {
        ppid = ppid * 10 + (*p - '0');
    }
    return static_cast<pid_t>(ppid);
}

// Every running process descended from this job that `seen` does not hold
// yet joins it, `meet` called on each; passes over /proc until one finds no
// more, so a child listed before its parent is found too. As this job is
// the subreaper of what the editor starts, what left the editor's group or
// session is found all the same. Safe in a signal handler.
template <typename MeetT>
void meetDescendants(PidSetT& seen, MeetT meet) {
    const pid_t self = getpid();
    for (bool more = true; more;) {
        more = false;
        const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            return;
        }
        eachEntry(dir, [&](const char* name) {
            const long pid = digitsOf(name);
            if (pid <= 0 || pid == self || seen.has(static_cast<pid_t>(pid))) {
                return;
            }
            const pid_t parent = parentOf(static_cast<pid_t>(pid));
            if (parent > 0 && (parent == self || seen.has(parent)) && seen.n < MOST_PROCESSES) {
                seen.pids[seen.n++] = static_cast<pid_t>(pid);
                meet(static_cast<pid_t>(pid));
                more = true;
            }
        });
        close(dir);
    }
}

// Written only with the ending signals blocked, read when one comes.
PidSetT leftRunning;             // what the editor left, stopped until it is ended
volatile bool mayLeave = false;  // the editor has run, and what it left is not ended yet

// Stops whatever the editor left running, so the text stays as the editor
// left it; how many processes that was.
int stopLeftovers() {
    const SignalsBlockedT blocked;
    leftRunning.n = 0;
    meetDescendants(leftRunning, [](pid_t pid) { kill(pid, SIGSTOP); });
    return leftRunning.n;
}

// Ends every process descended from this job and waits until none is left:
// SIGTERM (and SIGCONT, as a stopped process takes its SIGTERM only then),
// SIGKILL to what is still there after a short wait. Those that are not
// this job's children become so as their parents end, and are reaped here.
void endDescendants(PidSetT& ended) {
    ended.n = 0;
    constexpr int TICKS_TO_KILL = 200;
    constexpr int TICKS_AT_MOST = 500;
    constexpr long TICK = 10'000'000;  // nanoseconds
    for (int tick = 0; tick < TICKS_AT_MOST; ++tick) {
        meetDescendants(ended, [](pid_t pid) {
            kill(pid, SIGTERM);
            kill(pid, SIGCONT);
        });
        if (tick == TICKS_TO_KILL) {
            for (int i = 0; i < ended.n; ++i) {
                kill(ended.pids[i], SIGKILL);
            }
        }
        pid_t reaped = 0;
        while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD) {
            return;  // no child, so nothing descends from this job
        }
        sleepNanos(TICK);
    }
}

// The programs that might write the text again end before the file layer
// removes the text: registered later, this runs first.
void endEdit() {
    if (mayLeave) {
        static PidSetT ended;
        endDescendants(ended);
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
            mayLeave = true;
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
        // it is read.
        stopLeftovers();
    }
    {
        const SignalsBlockedT blocked;
        takeTerminalBack(status != -1 && WIFSIGNALED(status));
        terminalGiven = false;
    }
    sigaction(SIGQUIT, &oldQuit, nullptr);
    errno = saved;
    return pid > 0 ? status : -1;
}

int endLeftovers() {
    const int left = leftRunning.n;
    static PidSetT ended;
    endDescendants(ended);
    const SignalsBlockedT blocked;
    mayLeave = false;
    leftRunning.n = 0;
    return left;
}
