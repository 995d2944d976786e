// A file layer in memory for tests.
#include "fakefiles.hpp"

#include <cstdlib>
#include <cstring>

// Logs the call and tells whether it is the one planned to fail. Indexes start at 0, so failAt 2
// fails the third logged call. Methods that push to calls directly also use up an index but cannot
// fail this way, so adding or moving a logged call shifts the failure point of tests.
bool FakeFilesT::fails(const std::string& call) {
    calls.push_back(call);
    return calls.size() - 1 == failAt;
}

// Not logged, so asking for a kind does not move the failure point. A name in both sets counts as
// a regular file.
FileKindT FakeFilesT::kindOf(const std::string& name) {
    return files.contains(name)  ? FileKindT::REGULAR
           : dirs.contains(name) ? FileKindT::DIRECTORY
                                 : FileKindT::MISSING;
}

// Both open methods come here and are logged alike as "open", so the log does not tell them apart.
// The planned failure is tested before the name is looked up and thus also hits names that do not
// exist.
FilePtr FakeFilesT::streamOf(const std::string& call, const std::string& name, StatusT& why) {
    if (fails(call + " " + name)) {
        why = systemError(name, failWith);
        return nullptr;
    }
    const auto file = files.find(name);
    if (file == files.end()) {
        why = systemError(name, dirs.contains(name) ? EISDIR : ENOENT);
        return nullptr;
    }
    // The stream's own copy, freed with it; fmemopen wants a byte at least.
    const std::string& bytes = file->second;
    // fmemopen reads from the buffer it is given, so the buffer has to outlive the stream. The
    // extra byte takes the terminator from c_str(), which is not counted in the size passed on.
    char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    std::FILE* f = fmemopen(copy, bytes.size(), "r");
    if (f == nullptr) {
        // The error is taken before the free, since a library call in between may change errno.
        why = lastSystemError(name);
        std::free(copy);
        return nullptr;
    }
    return FilePtr(f, FileCloser{copy});
}

FilePtr FakeFilesT::openRegular(const std::string& name, StatusT& why) { return streamOf("open", name, why); }

FilePtr FakeFilesT::openText(const std::string& name, StatusT& why) { return streamOf("open", name, why); }

namespace {

// Copies the whole records and returns the number of bytes left over. With records of 112 bytes,
// 250 bytes give two records and a fragment of 26.
std::size_t asRecords(const std::string& bytes, std::vector<CandT>& recs) {
    recs.resize(bytes.size() / sizeof(CandT));
    if (!recs.empty()) {
        std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(CandT));
    }
    return bytes.size() % sizeof(CandT);
}

}  // namespace

StatusT FakeFilesT::readRecordsOf(const std::string& name, std::size_t most, std::vector<CandT>& recs,
                                  std::size_t& fragment) {
    // Cleared before anything can fail, so a caller never sees records from an earlier read.
    recs.clear();
    fragment = 0;
    if (fails("read " + name)) {
        return systemError(name, failWith);
    }
    const auto file = files.find(name);
    if (file == files.end()) {
        return systemError(name, dirs.contains(name) ? EISDIR : ENOENT);
    }
    // Only whole records count against the limit: with most = 2 and 112-byte records, 335 bytes
    // pass and 336 are too big.
    if (file->second.size() / sizeof(CandT) > most) {
        return StatusKindT::TOO_BIG;
    }
    fragment = asRecords(file->second, recs);
    return StatusKindT::OK;
}

// A planned failure comes before the lock test, and the lock test before the missing file. Holding
// a name does not add it to locked; that set has to be filled from outside.
HoldResultT FakeFilesT::hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) {
    held.name = name;
    held.path = name;
    if (fails("hold " + name)) {
        why = systemError(name, failWith);
        return HOLD_CANNOT_OPEN;
    }
    if (locked.contains(name)) {
        why = systemError(name, EWOULDBLOCK);
        return HOLD_IN_USE;
    }
    const auto file = files.find(name);
    if (file == files.end() && !create) {
        why = systemError(name, ENOENT);
        return HOLD_CANNOT_OPEN;
    }
    // The size is read before the next line, which adds an empty file if the name is new and
    // leaves an existing one as it is.
    held.size = file == files.end() ? 0 : static_cast<long long>(file->second.size());
    files[name];
    return HOLD_OK;
}

// Bytes are found by held.path, while errors carry held.name.
StatusT FakeFilesT::readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) {
    recs.clear();
    fragment = 0;
    if (fails("read " + held.path)) {
        return systemError(held.name, failWith);
    }
    fragment = asRecords(files[held.path], recs);
    return StatusKindT::OK;
}

