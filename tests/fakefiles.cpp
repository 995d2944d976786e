#include "fakefiles.hpp"

bool FakeFilesT::fails(const std::string& call) {
    calls.push_back(call);
    return calls.size() - 1 == failAt;
}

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
    held.size = file == files.end() ? 0 : static_cast<long long>(file->second.size());
    files[name];
    return HOLD_OK;
}

StatusT FakeFilesT::readWhole(const HeldFileT& held, std::string& bytes) {
    if (fails("read " + held.path)) {
        return systemError(held.name, failWith);
    }
    bytes = files[held.path];
    return STATUS_OK;
}

StatusT FakeFilesT::create(const HeldFileT& held, const char* suffix, ScratchT& scratch) {
    const bool copy = *suffix == '\0';
    scratch.target = copy ? held.path : held.name + suffix;
    scratch.shown = copy ? held.name : scratch.target;
    scratch.label = scratch.shown + " (new copy)";
    if (fails("create " + scratch.target)) {
        return systemError(scratch.label, failWith);
    }
    pending[&scratch] = "";
    return STATUS_OK;
}

StatusT FakeFilesT::write(const ScratchT& scratch, std::string_view bytes) {
    if (fails("write " + scratch.target)) {
        pending.erase(&scratch);  // a failed job's new file is removed
        return systemError(scratch.label, failWith);
    }
    pending[&scratch].append(bytes);
    return STATUS_OK;
}

StatusT FakeFilesT::commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) {
    std::string call = "commit";
    for (const ScratchT* s : scratches) {
        call += " " + s->target;
    }
    std::vector<std::string> bytes;
    for (const ScratchT* s : scratches) {
        const auto it = pending.find(s);
        bytes.push_back(it == pending.end() ? std::string() : it->second);
        if (it != pending.end()) {
            pending.erase(it);
        }
    }
    if (fails(call)) {
        return systemError(scratches.front()->target, failWith);
    }
    for (std::size_t i = 0; i < scratches.size(); ++i) {
        files[scratches[i]->target] = bytes[i];
        if (scratches[i]->target == held.path) {
            held.size = static_cast<long long>(bytes[i].size());
        }
    }
    return STATUS_OK;
}

void FakeFilesT::remove(HeldFileT& held) {
    calls.push_back("remove " + held.path);
    const auto file = files.find(held.path);
    if (file != files.end() && file->second.empty()) {
        files.erase(file);
    }
}
