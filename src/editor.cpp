// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does.
#include "editor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.hpp"
#include "signals.hpp"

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

// Written only with the ending signals held, read when one comes.
char* privateDir = nullptr;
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

void keepFirst(int& err, int now) {
    if (err == 0) {
        err = now != 0 ? now : EIO;
    }
}

// Empties the directory open as `fd`, as far as it can, subdirectories
// (an editor's backup directory) included; `err` keeps the first reason
// something stayed. Safe in a signal handler: no memory is allocated.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a descriptor is no depth
void emptyDir(int fd, int depth, int& err) {
    constexpr int MAX_DEPTH = 4;
    constexpr int MAX_PASSES = 8;
    // Removing entries while reading them may skip some: read again until a
    // pass removes nothing.
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        bool removed = false;
        int passErr = 0;
        lseek(fd, 0, SEEK_SET);
        alignas(struct dirent64) char buf[4096];
        ssize_t n = 0;
        while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                    continue;
                }
                bool gone = unlinkat(fd, name, 0) == 0;
                if (!gone && errno == EISDIR && depth < MAX_DEPTH) {
                    const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub >= 0) {
                        emptyDir(sub, depth + 1, err);
                        close(sub);
                    }
                    gone = unlinkat(fd, name, AT_REMOVEDIR) == 0;
                }
                if (gone) {
                    removed = true;
                } else if (errno != ENOENT) {
                    passErr = errno;
                }
            }
        }
        if (n < 0) {
            keepFirst(err, errno);
            return;
        }
        if (!removed) {
            if (passErr != 0) {
                keepFirst(err, passErr);
            }
            return;
        }
    }
}

// Removes the directory with everything in it; false with the reason.
bool removeTree(const char* dir, int& err) {
    err = 0;
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        keepFirst(err, errno);
    } else {
        emptyDir(fd, 0, err);
        close(fd);
    }
    if (rmdir(dir) != 0 && errno != ENOENT) {
        keepFirst(err, errno);
    }
    return err == 0;
}

void endEdit() {
    // First the programs that might write the text again, then the text.
    const pid_t group = editorGroup;
    if (group > 0) {
        endGroup(group);
        takeTerminalBack(true);
    }
    int err = 0;
    if (privateDir != nullptr && !removeTree(privateDir, err)) {
        tellNotRemovedAtInterruption(privateDir, err);
    }
}

void catchEnding() {
    static bool caught = false;
    if (!caught) {
        caught = true;
        atEndingSignal(endEdit);
    }
}

void forget(char*& name) {
    std::free(name);
    name = nullptr;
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

PrivateTextT::~PrivateTextT() {
    if (dir.empty()) {
        return;
    }
    int err = 0;
    bool removed = false;
    {
        const SignalsBlockedT blocked;
        removed = removeTree(dir.c_str(), err);
        forget(privateDir);
    }
    if (!removed) {
        tell(errorReporter(), "%s: not removed: %s\n", dir.c_str(), std::strerror(err));
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name is no text
StatusT createPrivateText(const std::string& forName, const std::string& text, PrivateTextT& temp) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    catchEnding();
    int fd = -1;
    {
        // In a directory of its own, mode 0700: whatever an editor leaves
        // beside the file (a backup, a swap file) stays this user's, and
        // once the directory is gone nothing can write the text again.
        const SignalsBlockedT blocked;
        std::string pattern = base + "/admission-edit-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return lastSystemError(base);
        }
        temp.dir = pattern;
        privateDir = strdup(pattern.c_str());
        const std::string name = temp.dir + "/" + forName.substr(forName.find_last_of('/') + 1) + ".txt";
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return lastSystemError(temp.dir);
        }
        temp.path = name;
    }
    // The umask may have taken the owner's own bits.
    std::FILE* f = fchmod(fd, 0600) == 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        StatusT failed = lastSystemError(temp.path);
        close(fd);
        return failed;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const StatusT failed = lastSystemError(temp.path);
    if (std::fclose(f) != 0) {
        return written ? lastSystemError(temp.path) : failed;
    }
    return written ? StatusT() : failed;
}

StatusT readPrivateText(const PrivateTextT& temp, std::string& text) {
    text.clear();
    const int fd = open(temp.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        StatusT failed = lastSystemError(temp.path);
        if (fd >= 0) {
            close(fd);
        }
        return failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return fileError(temp.path, "Not a regular file of this user's");
    }
    StatusT result;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = lastSystemError(temp.path);
        }
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return result;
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
