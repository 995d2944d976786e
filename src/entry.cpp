// Candidate entry: the prompt for a source, and candidate lines turned into
// records of a new candidate file.
#include "entry.hpp"

#include <cerrno>

#include "candline.hpp"
#include "textline.hpp"

namespace {

void reportIllegal(const CandT& rec) {
    std::fprintf(stderr, "Illegal value in input, ignored: %s,%s,%5.2lf,%5.2lf\n", rec.name, rec.opt, rec.bac,
                 rec.avg);
}

}  // namespace

StatusT chooseSource(std::FILE* console, SourceT& source) {
    // "form" is the program's own wording, kept as users know it.
    std::printf("If you desire to read data form a text file, type its name,\notherwise press Enter:\n");
    std::fflush(stdout);
    noteStandardOutput();
    source.stream = console;
    source.name = "stdin";
    source.owned.reset();
    std::string reply;
    const LineResultT got = readTextLine(console, reply);
    if (got == LINE_ERROR) {
        std::perror(source.name.c_str());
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
        noteStandardOutput();
        return STATUS_OK;
    }
    source.owned = std::move(text);
    source.stream = source.owned.get();
    source.name = reply;
    return STATUS_OK;
}

StatusT enterCandidates(std::FILE* f, const char* fileName, SourceT& source, std::vector<CandT>& entered) {
    // Three pieces with no line break after the first, as users know it.
    std::printf(
        "Input candidate name, a comma, blank separated list of options, a comma, his/hers bac. score,");
    std::printf(", then his/hers average score. End with a @ alone\n");
    std::printf("E.g.\nTomas Vrielek,ab at eb et,5.22,9.54\n");
    std::fflush(stdout);
    noteStandardOutput();
    entered.clear();
    std::string line;
    // Typed and piped lines are taken as they come.
    bool first = source.owned != nullptr;
    for (;;) {
        const LineResultT got = readTextLine(source.stream, line);
        if (got == LINE_ERROR) {
            std::perror(source.name.c_str());
            return STATUS_FAILED;
        }
        if (first && got != LINE_END) {
            skipByteOrderMark(line);
            first = false;
            if (line.empty()) {
                continue;  // the mark was all the text held
            }
        }
        if (got == LINE_END || isEndMark(line)) {
            break;
        }
        CandT rec;
        // A line too long to read whole is never a candidate: its tail is lost.
        if (!scanCandidate(line, rec) || got == LINE_TOO_LONG) {
            reportIllegal(rec);
            continue;
        }
        if (!writeRecord(f, rec) || std::fflush(f) != 0) {
            const int saved = errno;
            // A part of this record may have reached the file.
            cutBack(f, static_cast<long long>(entered.size()) * static_cast<long long>(sizeof(CandT)));
            errno = saved;
            std::perror(fileName);
            std::fprintf(stderr, "%s: %zu %s stored before the failure\n", fileName, entered.size(),
                         entered.size() == 1 ? "candidate was" : "candidates were");
            errno = saved;
            return STATUS_FAILED;
        }
        entered.push_back(rec);
    }
    // The entered candidates exist nowhere else: make sure they are stored.
    IoErrorT err;
    if (!syncFile(f, fileName, err) || (source.owned && !closeFile(source.owned, source.name.c_str(), err))) {
        printError(err);
        return STATUS_FAILED;
    }
    return STATUS_OK;
}
