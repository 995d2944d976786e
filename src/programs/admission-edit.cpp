// admission-edit CANDFILE: the candidate file as lines in the person's own
// editor, checked as admission-add checks them, and replaced by the records
// of the lines in their order. The file is held throughout.
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor.hpp"
#include "exits.hpp"
#include "filelayer.hpp"
#include "linecheck.hpp"
#include "linereader.hpp"
#include "listing.hpp"
#include "places.hpp"
#include "record.hpp"
#include "report.hpp"
#include "updatejob.hpp"

namespace {

constexpr const char* SYNOPSES[] = {"[--scale MIN,MAX] [--places FILE] CANDFILE"};
constexpr OptionT OPTIONS[] = {SCALE_OPTION, PLACES_OPTION, MAX_RECORDS_OPTION, HELP_OPTION, VERSION_OPTION};
constexpr KeepProgramT PROGRAM = {
    {
        "admission-edit",
        SYNOPSES,
        nullptr,
        "Opens the candidates of CANDFILE as lines (name,options,bac,avg) in $VISUAL,\n"
        "else $EDITOR, else editor, else vi. The lines are checked as admission-add\n"
        "checks them, and CANDFILE is replaced by their records in their order.\n"
        "Lines rejected or warned about are shown with a question: edit again, save\n"
        "anyway (not for rejected lines) or quit without saving.\n",
        "Exit status: 0 replaced or unchanged, 1 a file or the editor failed, 2 usage,\n"
        "3 not saved after rejected lines or warnings.\n",
        OPTIONS,
        true,
        true,
        keep_exit::USAGE,
    },
    1,
    1,
};

// The records as the lines that enter them again; false when a record has
// no such line (it is named), as the edit would lose it.
bool linesOf(const std::vector<CandT>& recs, const std::string& cand, std::string& text) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* mem = open_memstream(&buf, &len);
    if (mem == nullptr) {
        report(errorReporter(), lastSystemError(cand));
        return false;
    }
    const std::size_t refused = showLines(recs, cand.c_str(), mem);
    const bool closed = std::fclose(mem) == 0;
    text.assign(buf != nullptr ? buf : "", len);
    std::free(buf);
    if (!closed) {
        report(errorReporter(), lastSystemError(cand));
        return false;
    }
    if (refused > 0) {
        tell(errorReporter(), "%s: unchanged: no line can hold the records named above\n", cand.c_str());
        return false;
    }
    return true;
}

bool editorWorked(const std::string& editor, const PrivateTextT& temp, const std::string& cand) {
    const int status = runEditor(editor, temp.path);
    if (status == -1) {
        tell(errorReporter(), "%s: unchanged: the editor (%s) could not be started: %s\n", cand.c_str(),
             editor.c_str(), std::strerror(errno));
    } else if (WIFSIGNALED(status)) {
        tell(errorReporter(), "%s: unchanged: the editor (%s) was ended by signal %d\n", cand.c_str(),
             editor.c_str(), WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        tell(errorReporter(), "%s: unchanged: the editor (%s) ended with status %d\n", cand.c_str(),
             editor.c_str(), WEXITSTATUS(status));
    }
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class NextT { EDIT_AGAIN = 0, SAVE = 1, QUIT = 2 };

// What the person wants after the reports: asked until the answer is one
// of those offered; the end of input quits. A rejected line has no record,
// so saving is not offered then.
NextT askWhatNow(ReporterT& rep, bool saveOffered) {
    for (;;) {
        tell(rep, "%s",
             saveOffered ? "What now? [e]dit again, [s]ave anyway, [q]uit without saving: "
                         : "What now? [e]dit again, [q]uit without saving: ");
        flushReports(rep);
        std::string answer;
        const LineResultT got = readTextLine(stdin, answer);
        if (got == LINE_END || got == LINE_ERROR) {
            tell(rep, "\n");
            return NextT::QUIT;
        }
        const std::size_t first = answer.find_first_not_of(" \t\n");
        const std::size_t last = answer.find_last_not_of(" \t\n");
        answer = first == std::string::npos ? "" : answer.substr(first, last - first + 1);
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
        tell(rep, "%s: warning: this removes the only candidate\n", cand.c_str());
    } else {
        tell(rep, "%s: warning: this removes all %zu candidates\n", cand.c_str(), had);
    }
    ++batch.warnings;
}

bool sameRecords(const std::vector<CandT>& a, const std::vector<CandT>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CandT)) == 0);
}

