// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does.
#include "editor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ending.hpp"
#include "report.hpp"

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

// --- what a signal that ends the job must not leave behind ---

// Written only with the ending signals held, read when one comes.
char* privateDir = nullptr;
char* privatePath = nullptr;
volatile pid_t editorPid = 0;

void endEdit() {
    // First the program that might write the text again, then the text.
    const pid_t pid = editorPid;
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (privatePath != nullptr) {
        unlink(privatePath);
    }
    if (privateDir != nullptr) {
        rmdir(privateDir);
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
    const SignalsHeldT blocked;
    if (!path.empty()) {
        unlink(path.c_str());
        forget(privatePath);
    }
    if (!dir.empty()) {
        rmdir(dir.c_str());
        forget(privateDir);
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name is no text
StatusT createPrivateText(const std::string& forName, const std::string& text, PrivateTextT& temp) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    static bool caught = false;
    if (!caught) {
        caught = true;
        atEndingSignal(endEdit);
    }
    int fd = -1;
    {
        // In a directory of its own, mode 0700: whatever an editor leaves
        // beside the file (a backup, a swap file) stays this user's, and
        // once the directory is gone nothing can write the text again.
        const SignalsHeldT blocked;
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
        privatePath = strdup(name.c_str());
    }
    // The umask may have taken the owner's own bits.
    std::FILE* f = fchmod(fd, 0600) == 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        const StatusT failed = lastSystemError(temp.path);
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
        const StatusT failed = lastSystemError(temp.path);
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
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Handlers become the defaults with exec; what was ignored stays so.
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), editor.c_str(), path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const int saved = errno;
    editorPid = pid > 0 ? pid : 0;
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    editorPid = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    errno = saved;
    return pid > 0 ? status : -1;
}
