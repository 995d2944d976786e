// The edit of a candidate file in the person's own editor.
#include "editjob.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "candfile.hpp"
#include "editor.hpp"
#include "helpers.hpp"
#include "linecheck.hpp"
#include "linereader.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"

namespace {

// The records as the lines that enter them again; a record with no such
// line is named, and the file is refused, as the edit would lose it.
StatusT linesOf(const std::vector<CandT>& recs, const std::string& cand, ReporterT& rep, std::string& text) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* mem = open_memstream(&buf, &len);
    if (mem == nullptr) {
        return lastSystemError(cand);
    }
    const std::size_t refused = showLines(recs, cand, mem, rep);
    const bool closed = std::fclose(mem) == 0;
    text.assign(buf != nullptr ? buf : "", len);
    std::free(buf);
    if (!closed) {
        return lastSystemError(cand);
    }
    if (refused > 0) {
        return failure(cand + ": unchanged: no line can hold the records named above\n", StatusKindT::FAILED);
    }
    return StatusKindT::OK;
}

StatusT editorWorked(const std::string& editor, const PrivateT& text, const std::string& cand) {
    const int status = runEditor(editor, text.path);
    const std::string unchanged = cand + ": unchanged: the editor (" + editor + ")";
    if (status == -1) {
        return failure(unchanged + " could not be started: " + std::strerror(errno) + "\n",
                       StatusKindT::FAILED);
    }
    if (WIFSIGNALED(status)) {
        return failure(unchanged + " was ended by signal " + std::to_string(WTERMSIG(status)) + "\n",
                       StatusKindT::FAILED);
    }
    if (WEXITSTATUS(status) != 0) {
        return failure(unchanged + " ended with status " + std::to_string(WEXITSTATUS(status)) + "\n",
                       StatusKindT::FAILED);
    }
    return StatusKindT::OK;
}

// An editor that returns before the edit is done (one that forks into the
// background) leaves processes that would go on editing a text nobody
// reads.
void tellLeftovers(ReporterT& rep, const std::string& cand, int left) {
    if (left > 0) {
        say(rep,
            "%s: the editor left %d %s running, which %s ended: use an editor that waits, such as gvim -f\n",
            cand.c_str(), left, left == 1 ? "process" : "processes", left == 1 ? "was" : "were");
    }
}

enum class NextT { EDIT_AGAIN = 0, SAVE = 1, QUIT = 2 };

// What the person wants after the reports: asked until the answer is one
// of those offered; the end of input quits. A rejected line has no record,
// so saving is not offered then.
NextT askWhatNow(JobT& job, bool saveOffered) {
    for (;;) {
        sayText(job.rep, saveOffered ? "What now? [e]dit again, [s]ave anyway, [q]uit without saving: "
                                     : "What now? [e]dit again, [q]uit without saving: ");
        flushStream(job.rep);
        std::string answer;
        const LineResultT got = readTextLine(job.console, answer);
        if (got == LINE_END || got == LINE_ERROR) {
            sayText(job.rep, "\n");
            return NextT::QUIT;
        }
        if (answer.ends_with('\n')) {
            answer.pop_back();
        }
        answer = trimmed(answer);
        if (answer.empty() || answer == "e") {
            return NextT::EDIT_AGAIN;
        }
        if (answer == "q") {
            return NextT::QUIT;
        }
        if (answer == "s" && saveOffered) {
            return NextT::SAVE;
        }
    }
}

// A text without a single candidate line would empty the file: more likely
// a slip in the editor than the person's wish.
void warnIfAllRemoved(ReporterT& rep, const std::string& cand, std::size_t had, BatchT& batch) {
    if (!batch.recs.empty() || batch.rejected > 0 || had == 0) {
        return;
    }
    if (had == 1) {
        say(rep, "%s: warning: this removes the only candidate\n", cand.c_str());
    } else {
        say(rep, "%s: warning: this removes all %zu candidates\n", cand.c_str(), had);
    }
    ++batch.warnings;
}

bool sameRecords(const std::vector<CandT>& a, const std::vector<CandT>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CandT)) == 0);
}

