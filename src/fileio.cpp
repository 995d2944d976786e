/*
 * Stdio streams and POSIX calls joined so that a file can be written under a scratch name and then
 * put in place whole. A writer gets its stream from createScratch, pushes the data out with
 * syncFile, closes it with closeFile, and hands the name to replaceFile, which renames it and
 * syncs the directory; the order matters, since a rename before the sync could leave the new name
 * on data that never reached the disk. Opening, querying and removing report through the result
 * and errno alone, while closing, syncing and replacing also print the reason. Line reading stands
 * apart and keeps no state between calls.
 */
#include "fileio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

static bool isStandard(const std::FILE* f) { return f == stdin || f == stdout || f == stderr; }

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr && !isStandard(f)) {
        std::fclose(f);
    }
    // Freed only after fclose, which may still flush data out of this buffer.
    std::free(buffer);
}

// Candidate files are read and written whole; a larger buffer than the
// block size saves most of the system calls. Without memory for it the
// stream keeps the library's own.
static FilePtr withBuffer(std::FILE* f) {
    constexpr std::size_t size = 1 << 16;
    // A failed open passes straight through with its errno, so callers can wrap the result of
    // fopen or fdopen unchecked.
    if (f == nullptr) {
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(size));
    // setvbuf is only allowed before any other operation on the stream, so this has to follow the
    // open directly.
    if (buffer != nullptr && std::setvbuf(f, buffer, _IOFBF, size) != 0) {
        std::free(buffer);
        buffer = nullptr;
    }
    return FilePtr(f, FileCloser{buffer});
}

FilePtr openFile(const char* path, const char* mode) { return withBuffer(std::fopen(path, mode)); }

bool closeFile(FilePtr& f, const char* name) {
    // release() does not run the deleter, so the buffer is taken out first and freed by hand
    // below. `f` is null afterwards, even when the close fails.
    char* buffer = f.get_deleter().buffer;
    f.get_deleter().buffer = nullptr;
    std::FILE* raw = f.release();
    bool ok = true;
    if (raw != nullptr && !isStandard(raw) && std::fclose(raw) != 0) {
        std::perror(name);
        ok = false;
    }
    std::free(buffer);
    return ok;
}

// A failed fsync is final and never retried: the kernel may already have
// dropped the data it could not write, and a second call would succeed.
static bool syncFd(int fd) { return fsync(fd) == 0; }

bool syncFile(std::FILE* f, const char* name) {
    // fsync covers only what the kernel has been given, so the stream's own buffer must be flushed
    // first.
    if (std::fflush(f) != 0) {
        std::perror(name);
        return false;
    }
    const int fd = fileno(f);
    if (fd >= 0 && !syncFd(fd)) {
        std::perror(name);
        return false;
    }
    return true;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
static std::string dirOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

bool syncDirOf(const std::string& path) {
    const std::string dir = dirOf(path);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(dir.c_str());
        return false;
    }
    const bool synced = syncFd(fd);
    // close may overwrite errno; the sync's reason is kept and put back, so the first failure is
    // the one printed.
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!synced || !closed) {
        if (!synced) {
            errno = saved;
        }
        std::perror(dir.c_str());
    }
    return synced && closed;
}

FileStatT queryFile(const char* path) {
    struct stat st {};
    // stat follows links, so a symbolic link whose target is gone counts as missing.
    if (stat(path, &st) == 0) {
        return {FILE_EXISTS, static_cast<long long>(st.st_size)};
    }
    // ENOTDIR: a leading part of the path is a plain file, so nothing of
    // that name can exist either.
    if (errno == ENOENT || errno == ENOTDIR) {
        return {FILE_MISSING, 0};
    }
    return {FILE_QUERY_FAILED, 0};
}

static FileIdT idOf(const struct stat& st) { return {true, st.st_dev, st.st_ino}; }

FileIdT idOfStream(std::FILE* f) {
    struct stat st {};
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0) {
        return {false, 0, 0};
    }
    return idOf(st);
}

FileIdT idOfPath(const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0) {
        return {false, 0, 0};
    }
    return idOf(st);
}

// Invalid ids match nothing, not even each other: two missing files are not the same file.
bool sameFile(const FileIdT& a, const FileIdT& b) {
    return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino;
}

