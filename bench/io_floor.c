/* The floor of a run: its file work with nothing computed. Reads the
 * candidate file whole, writes it again and its first and second halves
 * (split at a record) to three private names beside it, then syncs each of
 * the three, renames each over CANDFILE, CANDFILE.ok and CANDFILE.ko, and
 * syncs the directory.
 *   io_floor CANDFILE
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Works in passes over arrays that share one index for each output: all temporaries are written,
   then all synced, then all renamed, so no target is replaced before the data of all three is
   synced. The halves are slices of the one buffer, not copies. A failing step ends the run with
   status 1, a wrong argument count with 2. */
enum { RECORD = 112, FILES = 3 };

static int fail(const char* what) {
    fprintf(stderr, "io_floor: %s: %s\n", what, strerror(errno));
    return 1;
}

static int writeAll(int fd, const char* p, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, p, size);
        /* A signal that arrives before any byte is written is no error: the same range is tried
           again. */
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return -1;
        }
        p += put;
        size -= (size_t)put;
    }
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: io_floor CANDFILE\n");
        return 2;
    }
    const char* name = argv[1];
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        return fail(name);
    }
    const size_t size = (size_t)st.st_size;
    /* The extra byte leaves room for the read that finds the end of the file, and an empty file
       still asks malloc for one byte. */
    char* bytes = malloc(size + 1);
    if (bytes == NULL) {
        return fail("memory");
    }
    size_t got = 0;
    for (;;) {
        const ssize_t n = read(in, bytes + got, size + 1 - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(name);
        }
        if (n == 0 || (got += (size_t)n) == size + 1) {
            break;
        }
    }
    /* Counts whole records, then halves and rounds down: 560 bytes are 5 records, so 224 bytes go
       to .ok and 336 to .ko. Bytes after the last whole record also go to .ko. */
    const size_t half = got / RECORD / 2 * RECORD;
    const char* const from[FILES] = {bytes, bytes, bytes + half};
    const size_t length[FILES] = {got, half, got - half};
    char target[FILES][4096];
    char temp[FILES][4096];
    int fd[FILES];
    for (int i = 0; i < FILES; ++i) {
        snprintf(target[i], sizeof target[i], "%s%s", name, i == 0 ? "" : i == 1 ? ".ok" : ".ko");
        char copy[4096];
        snprintf(copy, sizeof copy, "%s", target[i]);
        /* basename and dirname may change the string they are given, so each gets its own copy and
           the target stays intact for the rename. */
        const char* base = basename(copy);
        char dirCopy[4096];
        snprintf(dirCopy, sizeof dirCopy, "%s", target[i]);
        /* The temporary sits in the target's directory because rename cannot cross file systems. */
        snprintf(temp[i], sizeof temp[i], "%s/.%s.%ldXXXXXX", dirname(dirCopy), base, (long)getpid());
        fd[i] = mkostemp(temp[i], O_CLOEXEC);
        if (fd[i] < 0) {
            return fail(temp[i]);
        }
        if (writeAll(fd[i], from[i], length[i]) != 0) {
            return fail(temp[i]);
        }
    }
    for (int i = 0; i < FILES; ++i) {
        if (fsync(fd[i]) != 0) {
            return fail(temp[i]);
        }
    }
    for (int i = 0; i < FILES; ++i) {
        if (rename(temp[i], target[i]) != 0) {
            return fail(target[i]);
        }
    }
    char dirCopy[4096];
    snprintf(dirCopy, sizeof dirCopy, "%s", name);
    /* Syncing a file does not cover its directory entry, so the renames need this sync of their
       own. */
    const int dir = open(dirname(dirCopy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) {
        return fail("directory");
    }
    for (int i = 0; i < FILES; ++i) {
        close(fd[i]);
    }
    close(dir);
    close(in);
    free(bytes);
    return 0;
}
