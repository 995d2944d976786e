// Running the editor a person has chosen on a file, as crontab -e does.
#include "editor.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "fileio.hpp"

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
        execl("/bin/sh", "sh", "-c", command.c_str(), editor.c_str(), path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const int saved = errno;
    setChildToEnd(pid > 0 ? pid : 0);
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    setChildToEnd(0);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    errno = saved;
    return pid > 0 ? status : -1;
}
