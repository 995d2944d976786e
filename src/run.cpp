// The admission run: the candidate file held, listed (or entered when it is
// new), ranked by final score and split by seats into the successful and
// unsuccessful files, all three replaced together.
#include "run.hpp"

#include <cstdint>
#include <span>
#include <utility>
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

// The records recs[order[k]] written into `scratch`, each block first
// handed to `each`, and listed under their heading as they go, a block at a
// time once it is written: a listing shows only records that were.
StatusT writeListed(JobT& job, const ScratchT& scratch, const CandT* recs, std::span<const uint32_t> order,
                    const std::string& heading, KindT kind, const PlacesT& places,
                    const RunSettingsT& settings, const GatheredT& each) {
    if (settings.quiet) {
        return job.files.writeGathered(scratch, recs, order, each, nullptr);
    }
    bool headed = false;
    const auto head = [&] {
        if (!headed) {
            sayText(job.out, heading);
            headed = true;
        }
    };
    StatusT status =
        job.files.writeGathered(scratch, recs, order, each, [&](std::span<CandT> block, std::size_t first) {
            head();
            drawOn(job.out, [&](std::FILE* f) { showContents(block, places, kind, f, first); });
        });
    if (status.ok()) {
        head();  // a file of no records has its heading too
    }
    return status;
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
    recs.clear();
    recs.copy = std::move(entered);
    if (!status.ok()) {
        return status;
    }
    listUnder(job.out, "Initial candidate file " + held.name + "\n-------------------------\n", recs.all(),
              places, KindT::NORMAL, settings);
    return StatusKindT::OK;
}

// Ranks, assigns and lists; the three new files replace the candidate file
// and the result files only when all of it, the listings included, worked.
// The records are held once and never moved nor changed: a table of record
// numbers is put in order, and each file is written and listed through it.
// The seats are given as the ranked file is written, the won codes stored
// as the successful file is.
StatusT admissionRun(JobT& job, HeldFileT& held, const RecordsT& recs, PlacesT& places,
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
    SeatingT seating(places, recs.size());
    ScratchT ranked;
    status = files.create(held, "", ranked);
    if (status.ok()) {
        status =
            writeListed(job, ranked, recs.data(), order,
                        "Candidate file " + candName + " sorted by final score\n-------------------------\n",
                        KindT::NORMAL, places, settings, [&seating](std::span<CandT> block, std::size_t) {
                            for (const CandT& rec : block) {
                                seating.seat(rec);
                            }
                        });
    }
    if (!status.ok()) {
        return status;
    }
    const std::size_t nOk = seating.split(recs.data(), order);
    const std::span<const uint32_t> ok(order.data(), nOk);
    const std::span<const uint32_t> ko(order.data() + nOk, order.size() - nOk);
    status =
        writeListed(job, successful, recs.data(), ok, "Successful candidates\n-------------------------\n",
                    KindT::SUCCESSFUL, places, settings,
                    [&seating](std::span<CandT> block, std::size_t) { seating.storeWonCodes(block); });
    if (status.ok()) {
        status = writeListed(job, unsuccessful, recs.data(), ko,
                             "Unsuccessful candidates\n-------------------------\n", KindT::NORMAL, places,
                             settings, nullptr);
    }
    if (!status.ok()) {
        return status;
    }

    status = streamsChecked(out, job.rep);
    if (status.ok()) {
        status = files.unchangedSinceMapped(held.name, recs, "nothing was changed");
    }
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
        listUnder(job.out, "", recs.all(), places, KindT::NORMAL, settings);
    } else if (status.ok()) {
        status = fillNewFile(job, held, places, settings, recs);
    }
    if (status.ok()) {
        status = admissionRun(job, held, recs, places, settings);
    }
    return status;
}
