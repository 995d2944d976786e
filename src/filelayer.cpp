// The file layer of the system: the one place that opens, creates, locks,
// syncs, replaces and removes files.
#include "filelayer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>

#include "helpers.hpp"
#include "process.hpp"
#include "streams.hpp"

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr) {
        std::fclose(f);
    }
    std::free(buffer);
}

StatusT closeFile(FilePtr& f, const std::string& name) {
    char* buffer = f.get_deleter().buffer;
    f.get_deleter().buffer = nullptr;
    std::FILE* raw = f.release();
    StatusT status;
    if (raw != nullptr && std::fclose(raw) != 0) {
        status = lastSystemError(name);
    }
    std::free(buffer);
    return status;
}

namespace {

constexpr const char* NOT_REGULAR = "Not a regular file";

// Files are read whole; a larger buffer than the block size saves most of
// the system calls. Without memory for it the stream keeps the library's own.
FilePtr withBuffer(std::FILE* f) {
    constexpr std::size_t size = 1 << 16;
    if (f == nullptr) {
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer != nullptr && std::setvbuf(f, buffer, _IOFBF, size) != 0) {
        std::free(buffer);
        buffer = nullptr;
    }
    return FilePtr(f, FileCloser{buffer});
}

// A failed fsync is final and never retried: the kernel may already have
// dropped the data it could not write, and a second call would succeed.
bool syncFd(int fd) { return fsync(fd) == 0; }

bool closeFd(int& fd) {
    const int f = fd;
    fd = -1;
    return f < 0 || close(f) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, p, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// --- what is removed when a signal ends the job ---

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
        const bool read = eachEntry(fd, [&](const char* name) {
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                return;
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
        });
        if (!read) {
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

// The names of the job's new and private files: a new file's fresh name or
// a private file, unlinked; a private directory, removed with everything in
// it and named where it cannot be.
enum class DoomT : unsigned char {
    FILE,      // unlinked
    TREE,      // removed with everything in it, named where it cannot be
    IF_EMPTY,  // unlinked while it is still empty: a file this job created for records it never added
};
struct DoomedT {
    char* path;
    DoomT how;
};
constexpr int MAX_DOOMED = 8;
// Written only with the ending signals blocked, read when one comes.
DoomedT doomed[MAX_DOOMED];

void removeDoomed() {
    for (const DoomedT& d : doomed) {
        int err = 0;
        if (d.path == nullptr) {
            continue;
        }
        struct stat st {};
        if (d.how == DoomT::FILE ||
            (d.how == DoomT::IF_EMPTY && lstat(d.path, &st) == 0 && st.st_size == 0)) {
            unlink(d.path);
        } else if (d.how == DoomT::TREE && !removeTree(d.path, err)) {
            tellNotRemovedAtInterruption(d.path, err);
        }
    }
}

// Call with the ending signals blocked.
void doom(const std::string& path, DoomT how) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        atEndingSignal(removeDoomed);
    }
    for (DoomedT& slot : doomed) {
        if (slot.path == nullptr) {
            slot = {strdup(path.c_str()), how};
            return;
        }
    }
}

void spare(const std::string& path) {
    const SignalsBlockedT blocked;
    for (DoomedT& slot : doomed) {
        if (slot.path != nullptr && path == slot.path) {
            std::free(slot.path);
            slot.path = nullptr;
        }
    }
}

// A name beside `target` that nothing has: ".NAME.XXXXXX", the name cut
// so that the whole stays within the system's limit.
std::string freshName(const std::string& target) {
    static std::mt19937_64 gen(std::random_device{}() ^ static_cast<unsigned long>(getpid()));
    const char* const digits = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string base = baseOf(target).substr(0, 200);
    std::string suffix(12, 'x');
    for (char& c : suffix) {
        c = digits[gen() % 62];
    }
    const std::string dir = dirOf(target);
    return (dir == "/" ? "" : dir) + "/." + base + "." + suffix;
}

bool procFdWorks() {
    static const int works = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
    return works == 1;
}

// --- reading ---

// Everything `fd` holds from its start, read into the room `grow(bytes)`
// gives (at least that many bytes, the ones read so far kept); `got` is
// how many were read. Room for one byte more than the size says, so the end
// is met without growing; a file that grows meanwhile is read to its end
// all the same.
template <typename GrowT>
StatusT readAll(int fd, const std::string& name, GrowT grow, std::size_t& got) {
    struct stat st {};
    std::size_t room =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    got = 0;
    for (;;) {
        const std::span<char> buffer = grow(room);
        room = buffer.size();
        const ssize_t n = pread(fd, buffer.data() + got, room - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            got = 0;
            return lastSystemError(name);
        }
        if (n == 0) {
            return StatusKindT::OK;
        }
        got += static_cast<std::size_t>(n);
        if (got == room) {
            room *= 2;
        }
    }
}

StatusT readBytes(int fd, const std::string& name, std::string& bytes) {
    std::size_t got = 0;
    StatusT status = readAll(
        fd, name,
        [&bytes](std::size_t room) {
            bytes.resize(room);
            return std::span<char>(bytes.data(), bytes.size());
        },
        got);
    bytes.resize(got);
    return status;
}

// Straight into the records, so a file is held once.
StatusT readRecordsFd(int fd, const std::string& name, std::vector<CandT>& recs, std::size_t& fragment) {
    std::size_t got = 0;
    StatusT status = readAll(
        fd, name,
        [&recs](std::size_t room) {
            recs.resize((room + sizeof(CandT) - 1) / sizeof(CandT));
            return std::span<char>(reinterpret_cast<char*>(recs.data()), recs.size() * sizeof(CandT));
        },
        got);
    recs.resize(got / sizeof(CandT));
    fragment = got % sizeof(CandT);
    return status;
}

// A regular file open for reading, or -1 with the reason in `why`.
int openRegularFd(const std::string& name, StatusT& why) {
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = lastSystemError(name);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = lastSystemError(name);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? systemError(name, EISDIR) : fileError(name, NOT_REGULAR);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Gathers recs[order[k]] into blocks of at most GATHER_BLOCK bytes, hands
// each to `each`, then to `put`, which returns false when the block is not
// written, and then to `written`.
constexpr std::size_t GATHER_BLOCK = std::size_t{1} << 18;

template <typename PutT>
bool gatherBlocks(const CandT* recs, std::span<const uint32_t> order, const GatheredT& each,
                  const GatheredT& written, PutT put) {
    constexpr std::size_t PER_BLOCK = GATHER_BLOCK / sizeof(CandT);
    const std::size_t room = std::min(order.size(), PER_BLOCK);
    if (room == 0) {
        return true;
    }
    const auto block = std::make_unique_for_overwrite<CandT[]>(room);
    constexpr std::size_t AHEAD = 16;
    for (std::size_t k = 0; k < order.size();) {
        const std::size_t first = k;
        const std::size_t n = std::min(room, order.size() - k);
        for (std::size_t i = 0; i < n; ++i, ++k) {
            if (k + AHEAD < order.size()) {
                // A record spans two or three cache lines: its first and last.
                const char* const ahead = reinterpret_cast<const char*>(&recs[order[k + AHEAD]]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + sizeof(CandT) - 1);
            }
            block[i] = recs[order[k]];
        }
        if (each) {
            each(std::span<CandT>(block.get(), n), first);
        }
        if (!put(bytesOf(block.get(), n))) {
            return false;
        }
        if (written) {
            written(std::span<CandT>(block.get(), n), first);
        }
    }
    return true;
}

// The write-back of a large new file started while it is written, a stretch
// at a time, so that it overlaps the work that follows and the sync at the
// commit finds less to do. Only a hint: whether it fails matters not, the
// sync reports what went wrong.
struct WriteBackT {
    static constexpr long long STRETCH = 8LL << 20;
    static constexpr long long LARGE = 4LL << 20;  // smaller files wait for their sync
    int fd;
    long long written = 0;
    long long started = 0;
    void start() {
        if (written > started) {
            sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    }
    void wrote(std::size_t bytes) {
        written += static_cast<long long>(bytes);
        if (written - started >= STRETCH) {
            start();
        }
    }
    // `bytes` written whole, and noted.
    bool put(std::string_view bytes) {
        if (!writeAll(fd, bytes.data(), bytes.size())) {
            return false;
        }
        wrote(bytes.size());
        return true;
    }
    void atEnd() {
        if (written >= LARGE) {
            start();
        }
    }
};

// --- candidate files held by one job ---

// Follows symbolic links from `name` to the file itself, which need not
// exist yet: a link's target is read relative to the link's directory.
StatusT resolveLinks(const std::string& name, std::string& path) {
    path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return StatusKindT::OK;
            }
            return lastSystemError(name);
        }
        if (!S_ISLNK(st.st_mode)) {
            return StatusKindT::OK;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t len = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (len < 0) {
            return lastSystemError(name);
        }
        const std::string to(buf.data(), static_cast<std::size_t>(len));
        if (to.starts_with('/')) {
            path = to;
        } else {
            path = dirOf(path);
            path += '/';
            path += to;
        }
    }
    return systemError(name, ELOOP);
}

// --- new files beside the ones they replace ---

struct OwnerT {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    bool setOwner;
};

OwnerT ownerOf(const HeldFileT& held, bool withOwner) {
    return {static_cast<mode_t>(held.mode & 0777), held.uid, held.gid, withOwner};
}

// Fails when `target` is a directory or its directory cannot be written.
StatusT createScratch(const std::string& target, const OwnerT& owner, ScratchT& scratch, bool nameless) {
    scratch.target = target;
    scratch.label = target + " (new copy)";
    scratch.shown = target;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return systemError(target, EISDIR);
    }
    const std::string dir = dirOf(target);
    if (nameless && procFdWorks()) {
        scratch.fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        scratch.anonymous = scratch.fd >= 0;
        // Filesystems without unnamed files say so in several ways.
        if (scratch.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return lastSystemError("directory of " + target);  // what refuses a new file
        }
    }
    if (scratch.fd < 0) {
        const SignalsBlockedT blocked;
        for (int attempt = 0; attempt < 100 && scratch.fd < 0; ++attempt) {
            const std::string name = freshName(target);
            scratch.fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (scratch.fd >= 0) {
                scratch.tempPath = name;
                doom(name, DoomT::FILE);
            } else if (errno != EEXIST) {
                return lastSystemError("directory of " + target);
            }
        }
        if (scratch.fd < 0) {
            return lastSystemError("directory of " + target);
        }
    }
    // Only a process that may change the owner does; others keep their own.
    if (owner.setOwner && (owner.uid != geteuid() || owner.gid != getegid())) {
        if (fchown(scratch.fd, owner.uid, owner.gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(scratch.fd, static_cast<uid_t>(-1), owner.gid);
        }
    }
    if (fchmod(scratch.fd, owner.mode) != 0) {
        return lastSystemError(scratch.label);
    }
    return StatusKindT::OK;
}

// The new copy of a held file: it is locked like the held file, so the lock
// stays on whatever file the name reaches.
StatusT createReplacement(const HeldFileT& held, ScratchT& scratch, bool nameless) {
    StatusT made = createScratch(held.path, ownerOf(held, true), scratch, nameless);
    if (!made.ok()) {
        return made;
    }
    scratch.label = held.name + " (new copy)";
    scratch.shown = held.name;
    // Locked before it gets the name, so no job finds it free.
    if (flock(scratch.fd, LOCK_EX | LOCK_NB) != 0) {
        return lastSystemError(scratch.label);
    }
    return StatusKindT::OK;
}

// Where a scratch file goes: the name of its open file for linkat, where it
// has no name of its own, and a fresh name to link it under first.
struct NamesT {
    std::string self;
    std::string fresh;
};

NamesT namesFor(const ScratchT& scratch) {
    if (!scratch.anonymous) {
        return {};
    }
    return {"/proc/self/fd/" + std::to_string(scratch.fd), freshName(scratch.target)};
}

// Gives the scratch file the name of its target, replacing what was there.
bool renameIn(ScratchT& scratch, NamesT& names) {
    if (scratch.anonymous) {
        // Linked under a fresh name first: link cannot replace a file.
        for (int attempt = 0; attempt < 100 && scratch.tempPath.empty(); ++attempt) {
            if (linkat(AT_FDCWD, names.self.c_str(), AT_FDCWD, names.fresh.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                scratch.tempPath.swap(names.fresh);
                doom(scratch.tempPath, DoomT::FILE);  // the renames run with the signals blocked
            } else if (errno != EEXIST) {
                return false;
            } else {
                names.fresh = freshName(scratch.target);
            }
        }
        if (scratch.tempPath.empty()) {
            return false;
        }
    }
    if (rename(scratch.tempPath.c_str(), scratch.target.c_str()) != 0) {
        return false;
    }
    scratch.replaced = true;
    spare(scratch.tempPath);
    scratch.tempPath.clear();
    return true;
}

// The directories of the targets, each opened once for its sync.
struct DirsT {
    std::vector<std::string> names;
    std::vector<int> fds;
    DirsT() = default;
    DirsT(const DirsT&) = delete;
    DirsT& operator=(const DirsT&) = delete;
    ~DirsT() {
        for (int& fd : fds) {
            closeFd(fd);
        }
    }
};

StatusT openDirs(const std::vector<ScratchT*>& scratches, DirsT& dirs) {
    for (const ScratchT* s : scratches) {
        const std::string dir = dirOf(s->target);
        bool seen = false;
        for (const std::string& d : dirs.names) {
            seen = seen || d == dir;
        }
        if (seen) {
            continue;
        }
        dirs.names.push_back(dir);
        dirs.fds.push_back(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirs.fds.back() < 0) {
            return lastSystemError(dir);
        }
    }
    return StatusKindT::OK;
}

// `why`, and then which of the targets were replaced (the first `done`) and
// which not, where some were.
StatusT notAllReplaced(const std::vector<ScratchT*>& scratches, std::size_t done, const StatusT& why) {
    if (done == 0) {
        return why;
    }
    std::string text = statusText(why) + "replaced:";
    for (std::size_t i = 0; i < scratches.size(); ++i) {
        if (i == done) {
            text += "; not replaced:";
        }
        text += (i == 0 || i == done ? " " : ", ") + scratches[i]->shown;
    }
    text += "\na crash may still bring back the old files: their directory was not synced\n";
    return failure(text, why.kind);
}

// What a signal after the commit tells: the job is done, whatever ends it.
std::string completeText(const std::vector<ScratchT*>& scratches) {
    std::string text = "the job was complete when the signal came: ";
    appendListed(text, scratches.size(),
                 [&scratches](std::size_t i) -> const std::string& { return scratches[i]->shown; });
    text += scratches.size() == 1 ? " was replaced\n" : " were replaced\n";
    // Said straight to the error stream's descriptor: shown as it shows it.
    if (hasControls(text)) {
        return controlsShown(text, ControlsT::SHOWN);
    }
    return text;
}

// The job's last word, in a string that outlives every destructor; made
// by the first call, which a commit makes before its renames.
std::string& lastWord() {
    static auto* const word = new std::string;
    return *word;
}

// From the first rename on, the job says what it has done: `text` goes
// with any signal that ends it from now on. Takes no memory; call with the
// signals blocked.
void tellFromNowOn(std::string& text) {
    lastWord().swap(text);
    tellAtEndingSignal(lastWord().c_str());
}

StatusT commitScratches(const std::vector<ScratchT*>& scratches) {
    for (ScratchT* s : scratches) {
        if (!syncFd(s->fd)) {
            return lastSystemError(s->label);
        }
    }
    DirsT dirs;
    StatusT status = openDirs(scratches, dirs);
    std::vector<NamesT> names;
    names.reserve(scratches.size());
    for (const ScratchT* s : scratches) {
        names.push_back(namesFor(*s));
    }
    std::string complete = completeText(scratches);
    lastWord();
    if (!status.ok()) {
        return status;
    }
    // A signal from here on waits until every file is in place and the
    // directory synced, and is then told what was done.
    const SignalsBlockedT blocked;
    for (std::size_t i = 0; i < scratches.size(); ++i) {
        if (!renameIn(*scratches[i], names[i])) {
            status = notAllReplaced(scratches, i, lastSystemError(scratches[i]->target));
            // Said from here on should a signal come before the program says it.
            std::string told = controlsShown(statusText(status), ControlsT::SHOWN);
            tellFromNowOn(told);
            return status;
        }
    }
    for (std::size_t i = 0; i < dirs.fds.size(); ++i) {
        if (!syncFd(dirs.fds[i]) || !closeFd(dirs.fds[i])) {
            status = notAllReplaced(scratches, scratches.size(), lastSystemError(dirs.names[i]));
            std::string told = controlsShown(statusText(status), ControlsT::SHOWN);
            tellFromNowOn(told);
            return status;
        }
    }
    tellFromNowOn(complete);
    return StatusKindT::OK;
}

// After its commit, the held file is the replacement, locked by `held`.
void holdReplacement(HeldFileT& held, ScratchT& scratch) {
    // A job that opened the old file finds it locked, or finds on checking
    // that the name has moved on to this one, which is locked too.
    closeFd(held.fd);
    held.fd = scratch.fd;
    scratch.fd = -1;
    struct stat st {};
    if (fstat(held.fd, &st) == 0) {
        held.size = static_cast<long long>(st.st_size);
    }
}

}  // namespace

HeldFileT::~HeldFileT() { closeFd(fd); }

ScratchT::~ScratchT() {
    closeFd(fd);
    if (!tempPath.empty()) {
        unlink(tempPath.c_str());
        spare(tempPath);
    }
}

StatusT FileLayerT::mapRecords(const HeldFileT& held, RecordsT& recs, std::size_t& fragment) {
    recs.clear();
    return readRecords(held, recs.copy, fragment);
}

StatusT FileLayerT::unchangedSinceMapped(const std::string& /*name*/, const RecordsT& /*recs*/,
                                         const char* /*outcome*/) {
    return StatusKindT::OK;
}

StatusT FileLayerT::mapRecordsOf(const std::string& name, std::size_t most, RecordsT& recs,
                                 std::size_t& fragment) {
    recs.clear();
    return readRecordsOf(name, most, recs.copy, fragment);
}

StatusT FileLayerT::writeGathered(const ScratchT& scratch, const CandT* recs, std::span<const uint32_t> order,
                                  const GatheredT& each, const GatheredT& written) {
    StatusT status;
    gatherBlocks(recs, order, each, written, [&](std::string_view bytes) {
        status = write(scratch, bytes);
        return status.ok();
    });
    return status;
}

PrivateT::~PrivateT() {
    if (files != nullptr) {
        files->removePrivate(*this);
    }
}

FileKindT SystemFilesT::kindOf(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
        return errno == ENOENT ? FileKindT::MISSING : FileKindT::OTHER;
    }
    return S_ISREG(st.st_mode)   ? FileKindT::REGULAR
           : S_ISDIR(st.st_mode) ? FileKindT::DIRECTORY
                                 : FileKindT::OTHER;
}

