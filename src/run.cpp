// The admission run: the candidate file held, listed (or entered when it is
// new), ranked by final score and split by seats into the successful and
// unsuccessful files, all three replaced together.
#include "run.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "candfile.hpp"
#include "entry.hpp"
#include "listing.hpp"
#include "ranking.hpp"
#include "record.hpp"
#include "recordlimit.hpp"

namespace {

StatusT cannotOpen(const std::string& candName) {
    return failure("Cannot open candidate file " + candName + "\n", StatusKindT::FAILED);
}

// A numbered listing under its heading, unless the run is quiet.
void listUnder(OutputT& out, const std::string& heading, std::span<const CandT> recs, const PlacesT& places,
               KindT kind, const RunSettingsT& settings) {
    if (settings.quiet) {
        return;
    }
    sayText(out, heading);
    drawOn(out, [&](std::FILE* f) { showContents(recs, places, kind, f); });
}

// The same of the records recs[order[k]].
void listUnder(OutputT& out, const std::string& heading, const CandT* recs, std::span<const uint32_t> order,
               const PlacesT& places, KindT kind, const RunSettingsT& settings) {
    if (settings.quiet) {
        return;
    }
    sayText(out, heading);
    drawOn(out, [&](std::FILE* f) { showContents(recs, order, places, kind, f); });
}

// Holds the candidate file for this run, creating it when missing, and reads
// what it holds. An empty file is new; anything but whole candidate records
// is refused before it is touched, and so is a file far beyond the limit.
StatusT startUp(FileLayerT& files, const std::string& candName, const RunSettingsT& settings, HeldFileT& held,
                RecordsT& recs) {
    StatusT why;
    switch (files.hold(candName, true, held, why)) {
        case HOLD_OK:
            break;
        case HOLD_IN_USE:
            return inUse(candName);
        case HOLD_CANNOT_OPEN:
            return cannotOpen(candName);
    }
    return readHeldRecords(files, held, readLimitFor(settings.maxRecords), recs);
}

// A new candidate file: asks where the candidates come from and enters them
// into the file itself, which is empty, so nothing can be lost.
StatusT fillNewFile(JobT& job, HeldFileT& held, const PlacesT& places, const RunSettingsT& settings,
                    RecordsT& recs) {
    SourceT source;
    StatusT status = chooseSource(job, source);
    if (!status.ok()) {
        return status;
    }
    countEntryAtInterruption(held.name);
    std::vector<CandT> entered;
    status = enterCandidates(job, held, source, entered);
    stopCountingEntry();
    recs.assign(entered.begin(), entered.end());
    if (!status.ok()) {
        return status;
    }
    listUnder(job.out, "Initial candidate file " + held.name + "\n-------------------------\n", recs, places,
              KindT::NORMAL, settings);
    return StatusKindT::OK;
}

// Ranks, assigns and lists; the three new files replace the candidate file
// and the result files only when all of it, the listings included, worked.
// The records are held once and never moved: a table of record numbers is
// put in order, and each file is written and listed through it.
StatusT admissionRun(JobT& job, HeldFileT& held, RecordsT& recs, PlacesT& places,
                     const RunSettingsT& settings) {
    FileLayerT& files = job.files;
    OutputT& out = job.out;
    const std::string& candName = held.name;
    ScratchT successful;
    ScratchT unsuccessful;
    if (!files.create(held, ".ok", successful).ok() || !files.create(held, ".ko", unsuccessful).ok()) {
        return cannotOpen(candName);
    }
    StatusT status = rankable(recs.size(), settings.maxRecords);
    if (!status.ok()) {
        return status;
    }
    std::vector<uint32_t> order(recs.size());
    rankOrder(recs.data(), recs.size(), order.data());
    ScratchT ranked;
    status = files.create(held, "", ranked);
    if (status.ok()) {
        status = files.writeGathered(ranked, recs.data(), order);
    }
    if (!status.ok()) {
        return status;
    }
    listUnder(out, "Candidate file " + candName + " sorted by final score\n-------------------------\n",
              recs.data(), order, places, KindT::NORMAL, settings);

    const std::size_t nOk = splitOrder(recs.data(), order, places);
    const std::span<const uint32_t> ok(order.data(), nOk);
    const std::span<const uint32_t> ko(order.data() + nOk, order.size() - nOk);
    status = files.writeGathered(successful, recs.data(), ok);
    if (status.ok()) {
        status = files.writeGathered(unsuccessful, recs.data(), ko);
    }
    if (!status.ok()) {
        return status;
    }
    listUnder(out, "Successful candidates\n-------------------------\n", recs.data(), ok, places,
              KindT::SUCCESSFUL, settings);
    listUnder(out, "Unsuccessful candidates\n-------------------------\n", recs.data(), ko, places,
              KindT::NORMAL, settings);

    status = streamsChecked(out, job.rep);
    if (!status.ok()) {
        return status;
    }
    status = files.commit(held, {&ranked, &successful, &unsuccessful});
    if (!status.ok()) {
        status.kind = StatusKindT::FAILED;
    }
    return status;
}

}  // namespace

StatusT carryOutAdmission(JobT& job, const std::string& candName, PlacesT& places,
                          const RunSettingsT& settings) {
    HeldFileT held;
    RecordsT recs;
    StatusT status = startUp(job.files, candName, settings, held, recs);
    if (status.ok() && !recs.empty()) {
        listUnder(job.out, "", recs, places, KindT::NORMAL, settings);
    } else if (status.ok()) {
        status = fillNewFile(job, held, places, settings, recs);
    }
    if (status.ok()) {
        status = admissionRun(job, held, recs, places, settings);
    }
    return status;
}
