// Test helpers: scratch directories, files as strings, records, and runs of
// the built program in a directory of their own.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common.hpp"
#include "places.hpp"
#include "record.hpp"

// A fresh directory under the system's temporary area, removed afterwards.
// `work` is where a run starts; the run's own stdin/stdout/stderr files lie
// beside it, so the program never sees them.
struct TempDir {
    std::string root;
    std::string work;
    explicit TempDir(const char* base = nullptr);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string at(const std::string& name) const { return work + "/" + name; }
};

// An environment variable of this process set for a while, as it was
// again afterwards: what one test sets must not reach the next.
struct EnvSetT {
    std::string name;
    bool had = false;
    std::string was;
    EnvSetT(const std::string& name, const std::string& value);
    ~EnvSetT();
    EnvSetT(const EnvSetT&) = delete;
    EnvSetT& operator=(const EnvSetT&) = delete;
};

// The bytes of a file; a file that does not exist fails the test, so a
// missing file never passes for an empty one.
std::string readFile(const std::string& path);
// The same for a file that may not be there yet: empty then.
std::string readFileIfAny(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> filesIn(const std::string& dir);
// The candidate names in a file of records, in file order.
std::vector<std::string> namesIn(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// A record as the entry would make it.
CandT makeCand(const char* name, const char* opt, double bac, double avg);
std::string recordBytes(const std::vector<CandT>& recs);
std::vector<CandT> parseRecords(const std::string& bytes);

struct RunOptions {
    std::string input;          // standard input
    long fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes; SIGXFSZ left as it is
    long descriptorLimit = -1;  // RLIMIT_NOFILE: descriptors below this number
    bool asNobody = false;      // drop to an unprivileged user (needs root)
    long killAfterMicros = -1;  // end the run after this long with killSignal
    int killSignal = SIGKILL;
    bool noArgv0 = false;    // start with an empty argument vector
    std::string stdoutPath;  // where standard output goes, if not captured
    std::string program = ADMISSION_BIN;
    bool closeStdin = false;  // start with descriptor 0, 1 or 2 closed
    bool closeStdout = false;
    bool closeStderr = false;
    unsigned timeoutSeconds = 60;     // SIGALRM ends a run that hangs
    std::vector<std::string> env;     // NAME=value added to the environment
    bool stdoutToClosedPipe = false;  // standard output a pipe nobody reads
    bool sigpipeIgnored = false;      // start with SIGPIPE ignored, as some shells do
    bool feedByPipe = false;          // standard input a pipe, written by StartedRun::send
    // Runs in the new process right before the program starts: what a test
    // needs done there, or the test's own code to end by a signal.
    std::function<void()> beforeExec;
};

// A command line with the status and error stream it must give.
struct CommandCase {
    std::vector<std::string> args;
    int status;
    std::string err;
};

struct RunResult {
    int status = -1;  // exit status, or -1 when a signal ended the run
    int signal = 0;
    std::string out;
    std::string err;
};

// The admission program (or options.program, looked up on PATH when it has
// no slash) started in `dir.work` with the given arguments, going on while
// the test does other things. Its standard streams are files in `dir.root`
// of its own, so runs at once in one directory keep theirs apart.
struct StartedRun {
    pid_t pid = -1;
    int feed = -1;        // the write end of standard input, with feedByPipe
    std::string errPath;  // its error stream, to be read while it runs
    StartedRun(const TempDir& dir, const std::vector<std::string>& args, const RunOptions& options = {});
    ~StartedRun();  // a run not finished is killed
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;
    // Writes to its standard input.
    void send(const std::string& text) const;
    // Ends its standard input and waits for its end.
    RunResult finish();

private:
    int reap() noexcept;  // ends its input, waits: its wait status
    const TempDir& dir_;
    RunOptions options_;
    std::string outPath_;
};

// The same run waited for.
RunResult runAdmission(const TempDir& dir, const std::vector<std::string>& args,
                       const RunOptions& options = {});
bool runningAsRoot();
// Waits up to five seconds for `done` to be true; false when it never is.
bool waitUntil(const std::function<bool()>& done);
// True while the process `pid` holds a lock on a file (a job at work on it).
bool holdsALock(pid_t pid);

// True when the environment variable CI is set and not empty.
bool ciIsSet();
// True where strace is installed and may trace (ptrace allowed).
bool straceWorks();

// Skips a test where something it needs (a tool) is not `available`, but
// fails it under CI, which installs everything the tests need.
#define SKIP_UNLESS(available, what)                                     \
    do {                                                                 \
        if (!(available)) {                                              \
            if (ciIsSet()) {                                             \
                FAIL() << (what) << " is not available and CI is set";   \
            }                                                            \
            GTEST_SKIP() << (what) << " is not available: test skipped"; \
        }                                                                \
    } while (0)

// "code name seats" lines after a count line.
std::string placesFile(const std::vector<std::string>& lines);

// What `write` puts on a stream, caught in memory.
std::string captured(const std::function<void(std::FILE*)>& write);

// The rows of RFC 4180 CSV with CRLF line ends, fields unquoted.
std::vector<std::vector<std::string>> parseCsv(const std::string& text, char delim = ',');

// The places table that `text` gives as "Places.txt"; a test fails when it
// does not read.
PlacesT placesFrom(const std::string& text);