FilePtr SystemFilesT::openRegular(const std::string& name, StatusT& why) {
    const int fd = openRegularFd(name, why);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "r");
    if (f == nullptr) {
        why = lastSystemError(name);
        close(fd);
    }
    return withBuffer(f);
}

FilePtr SystemFilesT::openText(const std::string& name, StatusT& why) {
    FilePtr f = withBuffer(std::fopen(name.c_str(), "r"));
    if (!f) {
        why = lastSystemError(name);
    }
    return f;
}

namespace {

// `read(fd)` of the regular file `name` open for its records: a bare
// TOO_BIG when its size says more than `most` records.
template <typename ReadT>
StatusT readRecordsNamed(const std::string& name, std::size_t most, ReadT read) {
    StatusT why;
    const int fd = openRegularFd(name, why);
    if (fd < 0) {
        return why;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) / sizeof(CandT) > most) {
        close(fd);
        return StatusKindT::TOO_BIG;
    }
    StatusT status = read(fd);
    close(fd);
    return status;
}

}  // namespace

StatusT SystemFilesT::readRecordsOf(const std::string& name, std::size_t most, std::vector<CandT>& recs,
                                    std::size_t& fragment) {
    recs.clear();
    fragment = 0;
    return readRecordsNamed(name, most, [&](int fd) { return readRecordsFd(fd, name, recs, fragment); });
}

