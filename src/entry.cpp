// Candidate entry: the prompt for a source, and candidate lines turned into
// records of a new candidate file.
#include "entry.hpp"

#include <cerrno>

#include "candidateline.hpp"
#include "linereader.hpp"
#include "report.hpp"

namespace {

void reportIllegal(const CandT& rec) {
    tell(errorReporter(), "Illegal value in input, ignored: %s,%s,%5.2lf,%5.2lf\n", rec.name, rec.opt,
         rec.bac, rec.avg);
}

}  // namespace

StatusT chooseSource(OutputT& out, std::FILE* console, SourceT& source) {
    // "form" is the program's own wording, kept as users know it.
    sayText(out, "If you desire to read data form a text file, type its name,\notherwise press Enter:\n");
    flushOutput(out);
    source.stream = console;
    source.name = "stdin";
    source.owned.reset();
    std::string reply;
    const LineResultT got = readTextLine(console, reply);
    if (got == LINE_ERROR) {
        return lastSystemError(source.name);
    }
    if (got == LINE_END || reply.size() <= 2) {
        return STATUS_OK;
    }
    reply.pop_back();  // normally the newline, but whatever it is
    FilePtr text = openFile(reply.c_str(), "r");
    if (!text) {
        const int saved = errno;
        tell(errorReporter(), "Cannot open %s\n", reply.c_str());
        report(errorReporter(), systemError(reply, saved));
        sayText(out, "Using stdin instead\n");
        return STATUS_OK;
    }
    source.owned = std::move(text);
    source.stream = source.owned.get();
    source.name = reply;
    return STATUS_OK;
}

StatusT enterCandidates(OutputT& out, std::FILE* f, const char* fileName, SourceT& source,
                        std::vector<CandT>& entered) {
    // Three pieces with no line break after the first, as users know it.
    sayText(out,
            "Input candidate name, a comma, blank separated list of options, a comma, his/hers bac. score,");
    sayText(out, ", then his/hers average score. End with a @ alone\n");
    sayText(out, "E.g.\nTomas Vrielek,ab at eb et,5.22,9.54\n");
    flushOutput(out);
    entered.clear();
    std::string line;
    // Typed and piped lines are taken as they come.
    bool first = source.owned != nullptr;
    for (;;) {
        const LineResultT got = readTextLine(source.stream, line);
        if (got == LINE_ERROR) {
            return lastSystemError(source.name);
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
            return failure(statusText(systemError(fileName, saved)) + fileName + ": " +
                               std::to_string(entered.size()) +
                               (entered.size() == 1 ? " candidate was" : " candidates were") +
                               " stored before the failure\n",
                           STATUS_FAILED);
        }
        entered.push_back(rec);
    }
    // The entered candidates exist nowhere else: make sure they are stored.
    StatusT synced = syncFile(f, fileName);
    if (!isOk(synced)) {
        return synced;
    }
    if (source.owned) {
        return closeFile(source.owned, source.name.c_str());
    }
    return STATUS_OK;
}
