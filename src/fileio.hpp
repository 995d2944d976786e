// The one place that opens scratch files, syncs, replaces, moves and removes
// files. Everything here reports through its result and leaves errno set.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

// Closes a stream it owns, but never one of the standard streams, and then
// frees the stream's buffer where it was given one of its own.
struct FileCloser {
    char* buffer = nullptr;
    void operator()(std::FILE* f) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen, with a buffer large enough for whole files of records; a null
// result leaves errno set.
FilePtr openFile(const char* path, const char* mode);

// Closes `f` and checks the result; on failure prints "name: reason".
bool closeFile(FilePtr& f, const char* name);

// Pushes buffered data of `f` to the file and the file to the disk. On failure
// prints "name: reason". Streams not backed by a file (fmemopen) only flush.
bool syncFile(std::FILE* f, const char* name);

// Syncs the directory that holds `path`, so a rename in it is durable.
bool syncDirOf(const std::string& path);

// The status query of start-up. EXISTS: size is set; MISSING: no such file;
// QUERY_FAILED: anything else (errno set), which must not count as missing.
enum FileStateT { FILE_EXISTS = 0, FILE_MISSING = 1, FILE_QUERY_FAILED = 2 };
struct FileStatT {
    FileStateT state;
    long long size;
};
FileStatT queryFile(const char* path);

// Identity of a file, for telling whether two names reach the same file.
struct FileIdT {
    bool valid;
    dev_t dev;
    ino_t ino;
};
FileIdT idOfStream(std::FILE* f);
// The path itself, a symbolic link not followed. A missing file gives an
// invalid id with errno ENOENT.
FileIdT idOfPath(const char* path);
bool sameFile(const FileIdT& a, const FileIdT& b);

// Creates `path` for writing ("wb") exclusively. An existing regular file or
// symbolic link of that name is removed first, never followed, so the
// scratch file cannot be redirected to a file elsewhere.
FilePtr createScratch(const char* path);

// Moves the finished, synced `scratch` over `target` atomically and syncs the
// target's directory. When they lie on different filesystems the records are
// copied to a synced temporary beside `target` which is then renamed. On
// success `scratch` is gone; on failure `target` is untouched, `scratch` is
// removed, and "name: reason" has been printed.
bool replaceFile(const char* scratch, const std::string& target);

// unlink, ignoring a missing file.
bool removeFile(const char* path);

// One line of a text stream, whatever its length. A carriage return right
// before a line feed is dropped, as text mode does on systems that use CRLF.
// Up to maxChars characters, the line break included, the line is read
// whole (LINE_READ); of a longer one `line` keeps the first maxChars and the
// rest, through its line break, is skipped (LINE_TOO_LONG), so a source
// without line breaks cannot fill the memory. The line ends at an embedded
// zero byte, as a C string would.
enum LineResultT { LINE_READ = 0, LINE_END = 1, LINE_ERROR = 2, LINE_TOO_LONG = 3 };
constexpr std::size_t LINE_MAX_CHARS = 1023;
LineResultT readTextLine(std::FILE* f, std::string& line, std::size_t maxChars = LINE_MAX_CHARS);
