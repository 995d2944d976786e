// Shared by the fuzz targets: memory-backed streams and quiet output.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record.hpp"

// Listings would only slow the fuzzer down. The messages on the error stream
// go too with -close_fd_mask=2, which keeps the fuzzer's own reports.
inline void silenceOutput() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
}

// A read-write stream on a file that lives in memory and syncs at once.
inline std::FILE* memoryFile(const char* name, const uint8_t* data, size_t size) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    std::FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fflush(f);
    std::rewind(f);
    return f;
}

// A read-only text stream on the bytes themselves.
inline std::FILE* textStream(const uint8_t* data, size_t size) {
    static char empty[1];
    std::FILE* f = size == 0 ? fmemopen(empty, 1, "r") : fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (f == nullptr) {
        std::abort();
    }
    if (size == 0) {
        std::fgetc(f);  // at its end: the one byte of an empty buffer is not input
    }
    return f;
}

// Aborts unless `rec` is whole as an entry makes it: terminated, non-empty
// fields and zero alignment.
inline void requireEntered(const CandT& rec) {
    if (std::memchr(rec.name, '\0', sizeof rec.name) == nullptr || rec.name[0] == '\0' ||
        std::memchr(rec.opt, '\0', sizeof rec.opt) == nullptr || rec.opt[0] == '\0') {
        std::abort();
    }
    for (const unsigned char b : rec.align) {
        if (b != 0) {
            std::abort();
        }
    }
}
