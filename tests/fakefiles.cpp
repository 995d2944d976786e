#include "fakefiles.hpp"

bool FakeFilesT::fails(const std::string& call) {
    calls.push_back(call);
    return calls.size() - 1 == failAt;
}

HoldResultT FakeFilesT::hold(const std::string& name, bool create, HeldFileT& held, IoErrorT& err) {
    held.name = name;
    held.path = name;
    if (fails("hold " + name)) {
        err = IoErrorT{name, failWith, nullptr};
        return HOLD_CANNOT_OPEN;
    }
    if (locked.contains(name)) {
        err = IoErrorT{name, EWOULDBLOCK, nullptr};
        return HOLD_IN_USE;
    }
    const auto file = files.find(name);
    if (file == files.end() && !create) {
        err = IoErrorT{name, ENOENT, nullptr};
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

StatusT FakeFilesT::writeBeside(const HeldFileT& held, const std::string& bytes, ScratchT& scratch) {
    scratch.target = held.path;
    scratch.label = held.name + " (new copy)";
    scratch.shown = held.name;
    if (fails("write beside " + held.path)) {
        return systemError(scratch.label, failWith);
    }
    pending[&scratch] = bytes;
    return STATUS_OK;
}

StatusT FakeFilesT::commit(HeldFileT& held, ScratchT& scratch) {
    const auto it = pending.find(&scratch);
    const std::string bytes = it == pending.end() ? std::string() : it->second;
    if (it != pending.end()) {
        pending.erase(it);
    }
    if (fails("commit " + held.path)) {
        return systemError(held.path, failWith);
    }
    files[held.path] = bytes;
    held.size = static_cast<long long>(bytes.size());
    return STATUS_OK;
}

void FakeFilesT::remove(HeldFileT& held) {
    calls.push_back("remove " + held.path);
    const auto file = files.find(held.path);
    if (file != files.end() && file->second.empty()) {
        files.erase(file);
    }
}
