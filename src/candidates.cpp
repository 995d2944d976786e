#include "candidates.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

RecordReadT readRecord(std::FILE* f, CandT& rec) {
    if (std::fread(&rec, sizeof rec, 1, f) == 1) {
        return RECORD_READ;
    }
    return std::ferror(f) != 0 ? RECORD_ERROR : RECORD_END;
}

bool writeRecord(std::FILE* f, const CandT& rec) { return std::fwrite(&rec, sizeof rec, 1, f) == 1; }

bool readRecordAt(int fd, long offset, CandT& rec) {
    auto* bytes = reinterpret_cast<unsigned char*>(&rec);
    std::size_t done = 0;
    while (done < sizeof rec) {
        const ssize_t got =
            pread(fd, bytes + done, sizeof rec - done, static_cast<off_t>(offset + static_cast<long>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;  // the file shrank under us
            }
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Copies at most `room` - 1 characters and terminates them.
static void copyCut(char* to, std::size_t room, const char* from) {
    const std::size_t len = strnlen(from, room - 1);
    std::memcpy(to, from, len);
    to[len] = '\0';
}

bool scanCandidate(const std::string& line, CandT& rec) {
    // Every byte zero, padding included; all-zero bits are 0.0 in IEEE 754.
    // cppcheck-suppress memsetClassFloat
    std::memset(&rec, 0, sizeof rec);
    // As long as the line, so the scan cannot overrun them whatever it holds.
    std::vector<char> name(line.size() + 1, '\0');
    std::vector<char> opt(line.size() + 1, '\0');
    // The line's meaning is defined by this very scan, edge cases and all.
    // cppcheck-suppress invalidscanf
    const int got = std::sscanf(  // NOLINT(cert-err34-c)
        line.c_str(), "%[^,]%*c%[^,]%*c%lf%*c%lf%*c", name.data(), opt.data(), &rec.bac, &rec.avg);
    copyCut(rec.name, sizeof rec.name, name.data());
    copyCut(rec.opt, sizeof rec.opt, opt.data());
    // A cut name could merge two candidates and a cut list split a code.
    if (got != 4 || std::strlen(name.data()) > NAME_CHARS || std::strlen(opt.data()) > OPT_CHARS) {
        return false;
    }
    rec.final = (rec.bac + rec.avg * 4) / 5;
    return true;
}

StatusT createFile(std::FILE* f, const char* fileName, FilePtr source, const char* sourceName) {
    std::printf(
        "Input candidate name, a comma, blank separated list of options, a comma, his/hers bac. score,");
    std::printf(", then his/hers average score. End with a @ alone\n");
    std::printf("E.g.\nTomas Vrielek,ab at eb et,5.22,9.54\n");
    std::string line;
    for (;;) {
        const LineResultT got = readTextLine(source.get(), line);
        if (got == LINE_ERROR) {
            std::perror(sourceName);
            return STATUS_FAILED;
        }
        if (got == LINE_END || line[0] == '@') {
            break;
        }
        CandT rec;
        if (!scanCandidate(line, rec)) {
            std::fprintf(stderr, "Illegal value in input, ignored: %s,%s,%5.2lf,%5.2lf\n", rec.name, rec.opt,
                         rec.bac, rec.avg);
            continue;
        }
        if (!writeRecord(f, rec)) {
            std::perror(fileName);
            return STATUS_FAILED;
        }
    }
    // The entered candidates exist nowhere else: make sure they are stored.
    if (!syncFile(f, fileName)) {
        return STATUS_FAILED;
    }
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::perror(fileName);
        return STATUS_FAILED;
    }
    return closeFile(source, sourceName) ? STATUS_OK : STATUS_FAILED;
}

StatusT showContents(std::FILE* f, const char* fileName, const PlacesT& places, KindT kind) {
    int n = 0;
    return forEachRecord(f, fileName, [&](const CandT& rec) {
        ++n;
        if (kind == SUCCESSFUL) {
            // Only a hand-made file holds a code that names no place.
            const char* place = findCode(rec.opt, places.opts.get(), places.nOptions);
            std::printf("%d.%-60.60s %-50.50s %lf avg=%5.2lf fin=%5.2lf\n", n, rec.name,
                        place != nullptr ? place : "", rec.bac, rec.avg, rec.final);
        } else {
            std::printf("%d.%-60.60s %-20.20s bac=%lf avg=%5.2lf fin=%5.2lf\n", n, rec.name, rec.opt, rec.bac,
                        rec.avg, rec.final);
        }
        return STATUS_OK;
    });
}

// Asks where new candidates come from. Standard input unless the reply names
// a file that opens.
static StatusT chooseSource(std::FILE* console, FilePtr& source, std::string& sourceName) {
    std::printf("If you desire to read data form a text file, type its name,\notherwise press Enter:\n");
    std::fflush(stdout);
    source.reset(console);
    sourceName = "stdin";
    std::string reply;
    const LineResultT got = readTextLine(console, reply);
    if (got == LINE_ERROR) {
        std::perror(sourceName.c_str());
        return STATUS_FAILED;
    }
    if (got == LINE_END || reply.size() <= 2) {
        return STATUS_OK;
    }
    reply.pop_back();  // normally the newline, but whatever it is
    FilePtr text = openFile(reply.c_str(), "r");
    if (!text) {
        const int saved = errno;
        std::fprintf(stderr, "Cannot open %s\n", reply.c_str());
        errno = saved;
        std::perror(reply.c_str());
        std::printf("Using stdin instead\n");
        return STATUS_OK;
    }
    source = std::move(text);
    sourceName = reply;
    return STATUS_OK;
}

StatusT initialContents(std::FILE* fpIn, const char* fileName, BooleanT haveFile, const PlacesT& places,
                        std::FILE* console) {
    if (haveFile == TRUE) {
        return showContents(fpIn, fileName, places, NORMAL);
    }
    FilePtr source;
    std::string sourceName;
    StatusT status = chooseSource(console, source, sourceName);
    if (status == STATUS_OK) {
        status = createFile(fpIn, fileName, std::move(source), sourceName.c_str());
    }
    if (status != STATUS_OK) {
        return status;
    }
    std::printf("Initial candidate file %s\n-------------------------\n", fileName);
    return showContents(fpIn, fileName, places, NORMAL);
}
