// A file layer in memory for tests: files as strings, every call recorded,
// and any call failed on demand with the system's reason it is given.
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
    std::set<std::string> locked;              // held by another job
    std::vector<std::string> calls;  // "hold cands", "create cands.ok", "commit cands cands.ok", ...
    std::size_t failAt = static_cast<std::size_t>(-1);  // the call, counted from 0, that fails
    int failWith = EIO;
    std::map<const ScratchT*, std::string> pending;  // written beside, not yet committed

    HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) override;
    StatusT readWhole(const HeldFileT& held, std::string& bytes) override;
    StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) override;
    StatusT write(const ScratchT& scratch, std::string_view bytes) override;
    // All the new files or none: one call.
    StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) override;
    void remove(HeldFileT& held) override;

private:
    // Records the call; true when it is the one to fail.
    bool fails(const std::string& call);
};
