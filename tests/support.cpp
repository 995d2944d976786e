/*
 * Gives tests scratch directories, converts records to bytes and back, and runs the program in a
 * child process whose streams, user, limits and signals the test picks. A StartedRun is prepared
 * and forked in its constructor, where becomeRun turns the child into the program; finish then
 * waits for it and reads back its output files. The destructor kills a run that was not finished.
 * A StartedRun keeps a reference to its TempDir, so the directory must outlive it.
 */
#include "support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir(const char* base) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A base given by the caller wins over TMPDIR, and TMPDIR wins over /tmp.
    std::string pattern = base != nullptr ? base : (tmpdir != nullptr ? tmpdir : "/tmp");
    pattern += "/admission-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer with a closing null;
    // the final path is read back from it.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root = buf.data();
    work = root + "/work";
    fs::create_directory(work);
}

TempDir::~TempDir() {
    // The error code form keeps remove_all from throwing out of the destructor; what cannot be
    // removed stays behind silently.
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string readFile(const std::string& path) {
    if (!fileExists(path)) {
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
        // empty string.
        ADD_FAILURE() << "no file " << path;
        return "";
    }
    return readFileIfAny(path);
}

std::string readFileIfAny(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // For a file that did not open, nothing is inserted and only the stream state turns bad; str()
    // still gives an empty string.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // The iterator gives entries in no particular order, so sorting is what lets tests compare the
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesIn(const std::string& path) {
    std::vector<std::string> names;
    for (const CandT& c : parseRecords(readFile(path))) {
        names.emplace_back(c.name);
    }
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

CandT makeCand(const char* name, const char* opt, double bac, double avg) {
    CandT c;
    // All bytes zero, as the entry makes a record; all-zero bits are 0.0.
    // cppcheck-suppress memsetClassFloat
    std::memset(&c, 0, sizeof c);
    // Copying at most size - 1 bytes leaves the last zero byte of the memset in place, so a name
    // that is too long is cut but still ends in a null.
    std::strncpy(c.name, name, sizeof c.name - 1);
    std::strncpy(c.opt, opt, sizeof c.opt - 1);
    c.bac = bac;
    c.avg = avg;
    // The average weighs four times the bac score: bac 5 and avg 10 give (5 + 40) / 5 = 9.
    c.final = (bac + avg * 4) / 5;
    return c;
}

std::string recordBytes(const std::vector<CandT>& recs) {
    std::string s(recs.size() * sizeof(CandT), '\0');
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!recs.empty()) {
        std::memcpy(s.data(), recs.data(), s.size());
    }
    return s;
}

std::vector<CandT> parseRecords(const std::string& bytes) {
    // The division rounds down, so trailing bytes that do not fill a record are dropped.
    std::vector<CandT> recs(bytes.size() / sizeof(CandT));
    if (!recs.empty()) {
        std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(CandT));
    }
    return recs;
}

bool runningAsRoot() { return geteuid() == 0; }

bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        // The condition is asked before the first sleep, so one already true costs no wait. The
        // 500 sleeps of 10 ms make the five seconds, with the time spent in done on top.
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool holdsALock(pid_t pid) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string field;
        long holder = 0;
        // The first four words overwrite one another in field and the fifth is read as the number,
        // 4242 in the example. A process still waiting for a lock has an extra "->" in its line,
        // which puts a word in fifth place, so it does not count as a holder.
        if (fields >> field >> field >> field >> field >> holder && holder == pid) {
            return true;
        }
    }
    return false;
}

bool ciIsSet() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

EnvSetT::EnvSetT(const std::string& n, const std::string& value) : name(n) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    if (const char* v = std::getenv(name.c_str()); v != nullptr) {
        had = true;
        was = v;
    }
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
        throw std::runtime_error("setenv " + name);
    }
}

