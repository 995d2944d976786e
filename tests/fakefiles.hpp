// A file layer in memory for tests: files as strings, every call recorded,
// and any call failed on demand with the system's reason it is given. The
// private files, which other programs write by path, are the system's own.
#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filelayer.hpp"

struct FakeFilesT : FileLayerT {
    std::map<std::string, std::string> files;  // name -> bytes
    std::set<std::string> dirs = {".", "/"};   // names that are directories
    std::set<std::string> locked;              // held by another job
    std::vector<std::string> calls;  // "hold cands", "create cands.ok", "commit cands cands.ok", ...
    std::size_t failAt = static_cast<std::size_t>(-1);  // the call, counted from 0, that fails
    int failWith = EIO;
    bool failAfterFirst = false;  // a failed commit has renamed its first file in, as a real one may
    std::map<const ScratchT*, std::string> pending;  // written beside, not yet committed

    FileKindT kindOf(const std::string& name) override;
    FilePtr openRegular(const std::string& name, StatusT& why) override;
    FilePtr openText(const std::string& name, StatusT& why) override;
    StatusT readRecordsOf(const std::string& name, std::size_t most, std::vector<CandT>& recs,
                          std::size_t& fragment) override;
    HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) override;
    StatusT readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) override;
    StatusT unchangedSinceMapped(const std::string& name, const RecordsT& recs, const char* outcome) override;
    StatusT append(HeldFileT& held, std::string_view bytes) override;
    void cutBack(HeldFileT& held, long long size) override;
    StatusT sync(HeldFileT& held) override;
    void remove(HeldFileT& held) override;
    void removeAtSignalIfEmpty(const HeldFileT& held) override;
    StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) override;
    StatusT write(const ScratchT& scratch, std::string_view bytes) override;
    // All the new files or none (or the first alone, with failAfterFirst):
    // one call.
    StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) override;
    StatusT makePrivateDir(const std::string& prefix, const std::string& fileName, const std::string& text,
                           PrivateT& priv) override;
    StatusT readPrivate(const PrivateT& priv, std::string& bytes) override;
    StatusT removePrivate(PrivateT& priv) override;

private:
    // Records the call; true when it is the one to fail.
    bool fails(const std::string& call);
    // A stream over a copy of `name`'s bytes, when it is a file.
    FilePtr streamOf(const std::string& call, const std::string& name, StatusT& why);
};
