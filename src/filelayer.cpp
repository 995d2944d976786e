// The file layer: the one place that opens, creates, locks, syncs, replaces
// and removes files.
#include "filelayer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <type_traits>

#include "report.hpp"
#include "signals.hpp"

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr) {
        std::fclose(f);
    }
    std::free(buffer);
}

namespace {

constexpr const char* NOT_REGULAR = "Not a regular file";

// Candidate files are read and written whole; a larger buffer than the
// block size saves most of the system calls. Without memory for it the
// stream keeps the library's own.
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

std::string dirOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd, p, size);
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

// --- names of scratch files, removed when a signal ends the job ---

constexpr int MAX_NAMED = 8;
// Written only with the ending signals held, read when one comes.
char* namedScratch[MAX_NAMED];

void removeNamed() {
    for (char* path : namedScratch) {
        if (path != nullptr) {
            unlink(path);
        }
    }
}

void installCleanup() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    atEndingSignal(removeNamed);
}

// Call with the ending signals blocked.
void rememberName(const std::string& path) {
    for (char*& slot : namedScratch) {
        if (slot == nullptr) {
            slot = strdup(path.c_str());
            return;
        }
    }
}

void forgetName(const std::string& path) {
    const SignalsBlockedT blocked;
    for (char*& slot : namedScratch) {
        if (slot != nullptr && path == slot) {
            std::free(slot);
            slot = nullptr;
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

}  // namespace

FilePtr openFile(const char* path, const char* mode) { return withBuffer(std::fopen(path, mode)); }

FilePtr openRegular(const char* path, StatusT& why) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = lastSystemError(path);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = lastSystemError(path);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? systemError(path, EISDIR) : fileError(path, NOT_REGULAR);
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "r");
    if (f == nullptr) {
        why = lastSystemError(path);
        close(fd);
    }
    return withBuffer(f);
}

StatusT closeFile(FilePtr& f, const char* name) {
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

StatusT syncFile(std::FILE* f, const char* name) {
    if (std::fflush(f) != 0) {
        return lastSystemError(name);
    }
    const int fd = fileno(f);
    if (fd >= 0 && !syncFd(fd)) {
        return lastSystemError(name);
    }
    return STATUS_OK;
}

bool cutBack(std::FILE* f, long long size) {
    __fpurge(f);
    const int fd = fileno(f);
    return fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0 && syncFd(fd);
}

void guardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Read-only: a write to a closed output fails as it did.
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
}

// --- candidate files held by one job ---

HeldFileT::~HeldFileT() { closeFd(fd); }

namespace {

// Follows symbolic links from `name` to the file itself, which need not
// exist yet: a link's target is read relative to the link's directory.
StatusT resolveLinks(const std::string& name, std::string& path) {
    path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return STATUS_OK;
            }
            return lastSystemError(name);
        }
        if (!S_ISLNK(st.st_mode)) {
            return STATUS_OK;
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

}  // namespace

HoldResultT holdCandidateFile(const std::string& name, bool create, HeldFileT& held, StatusT& why) {
    held.name = name;
    why = resolveLinks(name, held.path);
    if (!isOk(why)) {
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

void discardCreated(HeldFileT& held) {
    struct stat mine {};
    struct stat named {};
    if (held.fd >= 0 && fstat(held.fd, &mine) == 0 && mine.st_size == 0 &&
        lstat(held.path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
        unlink(held.path.c_str());
    }
    closeFd(held.fd);
}

namespace {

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
            return STATUS_OK;
        }
        got += static_cast<std::size_t>(n);
        if (got == room) {
            room *= 2;
        }
    }
}

}  // namespace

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