EnvSetT::~EnvSetT() {
    // A variable that was set but empty comes back empty; one that was not set is removed again.
    if (had) {
        setenv(name.c_str(), was.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

namespace {

void handTo(const std::string& path, uid_t uid, gid_t gid) {
    if (chown(path.c_str(), uid, gid) != 0) {
        throw std::runtime_error("chown " + path);
    }
    // chown follows links, so links inside the tree are skipped; otherwise the owner of a file
    // outside it could change.
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::directory_iterator(path)) {
            if (!fs::is_symlink(entry.symlink_status())) {
                handTo(entry.path().string(), uid, gid);
            }
        }
    }
}

}  // namespace

namespace {

// The user a run is handed to.
void nobodyIds(uid_t& uid, gid_t& gid) {
    const passwd* pw = getpwnam("nobody");
    if (pw == nullptr) {
        throw std::runtime_error("no user nobody");
    }
    // The entry lies in storage that a later lookup may overwrite, so the ids are copied out at
    // once.
    uid = pw->pw_uid;
    gid = pw->pw_gid;
}

// The signals a program's handlers catch, which in-process tests of the
// jobs leave installed in this process.
constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

sigset_t caughtSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : CAUGHT) {
        sigaddset(&set, sig);
    }
    return set;
}

// In the new process: the run's streams, user, signals, environment and
// limits, then the program. Never returns. The signals above come blocked,
// and are let through only for beforeExec and once their handlers are set
// back as the program will find them (as execv would): one sent to the run
// before the program starts ends it as it would the program before its
// handlers, never through a handler of the test's own.
[[noreturn]] void becomeRun(const TempDir& dir, const RunOptions& options, const std::string& inPath,
                            const std::string& outPath, const std::string& errPath, const int inPipe[2],
                            const int outPipe[2], std::vector<char*>& argv, uid_t uid, gid_t gid,
                            const sigset_t& mask) {
    // The files are opened before the user is dropped, so the run gets its streams even where
    // nobody could not open them.
    const int in = options.feedByPipe ? inPipe[0] : open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.work.c_str()) != 0) {
        // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
        // means that the set-up failed, 127 below that the program could not be started.
        _exit(126);
    }
    // execv would close both ends anyway, but beforeExec runs earlier and would never see the end
    // of input while this process held the write end.
    if (options.feedByPipe) {
        close(inPipe[0]);
        close(inPipe[1]);
    }
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
        _exit(126);
    }
    if (options.stdoutToClosedPipe && dup2(outPipe[1], 1) < 0) {
        _exit(126);
    }
    if (options.sigpipeIgnored) {
        signal(SIGPIPE, SIG_IGN);  // kept across execv
    }
    if (options.closeStdin) {
        close(0);
    }
    if (options.closeStdout) {
        close(1);
    }
    if (options.closeStderr) {
        close(2);
    }
    for (const std::string& e : options.env) {
        // putenv keeps the pointer itself; the strings in options stay valid until execvp replaces
        // the process.
        putenv(const_cast<char*>(e.c_str()));
    }
    alarm(options.timeoutSeconds);  // kept across execv
    if (options.fileSizeLimit >= 0) {
        // As a shell leaves it: a program that does not ignore it dies.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit lim{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.descriptorLimit >= 0) {
        // Nothing of the test's own counts against the program's limit.
        close_range(3, ~0U, 0);
        // With the three standard streams open, a limit of 4 leaves the program one further
        // descriptor at a time.
        const rlimit lim{static_cast<rlim_t>(options.descriptorLimit),
                         static_cast<rlim_t>(options.descriptorLimit)};
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (options.beforeExec) {
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, &mask, &blocked);
        options.beforeExec();
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
    }
    for (const int sig : CAUGHT) {
        struct sigaction now {};
        // Only caught signals are set back. An ignored one stays ignored through execv, which
        // sigpipeIgnored relies on.
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL) {
            signal(sig, SIG_DFL);
        }
    }
    // A signal that arrived while blocked is delivered here, now with its default action.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execvp(options.program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

