// The rules of a candidate file, over the file layer.
#include "candfile.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "helpers.hpp"
#include "process.hpp"
#include "recordlimit.hpp"
#include "streams.hpp"

// Reads and replaces files of fixed-size candidate records through a FileLayerT, and turns
// failures into the messages shown to the user. Reading a held file and reading by name each end
// in one template serving both record containers; a size or content that breaks the rules fails
// there, and the container is then cleared. Replacement writes scratch files first and commits
// them last. Apart from that, a name and a counter shared across the file serve an interrupted
// entry: countEntryAtInterruption sets them up, noteStored updates the count, and
// stopCountingEntry ends it.
bool isResultFileName(const std::string& name) {
    // The three characters cut off are the ending: "a.ok" leaves "a" and passes, while ".ok"
    // leaves nothing and "dir/.ok" leaves "dir/", so neither counts as a result file.
    const std::string base = name.size() > 3 ? name.substr(0, name.size() - 3) : "";
    return (name.ends_with(".ok") || name.ends_with(".ko")) && !base.empty() && !base.ends_with('/');
}

bool isSuccessfulFileName(const std::string& name) { return isResultFileName(name) && name.ends_with(".ok"); }

StatusT inUse(const std::string& name) {
    return failure("Candidate file " + name + " is in use by another run\n", StatusKindT::FAILED);
}

StatusT notRecords(const std::string& name) {
    return failure(name + ": not a file of candidate records\n", StatusKindT::FAILED);
}

namespace {

// This overload and the next differ only in the container, so readHeld can be written once: a
// vector goes to readRecords, a RecordsT to mapRecords.
StatusT readInto(FileLayerT& files, const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) {
    return files.readRecords(held, recs, fragment);
}

StatusT readInto(FileLayerT& files, const HeldFileT& held, RecordsT& recs, std::size_t& fragment) {
    return files.mapRecords(held, recs, fragment);
}

StatusT tooMany() { return failure("Too many records\n", StatusKindT::TOO_BIG); }

// Checks the size known from the hold before reading anything, then checks what was read against
// that same size. On every failure `recs` is empty, so a caller cannot go on with part of a file.
template <typename RecsT>
StatusT readHeld(FileLayerT& files, const HeldFileT& held, std::size_t maxRecords, RecsT& recs) {
    recs.clear();
    if (held.size % RECORD_SIZE != 0) {
        return notRecords(held.name);
    }
    // The limit itself is allowed: with maxRecords 10, ten records pass and eleven are refused.
    if (static_cast<unsigned long long>(held.size / RECORD_SIZE) > maxRecords) {
        return tooMany();
    }
    std::size_t fragment = 0;
    StatusT status = readInto(files, held, recs, fragment);
    if (!status.ok()) {
        recs.clear();
        return status;
    }
    // A size other than the one held is a file changed under us.
    if (fragment != 0 || static_cast<long long>(recs.size()) * RECORD_SIZE != held.size ||
        !allCandidateRecords(std::span<const CandT>(recs.data(), recs.size()))) {
        recs.clear();
        return notRecords(held.name);
    }
    return StatusKindT::OK;
}

}  // namespace

StatusT readHeldRecords(FileLayerT& files, const HeldFileT& held, std::size_t maxRecords,
                        std::vector<CandT>& recs) {
    return readHeld(files, held, maxRecords, recs);
}

StatusT readHeldRecords(FileLayerT& files, const HeldFileT& held, std::size_t maxRecords, RecordsT& recs) {
    return readHeld(files, held, maxRecords, recs);
}

StatusT holdRecords(FileLayerT& files, const std::string& name, MissingT missing, std::size_t maxRecords,
                    HeldFileT& held, std::vector<CandT>& recs, bool& created) {
    created = false;
    StatusT why;
    // The first try does not ask for creation, so a missing file shows up as ENOENT and `missing`
    // can decide what happens.
    HoldResultT hold = files.hold(name, false, held, why);
    const bool absent = hold == HOLD_CANNOT_OPEN && why.err == ENOENT;
    if (absent && missing == MissingT::CREATED) {
        // A signal between the file's start and the note to remove it would
        // leave it behind: both happen with the signals held back.
        const SignalsBlockedT blocked;
        hold = files.hold(name, true, held, why);
        // Stays true even if reading the records fails further down, so the caller still learns
        // that the file was started here.
        created = hold == HOLD_OK;
        if (created) {
            files.removeAtSignalIfEmpty(held);
        }
    }
    // A mistyped name must not start a file of its own; where its directory
    // is missing, --new would not help either.
    if (absent && missing == MissingT::REFUSED_NAMING_NEW &&
        files.kindOf(dirOf(name)) == FileKindT::DIRECTORY) {
        return failure(name + ": " + std::strerror(why.err) + " (give --new to start a new candidate file)\n",
                       StatusKindT::FAILED);
    }
    if (hold == HOLD_IN_USE) {
        return inUse(name);
    }
    return hold != HOLD_OK ? why : readHeldRecords(files, held, readLimitFor(maxRecords), recs);
}