namespace {

// Straight into the records, so a file is held once.
template <typename RecsT>
StatusT readInto(int fd, const std::string& name, RecsT& recs, std::size_t& fragment) {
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

template <typename RecsT>
StatusT readHeld(const HeldFileT& held, std::size_t maxRecords, RecsT& recs, FileLayerT& files) {
    recs.clear();
    if (held.size % RECORD_SIZE != 0) {
        return notRecords(held.name);
    }
    if (static_cast<unsigned long long>(held.size / RECORD_SIZE) > maxRecords) {
        return failure("Too many records\n", STATUS_TOO_BIG);
    }
    std::size_t fragment = 0;
    StatusT status;
    if constexpr (std::is_same_v<RecsT, RecordsT>) {
        status = files.readRecordsUnzeroed(held, recs, fragment);
    } else {
        status = files.readRecords(held, recs, fragment);
    }
    if (!isOk(status)) {
        recs.clear();
        return status;
    }
    // A size other than the one held is a file changed under us.
    if (fragment != 0 || static_cast<long long>(recs.size()) * RECORD_SIZE != held.size ||
        !allCandidateRecords(recs)) {
        recs.clear();
        return notRecords(held.name);
    }
    return STATUS_OK;
}

}  // namespace

StatusT readRecords(int fd, const std::string& name, std::vector<CandT>& recs, std::size_t& fragment) {
    return readInto(fd, name, recs, fragment);
}

StatusT readRecords(int fd, const std::string& name, RecordsT& recs, std::size_t& fragment) {
    return readInto(fd, name, recs, fragment);
}

StatusT FileLayerT::readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) {
    std::string bytes;
    StatusT status = readWhole(held, bytes);
    recs.clear();
    fragment = isOk(status) ? recordsOf(bytes, recs) : 0;
    return status;
}

StatusT FileLayerT::readRecordsUnzeroed(const HeldFileT& held, RecordsT& recs, std::size_t& fragment) {
    std::vector<CandT> read;
    StatusT status = readRecords(held, read, fragment);
    recs.assign(read.begin(), read.end());
    return status;
}

namespace {

// Gathers recs[order[k]] into blocks of at most BLOCK bytes and hands each
// to `put`, which returns false when the block is not written.
constexpr std::size_t GATHER_BLOCK = std::size_t{1} << 18;

template <typename PutT>
bool gatherBlocks(const CandT* recs, std::span<const uint32_t> order, PutT put) {
    constexpr std::size_t PER_BLOCK = GATHER_BLOCK / sizeof(CandT);
    const std::size_t room = std::min(order.size(), PER_BLOCK);
    if (room == 0) {
        return true;
    }
    const auto block = std::make_unique_for_overwrite<CandT[]>(room);
    constexpr std::size_t AHEAD = 8;
    for (std::size_t k = 0; k < order.size();) {
        const std::size_t n = std::min(room, order.size() - k);
        for (std::size_t i = 0; i < n; ++i, ++k) {
            if (k + AHEAD < order.size()) {
                __builtin_prefetch(&recs[order[k + AHEAD]]);
            }
            block[i] = recs[order[k]];
        }
        if (!put(bytesOf(block.get(), n))) {
            return false;
        }
    }
    return true;
}

}  // namespace

StatusT FileLayerT::writeGathered(const ScratchT& scratch, const CandT* recs,
                                  std::span<const uint32_t> order) {
    StatusT status;
    gatherBlocks(recs, order, [&](std::string_view bytes) {
        status = write(scratch, bytes);
        return isOk(status);
    });
    return status;
}

StatusT readHeldRecords(const HeldFileT& held, std::size_t maxRecords, std::vector<CandT>& recs,
                        FileLayerT& files) {
    return readHeld(held, maxRecords, recs, files);
}

StatusT readHeldRecords(const HeldFileT& held, std::size_t maxRecords, RecordsT& recs, FileLayerT& files) {
    return readHeld(held, maxRecords, recs, files);
}

StatusT inUse(const std::string& name) {
    return failure("Candidate file " + name + " is in use by another run\n", STATUS_FAILED);
}

StatusT notRecords(const std::string& name) {
    return failure(name + ": not a file of candidate records\n", STATUS_FAILED);
}

namespace {

// The file candidates are entered into, counted when a signal ends the entry.
char* entryName = nullptr;
volatile int entryFd = -1;

void tellEntryCount() {
    struct stat st {};
    if (entryFd >= 0 && entryName != nullptr && fstat(entryFd, &st) == 0) {
        tellStoredAtInterruption(entryName, st.st_size / RECORD_SIZE);
    }
}

}  // namespace

void countEntryAtInterruption(const HeldFileT& held) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        atEndingSignal(tellEntryCount);
    }
    const SignalsBlockedT blocked;
    std::free(entryName);
    entryName = strdup(held.name.c_str());
    entryFd = held.fd;
}

void stopCountingEntry() {
    const SignalsBlockedT blocked;
    entryFd = -1;
    std::free(entryName);
    entryName = nullptr;
}

FilePtr entryStream(const HeldFileT& held, StatusT& why) {
    const int fd = dup(held.fd);
    std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "r+b");
    if (f == nullptr) {
        why = lastSystemError(held.name);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    return withBuffer(f);
}

// --- scratch files ---