StartedRun::StartedRun(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options)
    : dir_(dir), options_(options) {
    static unsigned runs = 0;
    // The counter is never reset, so the first run uses run1.stdin and the next run2.stdin, even
    // in the same directory.
    const std::string base = dir.root + "/run" + std::to_string(++runs);
    const std::string inPath = base + ".stdin";
    outPath_ = options.stdoutPath.empty() ? base + ".stdout" : options.stdoutPath;
    errPath = base + ".stderr";
    writeFile(inPath, options.input);
    // Made before the fork, so a test can read the error stream at once without waiting for the
    // child to open it.
    writeFile(errPath, "");
    if (options.stdoutPath.empty()) {
        writeFile(outPath_, "");
    }

    uid_t uid = 0;
    gid_t gid = 0;
    if (options.asNobody) {
        nobodyIds(uid, gid);
        // Done after the stream files are written, so that they change owner too.
        handTo(dir.root, uid, gid);
    }

    std::vector<std::string> argvStore;
    argvStore.emplace_back(options.program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    if (!options.noArgv0) {
        // The pointers lead into argvStore, so it must not change from here on. With noArgv0 the
        // args are left out as well, and argv holds just the closing null.
        for (std::string& a : argvStore) {
            argv.push_back(a.data());
        }
    }
    argv.push_back(nullptr);

    int inPipe[2] = {-1, -1};
    // Close-on-exec, so that no other run holds it open: its end is the
    // end of the input.
    if (options.feedByPipe && pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int outPipe[2] = {-1, -1};
    if (options.stdoutToClosedPipe) {
        if (pipe(outPipe) != 0) {
            throw std::runtime_error("pipe failed");
        }
        close(outPipe[0]);  // nobody will ever read it
    }
    // Text still buffered would be copied into the child and could come out twice.
    std::fflush(nullptr);
    const sigset_t caught = caughtSignals();
    sigset_t mask;
    // Blocking before the fork leaves no moment in which the child could run one of the test's
    // handlers. The former mask is kept for both processes to restore.
    sigprocmask(SIG_BLOCK, &caught, &mask);
    pid = fork();
    if (pid == 0) {
        becomeRun(dir, options, inPath, outPath_, errPath, inPipe, outPipe, argv, uid, gid, mask);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (options.stdoutToClosedPipe) {
        close(outPipe[1]);
    }
    if (options.feedByPipe) {
        // With the read end closed here, a send to a run that has ended fails instead of filling a
        // pipe nobody reads.
        close(inPipe[0]);
        feed = inPipe[1];
    }
}

StartedRun::~StartedRun() {
    // reap sets pid to -1, so a finished run is not signalled again under a number the system may
    // have reused.
    if (pid > 0) {
        kill(pid, SIGKILL);
        reap();
    }
}

void StartedRun::send(const std::string& text) const {
    // A partial write counts as a failure too, and so does a call without feedByPipe, where feed
    // is -1.
    if (write(feed, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write");
    }
}

int StartedRun::reap() noexcept {
    // The input is closed before the wait, or a program reading to the end of it would never stop.
    if (feed >= 0) {
        close(feed);
        feed = -1;
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return wstatus;
}

RunResult StartedRun::finish() {
    RunResult r;
    // A second call finds pid at -1 and returns the default result, with status -1 and no signal.
    if (pid <= 0) {
        return r;
    }
    const int wstatus = reap();
    if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
    }
    if (options_.stdoutPath.empty()) {
        r.out = readFileIfAny(outPath_);
    }
    r.err = readFileIfAny(errPath);
    if (options_.asNobody) {
        // Gives the tree back to root, including files the run made as nobody.
        handTo(dir_.root, 0, 0);
    }
    return r;
}

RunResult runAdmission(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
    StartedRun run(dir, args, options);
    if (options.killAfterMicros >= 0) {
        usleep(static_cast<useconds_t>(options.killAfterMicros));
        // The run has not been waited for yet, so its pid is still its own even if it has already
        // ended.
        kill(run.pid, options.killSignal);
    }
    return run.finish();
}

bool straceWorks() {
    TempDir dir;
    RunOptions o;
    o.program = "strace";
    // A missing strace gives status 127 and a refused trace another nonzero status, so both read
    // as false.
    return runAdmission(dir, {"-qq", "-o", "/dev/null", "-e", "trace=getpid", "true"}, o).status == 0;
}

std::string placesFile(const std::vector<std::string>& lines) {
    // Two lines "a" and "b" give "2\na\nb\n"; an empty list gives "0\n".
    std::string s = std::to_string(lines.size()) + "\n";
    for (const std::string& l : lines) {
        s += l + "\n";
    }
    return s;
}

std::string captured(const std::function<void(std::FILE*)>& write) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    if (out == nullptr) {
        throw std::runtime_error("open_memstream failed");
    }
    write(out);
    // The buffer and length are final only after fclose, and the buffer is then ours to free.
    std::fclose(out);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text, char delim) {
    std::vector<std::vector<std::string>> rows;
    // Throws instead of handing back the rows read so far, so a cut-off text fails the test.
    if (!csvRows(text, rows, delim)) {
        throw std::runtime_error("CSV does not end with a line end: " + text);
    }
    return rows;
}

PlacesT placesFrom(const std::string& text) {
    PlacesT p;
    if (!placesFromText(text, p)) {
        throw std::runtime_error("places table does not read: " + text);
    }
    return p;
}