namespace {

StatusT readRecordsNamed(FileLayerT& files, const std::string& name, std::size_t most,
                         std::vector<CandT>& recs, std::size_t& fragment) {
    return files.readRecordsOf(name, most, recs, fragment);
}

StatusT readRecordsNamed(FileLayerT& files, const std::string& name, std::size_t most, RecordsT& recs,
                         std::size_t& fragment) {
    return files.mapRecordsOf(name, most, recs, fragment);
}

template <typename RecsT>
StatusT readCandidates(FileLayerT& files, const std::string& name, bool whole, std::size_t most, RecsT& recs,
                       std::size_t& fragment) {
    StatusT status = readRecordsNamed(files, name, most, recs, fragment);
    if (status.kind == StatusKindT::TOO_BIG) {
        // Replaces the file layer's own message, so that both ways of reading refuse an oversized
        // file in the same words.
        status = tooMany();
    } else if (status.ok() && (!allCandidateRecords(std::span<const CandT>(recs.data(), recs.size())) ||
                               (whole && fragment != 0))) {
        status = notRecords(name);
    }
    if (!status.ok()) {
        recs.clear();
        // A fragment is reported only along with success, which means only where `whole` is not
        // set.
        fragment = 0;
    }
    return status;
}

}  // namespace

StatusT readCandidateFile(FileLayerT& files, const std::string& name, bool whole, std::size_t most,
                          std::vector<CandT>& recs, std::size_t& fragment) {
    return readCandidates(files, name, whole, most, recs, fragment);
}

StatusT readCandidateFile(FileLayerT& files, const std::string& name, bool whole, std::size_t most,
                          RecordsT& recs, std::size_t& fragment) {
    return readCandidates(files, name, whole, most, recs, fragment);
}

StatusT replaceRecords(FileLayerT& files, HeldFileT& held, const std::vector<CandT>& recs) {
    ScratchT scratch;
    StatusT status = files.create(held, "", scratch);
    if (status.ok()) {
        status = files.write(scratch, bytesOf(recs.data(), recs.size()));
    }
    // The commit is reached only when the scratch file was created and fully written; an earlier
    // failure returns without committing anything.
    return status.ok() ? files.commit(held, {&scratch}) : status;
}

// Prepares both scratch files completely before the single commit, so a failure to create or write
// either one comes before any replacement.
StatusT replaceRecords(FileLayerT& files, HeldFileT& held, const std::vector<CandT>& recs, BesideT& beside) {
    ScratchT first;
    ScratchT scratch;
    StatusT status = files.create(held, beside.suffix, first);
    if (status.ok()) {
        status = files.write(first, beside.bytes);
    }
    if (status.ok()) {
        status = files.create(held, "", scratch);
    }
    if (status.ok()) {
        status = files.write(scratch, bytesOf(recs.data(), recs.size()));
    }
    if (status.ok()) {
        // The order of the list matters: `first` must precede `scratch`, or a commit failing
        // halfway could drop records from the held file before the file beside it has them.
        status = files.commit(held, {&first, &scratch});
    }
    // Set on every path, not just on success: true after a commit that replaced the first file and
    // failed on the second, false once both are replaced.
    beside.alone = first.replaced && !scratch.replaced;
    return status;
}

namespace {

// The file candidates are entered into, and how many it holds, for a
// signal that ends the entry.
char* entryName = nullptr;
// Atomic because noteStored changes it without holding signals back, so a signal may read it at
// any moment.
std::atomic<long long> stored{0};

// A null name means that no entry is under way, and then nothing is told.
void tellEntryCount() {
    if (entryName != nullptr) {
        tellStoredAtInterruption(entryName, stored.load());
    }
}

}  // namespace

void countEntryAtInterruption(const std::string& name) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Registered once per process and left in place after an entry ends; later calls only
        // change the name and count it reads.
        atEndingSignal(tellEntryCount);
    }
    const SignalsBlockedT blocked;
    // Signals stay blocked from here until the count is reset; otherwise tellEntryCount could read
    // a freed name, or pair the new name with the previous entry's count.
    std::free(entryName);
    // Told straight to the error stream's descriptor: shown as it shows it.
    entryName = strdup(controlsShown(name, ControlsT::SHOWN).c_str());
    stored = 0;
}

void noteStored(long long count) { stored = count; }

void stopCountingEntry() {
    const SignalsBlockedT blocked;
    std::free(entryName);
    // Without this null, a later signal would read freed memory and the next
    // countEntryAtInterruption would free the name twice.
    entryName = nullptr;
}