FilePtr createScratch(const char* path) {
    // O_EXCL makes open fail on an existing name; that name is removed and the open tried again.
    // Another program may recreate it in between, hence a few attempts and then EEXIST.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* f = fdopen(fd, "wb");
            if (f == nullptr) {
                // The file was created by the open above, so it is removed again; errno is saved
                // because close and unlink may change it.
                const int saved = errno;
                close(fd);
                unlink(path);
                errno = saved;
            }
            return withBuffer(f);
        }
        if (errno != EEXIST) {
            return nullptr;
        }
        struct stat st {};
        if (lstat(path, &st) != 0) {
            if (errno == ENOENT) {
                continue;  // gone in between; try again
            }
            return nullptr;
        }
        // Directories, pipes, devices and the like are refused, not removed.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
            return nullptr;
        }
        if (unlink(path) != 0 && errno != ENOENT) {
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}

bool removeFile(const char* path) { return unlink(path) == 0 || errno == ENOENT; }

// Copies `from` into a new exclusive temporary beside `target`, syncs it and
// renames it over `target`. Used when a plain rename cannot cross devices.
static bool copyOver(const char* from, const std::string& target) {
    std::string temp = target + ".XXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    const int outFd = mkostemp(tempName.data(), O_CLOEXEC);
    if (outFd < 0) {
        std::perror(target.c_str());
        return false;
    }
    // mkstemp creates 0600; give the copy the mode a newly created file gets.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old value goes back at once. With a mask of
    // 022 the copy gets 0666 & ~022 = 0644.
    umask(mask);
    bool ok = fchmod(outFd, 0666 & ~mask) == 0;
    // Names the file to blame in the message at the end; each step that fails on another file
    // changes it.
    const char* failed = tempName.data();

    const int inFd = ok ? open(from, O_RDONLY | O_CLOEXEC) : -1;
    if (ok && inFd < 0) {
        ok = false;
        failed = from;
    }
    char buf[1 << 16];
    while (ok) {
        const ssize_t got = read(inFd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            failed = from;
            break;
        }
        if (got == 0) {
            break;
        }
        // write may take less than asked: of 65536 bytes it may accept 40000, and the next round
        // offers the remaining 25536.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = write(outFd, buf + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                // A write of zero bytes sets no errno, so one is supplied for the message.
                if (put == 0) {
                    errno = EIO;
                }
                ok = false;
            } else {
                done += put;
            }
        }
    }
    // The data must be on the disk before the rename makes it reachable as `target`.
    ok = ok && syncFd(outFd);
    // Holds the errno of the first failure. The steps below replace it only while `ok` is still
    // true, so later cleanup cannot hide the cause.
    int saved = errno;
    if (inFd >= 0 && close(inFd) != 0 && ok) {
        ok = false;
        saved = errno;
        failed = from;
    }
    if (close(outFd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tempName.data(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
        failed = target.c_str();
    }
    if (!ok) {
        unlink(tempName.data());
        errno = saved;
        std::perror(failed);
    }
    return ok;
}

bool replaceFile(const char* scratch, const std::string& target) {
    if (rename(scratch, target.c_str()) != 0) {
        if (errno != EXDEV) {
            std::perror(target.c_str());
            unlink(scratch);
            return false;
        }
        // copyOver has already printed its reason, so only the scratch file is left to remove.
        if (!copyOver(scratch, target)) {
            unlink(scratch);
            return false;
        }
        // The target is complete now; a scratch copy left behind is a fault
        // all the same.
        if (unlink(scratch) != 0) {
            std::perror(scratch);
            return false;
        }
    }
    return syncDirOf(target);
}

LineResultT readTextLine(std::FILE* f, std::string& line, std::size_t maxChars) {
    line.clear();
    bool tooLong = false;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF) {
            break;
        }
        // Only a pair is folded: "a\r\n" becomes "a\n", while in "a\rb" the carriage return stays
        // and the 'b' is pushed back for the next round.
        if (c == '\r') {
            const int next = std::getc(f);
            if (next == '\n') {
                c = next;
            } else if (next != EOF) {
                std::ungetc(next, f);
            }
        }
        // The line break counts too: with a limit of 1023, 1022 characters and their break fit,
        // while 1023 characters and a break are too long and lose the break.
        if (line.size() < maxChars) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
        if (c == '\n') {
            break;
        }
    }
    // Tested before the content, so a line cut off by a read error is never passed on as a whole
    // one.
    if (std::ferror(f) != 0) {
        return LINE_ERROR;
    }
    // Tested before the cut at a zero byte: a blank line still holds its "\n" here, and a line
    // that starts with a zero byte comes back empty but as LINE_READ, not as the end.
    if (line.empty()) {
        return LINE_END;
    }
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos) {
        line.resize(zero);
    }
    return tooLong ? LINE_TOO_LONG : LINE_READ;
}
