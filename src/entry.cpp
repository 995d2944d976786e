// Candidate entry: the prompt for a source, and candidate lines turned into
// records of a new candidate file.
#include "entry.hpp"

#include "candfile.hpp"
#include "candidateline.hpp"
#include "helpers.hpp"
#include "linereader.hpp"

StatusT chooseSource(JobT& job, SourceT& source) {
    OutputT& out = job.out;
    std::FILE* const console = job.console;
    // "form" is the program's own wording, kept as users know it.
    sayText(out, "If you desire to read data form a text file, type its name,\notherwise press Enter:\n");
    flushStream(out);
    source.stream = console;
    source.name = "stdin";
    source.owned.reset();
    std::string reply;
    const LineResultT got = readTextLine(console, reply);
    if (got == LINE_ERROR) {
        return lastSystemError(source.name);
    }
    if (got == LINE_END || reply.size() <= 2) {
        return StatusKindT::OK;
    }
    reply.pop_back();  // normally the newline, but whatever it is
    StatusT why;
    FilePtr text = job.files.openText(reply, why);
    if (!text) {
        say(job.rep, "Cannot open %s\n", reply.c_str());
        report(job.rep, why);
        sayText(out, "Using stdin instead\n");
        return StatusKindT::OK;
    }
    source.owned = std::move(text);
    source.stream = source.owned.get();
    source.name = reply;
    return StatusKindT::OK;
}

StatusT enterCandidates(JobT& job, HeldFileT& held, SourceT& source, std::vector<CandT>& entered) {
    OutputT& out = job.out;
    const std::string& fileName = held.name;
    // Three pieces with no line break after the first, as users know it.
    sayText(out,
            "Input candidate name, a comma, blank separated list of options, a comma, his/hers bac. score,");
    sayText(out, ", then his/hers average score. End with a @ alone\n");
    sayText(out, "E.g.\nTomas Vrielek,ab at eb et,5.22,9.54\n");
    flushStream(out);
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
            say(job.rep, "Illegal value in input, ignored: %s,%s,%5.2lf,%5.2lf\n", rec.name, rec.opt, rec.bac,
                rec.avg);
            continue;
        }
        const StatusT stored = job.files.append(held, bytesOf(&rec, 1));
        if (!stored.ok()) {
            // A part of this record may have reached the file.
            job.files.cutBack(held, static_cast<long long>(entered.size()) * RECORD_SIZE);
            return failure(statusText(stored) + fileName + ": " + std::to_string(entered.size()) +
                               (entered.size() == 1 ? " candidate was" : " candidates were") +
                               " stored before the failure\n",
                           StatusKindT::FAILED);
        }
        entered.push_back(rec);
        noteStored(static_cast<long long>(entered.size()));
    }
    // The entered candidates exist nowhere else: make sure they are stored.
    StatusT synced = job.files.sync(held);
    if (!synced.ok()) {
        return synced;
    }
    if (source.owned) {
        return closeFile(source.owned, source.name);
    }
    return StatusKindT::OK;
}
