// admission-edit CANDFILE: the candidate file as lines in the person's own
// editor, checked as admission-add checks them, and replaced by the records
// of the lines in their order. The file is held throughout.
#include <vector>

#include "editjob.hpp"
#include "updatejob.hpp"

namespace {

constexpr const char* SYNOPSES[] = {"[--scale MIN,MAX] [--places FILE] CANDFILE"};

std::vector<OptionT> editOptions(UpdateOptionsT& o) {
    return {scaleOption(o), placesOption(o),
            recordLimitOption(&o.rules.maxRecords,
                              "warn when the file would hold more than the N records a run\n"
                              "ranks, 0 for no limit (default 1000, or ADMISSION_MAX_RECORDS)"),
            helpOption(), versionOption()};
}

constexpr UpdateProgramT PROGRAM = {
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
        true,
        true,
        true,
        UPDATE_EXITS,
    },
    editOptions,
    1,
    1,
};

}  // namespace

int main(int argc, char* argv[]) {
    OutputT out(stdout, "stdout");
    ReporterT rep(stderr, "stderr");
    guardStreams(out, rep);
    JobT job{systemFiles(), out, rep, stdin};
    return runUpdate(job, argc, argv, PROGRAM, editCandidates);
}