// The edited text checked; a failed read comes back as its status.
StatusT checkText(std::string& text, const std::string& cand, const LineRulesT& rules, BatchT& batch) {
    if (text.empty()) {
        return STATUS_OK;  // no lines, and fmemopen may refuse a size of 0
    }
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (f == nullptr) {
        return lastSystemError(cand);
    }
    StatusT read = checkLines(f, cand, rules, batch, errorReporter());
    std::fclose(f);
    return read;
}

int editFile(const KeepOptionsT& o, KeepJobT& job) {
    const std::string& cand = o.args[0];
    PlacesT places;
    LineRulesT rules = o.rules;
    HeldFileT held;
    std::vector<CandT> recs;
    bool created = false;
    std::string text;
    FileLayerT& files = systemFiles();
    if (!placesForChecks(o.placesFile, places, rules) ||
        !holdRecords(cand, MissingT::REFUSED, held, recs, created, files, o.rules.maxRecords) ||
        !linesOf(recs, cand, text)) {
        return KEEP_UNUSABLE;
    }
    {
        // An edit that could not be put in place would be lost: find out
        // before the editor opens.
        ScratchT probe;
        const StatusT made = files.create(held, "", probe);
        if (!isOk(made)) {
            report(errorReporter(), made);
            return KEEP_UNUSABLE;
        }
    }
    PrivateTextT temp;
    const StatusT opened = createPrivateText(cand, text, temp);
    if (!isOk(opened)) {
        report(errorReporter(), opened);
        return KEEP_UNUSABLE;
    }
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
        if (!editorWorked(editor, temp, cand)) {
            return KEEP_UNUSABLE;
        }
        const StatusT read = readPrivateText(temp, edited);
        if (!isOk(read)) {
            report(errorReporter(), read);
            return KEEP_UNUSABLE;
        }
        // The text as it was written is not even checked.
        const bool sameText = edited == text;
        const StatusT checked = sameText ? StatusT{} : checkText(edited, cand, rules, batch);
        if (!isOk(checked)) {
            report(errorReporter(), checked);
            return KEEP_UNUSABLE;
        }
        ReporterT& rep = errorReporter();
        if (!sameText) {
            warnIfAllRemoved(rep, cand, recs.size(), batch);
        }
        const bool same = sameText || sameRecords(batch.recs, recs);
        // Warnings about records the file holds already guard nothing.
        if (batch.rejected > 0 || (batch.warnings > 0 && !same)) {
            const NextT next = askWhatNow(rep, batch.rejected == 0);
            if (next == NextT::EDIT_AGAIN) {
                continue;
            }
            if (next == NextT::QUIT) {
                tell(rep, "%s: unchanged\n", cand.c_str());
                return KEEP_REJECTED;
            }
        }
        if (same) {
            tell(rep, "%s: no changes made\n", cand.c_str());
            return KEEP_OK;
        }
        warnBeyondLimit(cand, batch.recs.size(), o.rules.maxRecords, batch.warnings);
        const StatusT replaced = replaceKept(job, held, batch.recs, files);
        if (!isOk(replaced)) {
            report(errorReporter(), replaced);
            return KEEP_UNUSABLE;
        }
        tell(rep, "%s: %zu candidates written\n", cand.c_str(), batch.recs.size());
        return KEEP_OK;
    }
}

}  // namespace

int main(int argc, char* argv[]) { return runKeeping(argc, argv, PROGRAM, editFile); }