// Compares nothing: a change to the file is played only by making this call the planned failure.
StatusT FakeFilesT::unchangedSinceMapped(const std::string& name, const RecordsT& /*recs*/,
                                         const char* /*outcome*/) {
    if (fails("unchanged " + name)) {
        return systemError(name, failWith);
    }
    return StatusKindT::OK;
}

// All or nothing: a failure leaves both the bytes and held.size as they were.
StatusT FakeFilesT::append(HeldFileT& held, std::string_view bytes) {
    if (fails("append " + held.path)) {
        return systemError(held.name, failWith);
    }
    files[held.path].append(bytes);
    held.size += static_cast<long long>(bytes.size());
    return StatusKindT::OK;
}

// Logged without fails(), so undoing an append cannot itself be made to fail.
void FakeFilesT::cutBack(HeldFileT& held, long long size) {
    calls.push_back("cut " + held.path);
    files[held.path].resize(static_cast<std::size_t>(size));
    held.size = size;
}

StatusT FakeFilesT::sync(HeldFileT& held) {
    return fails("sync " + held.path) ? systemError(held.name, failWith) : StatusT{};
}

void FakeFilesT::remove(HeldFileT& held) {
    calls.push_back("remove " + held.path);
    const auto file = files.find(held.path);
    // A file with content stays; only an empty one is dropped, though the call is logged in both
    // cases.
    if (file != files.end() && file->second.empty()) {
        files.erase(file);
    }
}

void FakeFilesT::removeAtSignalIfEmpty(const HeldFileT& held) { calls.push_back("doom " + held.path); }

StatusT FakeFilesT::create(const HeldFileT& held, const char* suffix, ScratchT& scratch) {
    // An empty suffix means a new copy of the held file itself. Otherwise "cands" with ".ok" gives
    // the target "cands.ok" and the label "cands.ok (new copy)".
    const bool copy = *suffix == '\0';
    scratch.target = copy ? held.path : held.name + suffix;
    scratch.shown = copy ? held.name : scratch.target;
    scratch.label = scratch.shown + " (new copy)";
    if (fails("create " + scratch.target)) {
        return systemError(scratch.label, failWith);
    }
    // The address of the scratch is the key, so the same object has to be passed to write and
    // commit and must not move in between.
    pending[&scratch] = "";
    return StatusKindT::OK;
}

StatusT FakeFilesT::write(const ScratchT& scratch, std::string_view bytes) {
    if (fails("write " + scratch.target)) {
        pending.erase(&scratch);  // a failed job's new file is removed
        return systemError(scratch.label, failWith);
    }
    pending[&scratch].append(bytes);
    return StatusKindT::OK;
}

StatusT FakeFilesT::commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) {
    std::string call = "commit";
    for (const ScratchT* s : scratches) {
        call += " " + s->target;
    }
    // The pending bytes are taken out before the outcome is decided, so a failed commit also uses
    // up the new files.
    std::vector<std::string> bytes;
    for (const ScratchT* s : scratches) {
        const auto it = pending.find(s);
        bytes.push_back(it == pending.end() ? std::string() : it->second);
        if (it != pending.end()) {
            pending.erase(it);
        }
    }
    if (fails(call)) {
        // Plays a commit that breaks off halfway: the first target already has its new bytes and
        // is marked replaced, and the error names the second.
        if (failAfterFirst && scratches.size() > 1) {
            files[scratches[0]->target] = bytes[0];
            scratches[0]->replaced = true;
            return systemError(scratches[1]->target, failWith);
        }
        return systemError(scratches.front()->target, failWith);
    }
    for (std::size_t i = 0; i < scratches.size(); ++i) {
        files[scratches[i]->target] = bytes[i];
        scratches[i]->replaced = true;
        // When the held file itself was replaced, its recorded size has to follow the new content.
        if (scratches[i]->target == held.path) {
            held.size = static_cast<long long>(bytes[i].size());
        }
    }
    return StatusKindT::OK;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name is no text
StatusT FakeFilesT::makePrivateDir(const std::string& prefix, const std::string& fileName,
                                   const std::string& text, PrivateT& priv) {
    if (fails("private " + prefix + " " + fileName)) {
        return systemError(prefix, failWith);
    }
    // Private files are real ones on disk. Only the planned failure and the log belong to the
    // fake, and priv.files is set back to this object after the real layer has filled in priv.
    StatusT made = systemFiles().makePrivateDir(prefix, fileName, text, priv);
    priv.files = this;
    return made;
}

StatusT FakeFilesT::readPrivate(const PrivateT& priv, std::string& bytes) {
    if (fails("read private")) {
        return systemError(priv.path, failWith);
    }
    return systemFiles().readPrivate(priv, bytes);
}

StatusT FakeFilesT::removePrivate(PrivateT& priv) {
    // Logged but never the planned failure; the result is that of the real removal.
    calls.push_back("remove private");
    return systemFiles().removePrivate(priv);
}