HoldResultT SystemFilesT::hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) {
    held.name = name;
    why = resolveLinks(name, held.path);
    if (!why.ok()) {
        return HOLD_CANNOT_OPEN;
    }
    // A replacement between opening and locking gives another file to lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        closeFd(held.fd);
        struct stat st {};
        if (lstat(held.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            why = S_ISDIR(st.st_mode) ? systemError(held.path, EISDIR) : fileError(held.path, NOT_REGULAR);
            return HOLD_CANNOT_OPEN;
        }
        // O_NOFOLLOW: a link put there since is refused, never followed.
        const int flags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
        held.fd = open(held.path.c_str(), flags, 0666);
        if (held.fd < 0) {
            why = lastSystemError(held.path);
            return HOLD_CANNOT_OPEN;
        }
        if (fstat(held.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = fileError(held.path, NOT_REGULAR);
            closeFd(held.fd);
            return HOLD_CANNOT_OPEN;
        }
        if (flock(held.fd, LOCK_EX | LOCK_NB) != 0) {
            why = lastSystemError(held.path);
            closeFd(held.fd);
            return why.err == EWOULDBLOCK ? HOLD_IN_USE : HOLD_CANNOT_OPEN;
        }
        struct stat now {};
        if (lstat(held.path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            fcntl(held.fd, F_SETFL, fcntl(held.fd, F_GETFL) & ~O_NONBLOCK);
            held.mode = st.st_mode & 07777;
            held.uid = st.st_uid;
            held.gid = st.st_gid;
            held.size = static_cast<long long>(st.st_size);
            return HOLD_OK;
        }
    }
    why = systemError(held.path, EAGAIN);
    closeFd(held.fd);
    return HOLD_CANNOT_OPEN;
}

StatusT SystemFilesT::readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) {
    return readRecordsFd(held.fd, held.name, recs, fragment);
}

namespace {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a count of records is no descriptor
void unmapRecords(const CandT* at, std::size_t count, int fd) {
    munmap(const_cast<CandT*>(at), count * sizeof(CandT));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    closeFd(fd);
}

// What tells a file's records changed: its size and its time of
// modification (a new mode or link moves only the time of change).
void stampOf(const struct stat& st, long long (&stamp)[2]) {
    stamp[0] = static_cast<long long>(st.st_size);
    stamp[1] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The records of the file open as `fd`, mapped where it maps, else read.
StatusT mapRecordsFd(int fd, const std::string& name, RecordsT& recs, std::size_t& fragment) {
    recs.clear();
    fragment = 0;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return lastSystemError(name);
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t count = size / sizeof(CandT);
    // The file's own pages, taken at once: nothing copied, nothing zeroed.
    // A file that says it holds no record (one of /proc) is read as it is.
    void* at = count == 0
                   ? MAP_FAILED
                   : mmap(nullptr, count * sizeof(CandT), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    const int kept = at == MAP_FAILED ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) {
        if (at != MAP_FAILED) {
            munmap(at, count * sizeof(CandT));
        }
        return readRecordsFd(fd, name, recs.copy, fragment);
    }
    // Kept as long as the handler may read it, to the very end.
    static char busWord[PATH_MAX + 64];
    endAtBusError(nullptr);
    // Said straight to the error stream's descriptor: shown as it shows it.
    const std::string word =
        controlsShown(name + ": cut short by another program: nothing was changed\n", ControlsT::SHOWN);
    std::snprintf(busWord, sizeof busWord, "%s", word.c_str());
    endAtBusError(busWord);
    fragment = size % sizeof(CandT);
    stampOf(st, recs.mappedStamp);
    recs.mappedFd = kept;
    recs.mapped = static_cast<const CandT*>(at);
    recs.mappedCount = count;
    recs.unmap = unmapRecords;
    return StatusKindT::OK;
}

}  // namespace

StatusT SystemFilesT::mapRecords(const HeldFileT& held, RecordsT& recs, std::size_t& fragment) {
    return mapRecordsFd(held.fd, held.name, recs, fragment);
}

StatusT SystemFilesT::unchangedSinceMapped(const std::string& name, const RecordsT& recs,
                                           const char* outcome) {
    if (recs.mapped == nullptr) {
        return StatusKindT::OK;
    }
    struct stat st {};
    if (fstat(recs.mappedFd, &st) != 0) {
        return lastSystemError(name);
    }
    long long now[2] = {};
    stampOf(st, now);
    if (std::equal(std::begin(now), std::end(now), std::begin(recs.mappedStamp))) {
        return StatusKindT::OK;
    }
    return failure(name + ": changed by another program while the job read it: " + outcome + "\n",
                   StatusKindT::FAILED);
}

StatusT SystemFilesT::mapRecordsOf(const std::string& name, std::size_t most, RecordsT& recs,
                                   std::size_t& fragment) {
    recs.clear();
    fragment = 0;
    // The mapping stays when the descriptor goes.
    return readRecordsNamed(name, most, [&](int fd) { return mapRecordsFd(fd, name, recs, fragment); });
}

StatusT SystemFilesT::append(HeldFileT& held, std::string_view bytes) {
    if (!writeAll(held.fd, bytes.data(), bytes.size())) {
        return lastSystemError(held.name);
    }
    held.size += static_cast<long long>(bytes.size());
    return StatusKindT::OK;
}

void SystemFilesT::cutBack(HeldFileT& held, long long size) {
    if (ftruncate(held.fd, static_cast<off_t>(size)) == 0 &&
        lseek(held.fd, static_cast<off_t>(size), SEEK_SET) >= 0 && syncFd(held.fd)) {
        held.size = size;
    }
}

StatusT SystemFilesT::sync(HeldFileT& held) {
    return syncFd(held.fd) ? StatusT{} : lastSystemError(held.name);
}

void SystemFilesT::remove(HeldFileT& held) {
    struct stat mine {};
    struct stat named {};
    if (held.fd >= 0 && fstat(held.fd, &mine) == 0 && mine.st_size == 0 &&
        lstat(held.path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
        unlink(held.path.c_str());
    }
    closeFd(held.fd);
}

void SystemFilesT::removeAtSignalIfEmpty(const HeldFileT& held) {
    const SignalsBlockedT blocked;
    doom(held.path, DoomT::IF_EMPTY);
}

StatusT SystemFilesT::create(const HeldFileT& held, const char* suffix, ScratchT& scratch) {
    return *suffix == '\0' ? createReplacement(held, scratch, unnamedScratch)
                           : createScratch(held.name + suffix, ownerOf(held, false), scratch, unnamedScratch);
}

StatusT SystemFilesT::write(const ScratchT& scratch, std::string_view bytes) {
    // A large file in stretches, the write-back of each started as the next
    // is written.
    const off_t at = lseek(scratch.fd, 0, SEEK_CUR);
    WriteBackT writeBack{scratch.fd, at, at};
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(bytes.size() - done, static_cast<std::size_t>(WriteBackT::STRETCH));
        if (!writeBack.put(bytes.substr(done, n))) {
            return lastSystemError(scratch.label);
        }
        done += n;
    }
    writeBack.atEnd();
    return StatusKindT::OK;
}

StatusT SystemFilesT::writeGathered(const ScratchT& scratch, const CandT* recs,
                                    std::span<const uint32_t> order, const GatheredT& each,
                                    const GatheredT& written) {
    WriteBackT writeBack{scratch.fd};
    const bool whole = gatherBlocks(recs, order, each, written,
                                    [&](std::string_view bytes) { return writeBack.put(bytes); });
    if (!whole) {
        return lastSystemError(scratch.label);
    }
    writeBack.atEnd();
    return StatusKindT::OK;
}

StatusT SystemFilesT::commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) {
    StatusT status = commitScratches(scratches);
    for (ScratchT* s : scratches) {
        if (status.ok() && s->target == held.path) {
            holdReplacement(held, *s);
            break;
        }
    }
    return status;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name is no text
StatusT SystemFilesT::makePrivateDir(const std::string& prefix, const std::string& fileName,
                                     const std::string& text, PrivateT& priv) {
    const std::string base = tmpDir();
    int fd = -1;
    {
        // A directory of its own, mode 0700: whatever another program leaves
        // beside the file (a backup, a swap file) stays this user's, and once
        // the directory is gone nothing can write the file again.
        const SignalsBlockedT blocked;
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return lastSystemError(base);
        }
        priv.dir = pattern;
        priv.files = this;
        doom(priv.dir, DoomT::TREE);
        const std::string name = priv.dir + "/" + fileName;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return lastSystemError(priv.dir);
        }
        priv.path = name;
    }
    // The umask may have taken the owner's own bits.
    if (fchmod(fd, 0600) != 0 || !writeAll(fd, text.data(), text.size())) {
        StatusT failed = lastSystemError(priv.path);
        close(fd);
        return failed;
    }
    return close(fd) == 0 ? StatusT{} : lastSystemError(priv.path);
}

StatusT SystemFilesT::readPrivate(const PrivateT& priv, std::string& bytes) {
    bytes.clear();
    const int fd = open(priv.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        StatusT failed = lastSystemError(priv.path);
        if (fd >= 0) {
            close(fd);
        }
        return failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return fileError(priv.path, "Not a regular file of this user's");
    }
    StatusT status = readBytes(fd, priv.path, bytes);
    close(fd);
    return status;
}

StatusT SystemFilesT::removePrivate(PrivateT& priv) {
    const std::string what = priv.dir;
    priv.files = nullptr;
    if (what.empty()) {
        return StatusKindT::OK;
    }
    int err = 0;
    bool removed = true;
    {
        const SignalsBlockedT blocked;
        removed = removeTree(what.c_str(), err);
    }
    spare(what);
    priv.dir.clear();
    priv.path.clear();
    if (!removed) {
        return failure(what + ": not removed: " + std::strerror(err) + "\n", StatusKindT::FAILED);
    }
    return StatusKindT::OK;
}

SystemFilesT& systemFiles() {
    static SystemFilesT files;
    return files;
}
