// The admission run: the candidate file held, listed (or entered when it is
// new), ranked by final score and split by seats into the successful and
// unsuccessful files, all three replaced together.
#include "run.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "cli.hpp"
#include "entry.hpp"
#include "listing.hpp"
#include "ranking.hpp"
#include "record.hpp"
#include "recordlimit.hpp"
#include "report.hpp"

namespace {

StatusT cannotOpen(const std::string& candName) {
    return failure("Cannot open candidate file " + candName + "\n", STATUS_FAILED);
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
StatusT startUp(const std::string& candName, const RunSettingsT& settings, HeldFileT& held, RecordsT& recs,
                FileLayerT& files) {
    StatusT why;
    switch (files.hold(candName, true, held, why)) {
        case HOLD_OK:
            break;
        case HOLD_IN_USE:
            return inUse(candName);
        case HOLD_CANNOT_OPEN:
            return cannotOpen(candName);
    }
    return readHeldRecords(held, readLimitFor(settings.maxRecords), recs, files);
}

// A new candidate file: asks where the candidates come from and enters them
// into the file itself, which is empty, so nothing can be lost.
StatusT fillNewFile(OutputT& out, std::FILE* console, const HeldFileT& held, const PlacesT& places,
                    const RunSettingsT& settings, RecordsT& recs) {
    SourceT source;
    StatusT status = chooseSource(out, console, source);
    if (status != STATUS_OK) {
        return status;
    }
    FilePtr f = entryStream(held, status);
    if (!f) {
        return status;
    }
    countEntryAtInterruption(held);
    std::vector<CandT> entered;
    status = enterCandidates(out, f.get(), held.name.c_str(), source, entered);
    stopCountingEntry();
    recs.assign(entered.begin(), entered.end());
    if (status == STATUS_OK) {
        status = closeFile(f, held.name.c_str());
    }
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Initial candidate file " + held.name + "\n-------------------------\n", recs, places,
              KindT::NORMAL, settings);
    return STATUS_OK;
}

// Ranks, assigns and lists; the three new files replace the candidate file
// and the result files only when all of it, the listings included, worked.
// The records are held once and never moved: a table of record numbers is
// put in order, and each file is written and listed through it.
StatusT admissionRun(OutputT& out, HeldFileT& held, RecordsT& recs, PlacesT& places,
                     const RunSettingsT& settings, FileLayerT& files) {
    const std::string& candName = held.name;
    ScratchT successful;
    ScratchT unsuccessful;
    if (!isOk(files.create(held, ".ok", successful)) || !isOk(files.create(held, ".ko", unsuccessful))) {
        return cannotOpen(candName);
    }
    StatusT status = rankable(recs.size(), settings.maxRecords);
    if (status != STATUS_OK) {
        return status;
    }
    std::vector<uint32_t> order(recs.size());
    rankOrder(recs.data(), recs.size(), order.data());
    ScratchT ranked;
    status = files.create(held, "", ranked);
    if (isOk(status)) {
        status = files.writeGathered(ranked, recs.data(), order);
    }
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Candidate file " + candName + " sorted by final score\n-------------------------\n",
              recs.data(), order, places, KindT::NORMAL, settings);

    const std::size_t nOk = splitOrder(recs.data(), order, places);
    const std::span<const uint32_t> ok(order.data(), nOk);
    const std::span<const uint32_t> ko(order.data() + nOk, order.size() - nOk);
    status = files.writeGathered(successful, recs.data(), ok);
    if (status == STATUS_OK) {
        status = files.writeGathered(unsuccessful, recs.data(), ko);
    }
    if (status != STATUS_OK) {
        return status;
    }
    listUnder(out, "Successful candidates\n-------------------------\n", recs.data(), ok, places,
              KindT::SUCCESSFUL, settings);
    listUnder(out, "Unsuccessful candidates\n-------------------------\n", recs.data(), ko, places,
              KindT::NORMAL, settings);

    status = streamsChecked(out);
    if (status != STATUS_OK) {
        return status;
    }
    status = files.commit(held, {&ranked, &successful, &unsuccessful});
    if (!isOk(status)) {
        status.exit = STATUS_FAILED;
    }
    return status;
}

}  // namespace

StatusT carryOutAdmission(OutputT& out, std::FILE* console, const std::string& candName, PlacesT& places,
                          const RunSettingsT& settings, FileLayerT& files) {
    HeldFileT held;
    RecordsT recs;
    StatusT status = startUp(candName, settings, held, recs, files);
    if (status == STATUS_OK && !recs.empty()) {
        listUnder(out, "", recs, places, KindT::NORMAL, settings);
    } else if (status == STATUS_OK) {
        status = fillNewFile(out, console, held, places, settings, recs);
    }
    if (status == STATUS_OK) {
        status = admissionRun(out, held, recs, places, settings, files);
    }
    return status;
}