ScratchT::~ScratchT() {
    closeFd(fd);
    if (!tempPath.empty()) {
        unlink(tempPath.c_str());
        forgetName(tempPath);
    }
}

OwnerT ownerOf(const HeldFileT& held, bool withOwner) {
    return {static_cast<mode_t>(held.mode & 0777), held.uid, held.gid, withOwner};
}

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
        installCleanup();
        const SignalsBlockedT blocked;
        for (int attempt = 0; attempt < 100 && scratch.fd < 0; ++attempt) {
            const std::string name = freshName(target);
            scratch.fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (scratch.fd >= 0) {
                scratch.tempPath = name;
                rememberName(name);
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
    return STATUS_OK;
}

StatusT createReplacement(const HeldFileT& held, ScratchT& scratch) {
    StatusT made = createScratch(held.path, ownerOf(held, true), scratch);
    if (!isOk(made)) {
        return made;
    }
    scratch.label = held.name + " (new copy)";
    scratch.shown = held.name;
    // Locked before it gets the name, so no job finds it free.
    if (flock(scratch.fd, LOCK_EX | LOCK_NB) != 0) {
        return lastSystemError(scratch.label);
    }
    return STATUS_OK;
}

StatusT readScratch(const ScratchT& scratch, std::vector<CandT>& recs) {
    std::size_t fragment = 0;
    return readRecords(scratch.fd, scratch.label, recs, fragment);
}

namespace {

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
    forgetName(scratch.tempPath);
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
    return STATUS_OK;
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
    return failure(text, why.exit);
}

}  // namespace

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
    if (!isOk(status)) {
        return status;
    }
    const SignalsBlockedT blocked;
    for (std::size_t i = 0; i < scratches.size(); ++i) {
        if (!renameIn(*scratches[i], names[i])) {
            return notAllReplaced(scratches, i, lastSystemError(scratches[i]->target));
        }
    }
    for (std::size_t i = 0; i < dirs.fds.size(); ++i) {
        if (!syncFd(dirs.fds[i]) || !closeFd(dirs.fds[i])) {
            return notAllReplaced(scratches, scratches.size(), lastSystemError(dirs.names[i]));
        }
    }
    return STATUS_OK;
}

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

StatusT replaceRecords(HeldFileT& held, const std::vector<CandT>& recs, FileLayerT& files) {
    ScratchT scratch;
    StatusT status = files.create(held, "", scratch);
    if (isOk(status)) {
        status = files.write(scratch, bytesOf(recs.data(), recs.size()));
    }
    return isOk(status) ? files.commit(held, {&scratch}) : status;
}

namespace {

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
    void atEnd() {
        if (written >= LARGE) {
            start();
        }
    }
};

struct SystemFilesT : FileLayerT {
    HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) override {
        return holdCandidateFile(name, create, held, why);
    }
    StatusT readWhole(const HeldFileT& held, std::string& bytes) override {
        return readBytes(held.fd, held.name, bytes);
    }
    StatusT readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) override {
        return ::readRecords(held.fd, held.name, recs, fragment);
    }
    StatusT readRecordsUnzeroed(const HeldFileT& held, RecordsT& recs, std::size_t& fragment) override {
        return ::readRecords(held.fd, held.name, recs, fragment);
    }
    StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) override {
        return *suffix == '\0' ? createReplacement(held, scratch)
                               : createScratch(held.name + suffix, ownerOf(held, false), scratch);
    }
    StatusT write(const ScratchT& scratch, std::string_view bytes) override {
        return writeAll(scratch.fd, bytes.data(), bytes.size()) ? StatusT{} : lastSystemError(scratch.label);
    }
    StatusT writeGathered(const ScratchT& scratch, const CandT* recs,
                          std::span<const uint32_t> order) override {
        WriteBackT writeBack{scratch.fd};
        const bool written = gatherBlocks(recs, order, [&](std::string_view bytes) {
            if (!writeAll(scratch.fd, bytes.data(), bytes.size())) {
                return false;
            }
            writeBack.wrote(bytes.size());
            return true;
        });
        if (!written) {
            return lastSystemError(scratch.label);
        }
        writeBack.atEnd();
        return STATUS_OK;
    }
    StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) override {
        StatusT status = commitScratches(scratches);
        for (ScratchT* s : scratches) {
            if (isOk(status) && s->target == held.path) {
                holdReplacement(held, *s);
                break;
            }
        }
        return status;
    }
    void remove(HeldFileT& held) override { discardCreated(held); }
};

}  // namespace

FileLayerT& systemFiles() {
    static SystemFilesT files;
    return files;
}
