// admission-withdraw CANDFILE N[=NAME]... [--name NAME]...: takes
// candidates out of a candidate file, keeping each record in
// CANDFILE.withdrawn; both files land whole or not at all.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.hpp"
#include "streams.hpp"
#include "updatejob.hpp"
#include "withdrawal.hpp"

namespace {

// Two forms, as the numbers may be left out only where --name is given.
constexpr const char* SYNOPSES[] = {"CANDFILE N[=NAME]...", "[--name NAME]... CANDFILE [N[=NAME]...]"};

std::vector<OptionT> withdrawOptions(UpdateOptionsT& o) {
    return {
        textsOption("name", "NAME", "withdraw the one record whose name is NAME, exactly (repeatable)",
                    &o.names),
        recordLimitOption(&o.rules.maxRecords,
                          "a run ranks N records: a file of more than 64 times as many\n"
                          "is refused unread; 0 for no limit (default 1000, or\n"
                          "ADMISSION_MAX_RECORDS)"),
        helpOption(),
        versionOption(),
    };
}

// The lower bound of 1 is what lets withdraw read args[0] without a test of its own.
constexpr UpdateProgramT PROGRAM = {
    {
        "admission-withdraw",
        SYNOPSES,
        nullptr,
        "Takes candidates out of CANDFILE: record N as admission-show numbers the file\n"
        "(from 1; after a run, the rank), which must hold NAME where N=NAME is given,\n"
        "or the one record named NAME. Every number counts in the file as it is before\n"
        "the call; numbers shift after a withdrawal, so give N=NAME or --name where a\n"
        "listing may be old. Each record is appended, byte for byte, to\n"
        "CANDFILE.withdrawn, and both files are replaced at once.\n",
        "Exit status: 0 withdrawn, 1 a file cannot be used, 2 usage, 3 refused.\n",
        true,
        true,
        true,
        UPDATE_EXITS,
    },
    withdrawOptions,
    1,
    SIZE_MAX,
};

// Gathers the whole request before any record is touched: numbers first, then names, whatever
// their order on the command line. `CANDFILE 3 --name X 5` gives the entries 3, 5, X.
StatusT withdraw(const UpdateOptionsT& o, UpdateJobT& update) {
    ReporterT& rep = update.job.rep;
    std::vector<WithdrawalT> asked;
    // From 1, as args[0] is CANDFILE.
    for (std::size_t i = 1; i < o.args.size(); ++i) {
        WithdrawalT w;
        // The first argument that cannot be read ends the call with nothing withdrawn, even if
        // those before it were good.
        if (!parseWithdrawal(o.args[i], w)) {
            say(rep, "%s: '%s' is no record number: give N or N=NAME\n", o.self, o.args[i].c_str());
            return usageError(PROGRAM.cli, o.self, rep);
        }
        asked.push_back(w);
    }
    for (const char* name : o.names) {
        // 0 is no record's number, since they count from 1; the name alone picks the record.
        asked.push_back({true, 0, true, name});
    }
    // CANDFILE alone satisfies the table's minimum of one argument, so a call that names no record
    // is caught only here.
    if (asked.empty()) {
        return usageError(PROGRAM.cli, o.self, rep);
    }
    // Handed over in one call because every number counts in the file as it was. Taken one at a
    // time, 3 and then 5 would remove the old records 3 and 6, the later ones having moved up.
    return withdrawCandidates(update, o.args[0], asked, o.rules.maxRecords);
}

}  // namespace

int main(int argc, char* argv[]) {
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    guardStreams(out, rep);
    JobT job{systemFiles(), out, rep, stdin};
    return runUpdate(job, argc, argv, PROGRAM, withdraw);
}