// The edited text checked; a failed read comes back as its status.
StatusT checkText(std::string& text, const std::string& cand, const LineRulesT& rules, BatchT& batch,
                  ReporterT& rep) {
    if (text.empty()) {
        return StatusKindT::OK;  // no lines, and fmemopen may refuse a size of 0
    }
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (f == nullptr) {
        return lastSystemError(cand);
    }
    StatusT read = checkLines(f, cand, rules, batch, rep);
    std::fclose(f);
    return read;
}

// The edit of the held file's records as `text` in the private copy.
StatusT editText(const UpdateOptionsT& o, UpdateJobT& update, HeldFileT& held, const std::vector<CandT>& recs,
                 const std::string& text, const PrivateT& copy) {
    JobT& job = update.job;
    ReporterT& rep = job.rep;
    const std::string& cand = o.args[0];
    const std::string editor = chooseEditor();
    for (;;) {
        std::string edited;
        BatchT batch;
        batch.tellCopies = true;
        // Only what the person changed gets its warnings told.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            batch.seenLines.insert(text.substr(start, end == std::string::npos ? end : end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        StatusT status = editorWorked(editor, copy, cand);
        if (status.ok()) {
            status = job.files.readPrivate(copy, edited);
        }
        // What the text held when the editor returned is read: whatever it
        // left running ends only now.
        tellLeftovers(rep, cand, endLeftovers());
        // The text as it was written is not even checked.
        const bool sameText = status.ok() && edited == text;
        if (status.ok() && !sameText) {
            status = checkText(edited, cand, o.rules, batch, rep);
        }
        if (!status.ok()) {
            return status;
        }
        if (!sameText) {
            warnIfAllRemoved(rep, cand, recs.size(), batch);
        }
        const bool same = sameText || sameRecords(batch.recs, recs);
        // Warnings about records the file holds already guard nothing.
        if (batch.rejected > 0 || (batch.warnings > 0 && !same)) {
            const NextT next = askWhatNow(job, batch.rejected == 0);
            if (next == NextT::EDIT_AGAIN) {
                continue;
            }
            if (next == NextT::QUIT) {
                say(rep, "%s: unchanged\n", cand.c_str());
                return StatusKindT::REJECTED;
            }
        }
        if (same) {
            say(rep, "%s: no changes made\n", cand.c_str());
            return StatusKindT::OK;
        }
        warnBeyondLimit(rep, cand, batch.recs.size(), o.rules.maxRecords, batch.warnings);
        status = commitRecords(update, held, batch.recs);
        if (!status.ok()) {
            return status;
        }
        say(rep, "%s: %zu candidates written\n", cand.c_str(), batch.recs.size());
        return StatusKindT::OK;
    }
}

}  // namespace

StatusT editCandidates(const UpdateOptionsT& o, UpdateJobT& update) {
    JobT& job = update.job;
    const std::string& cand = o.args[0];
    PlacesT places;
    UpdateOptionsT checked = o;
    HeldFileT held;
    std::vector<CandT> recs;
    std::string text;
    StatusT status = placesForChecks(job, o.placesFile, places, checked.rules);
    if (status.ok()) {
        bool created = false;
        status = holdRecords(job.files, cand, MissingT::REFUSED, o.rules.maxRecords, held, recs, created);
    }
    if (status.ok()) {
        status = linesOf(recs, cand, job.rep, text);
    }
    if (status.ok()) {
        // An edit that could not be put in place would be lost: find out
        // before the editor opens.
        ScratchT probe;
        status = job.files.create(held, "", probe);
    }
    if (!status.ok()) {
        return status;
    }
    PrivateT copy;
    status = job.files.makePrivateDir("admission-edit", baseOf(cand) + ".txt", text, copy);
    if (status.ok()) {
        status = editText(checked, update, held, recs, text, copy);
    }
    // What cannot be removed is named after what the edit said.
    const StatusT removed = job.files.removePrivate(copy);
    if (!removed.ok()) {
        report(job.rep, status);
        report(job.rep, removed);
        return status.kind;
    }
    return status;
}
