// The file layer: the one place that opens, creates, locks, syncs, replaces
// and removes files, behind one interface with the system's implementation
// here and a fake for tests (tests/fakefiles.*). A job changes nothing until
// it has succeeded: every file it writes is a new file in the directory of
// the file it replaces, renamed over it only when complete and synced, and
// one job at a time holds a candidate file. Calls return a status (or fill
// one beside what they return); the program's main reports it.
//
// What is process-wide by nature stays so (process.hpp): the handlers of
// the ending signals and of memory running out, which remove the new files
// and private files of a job that is ended midway; and the environment:
// TMPDIR, where private files go, and VISUAL and EDITOR, the person's editor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record.hpp"
#include "status.hpp"

// Closes the stream it owns and frees the buffer it was given.
struct FileCloser {
    char* buffer = nullptr;
    void operator()(std::FILE* f) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
// Closes `f` and checks the result.
StatusT closeFile(FilePtr& f, const std::string& name);

// What a name reaches.
enum class FileKindT { MISSING, REGULAR, DIRECTORY, OTHER };

// A candidate file held by one job from start to end: symbolic links
// followed to the file itself, open for update and locked. The lock passes
// to each file that replaces it, so a second job is kept out throughout.
struct HeldFileT {
    std::string name;  // as the user gave it
    std::string path;  // the file itself, in its own directory
    int fd = -1;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    long long size = 0;
    HeldFileT() = default;
    HeldFileT(const HeldFileT&) = delete;
    HeldFileT& operator=(const HeldFileT&) = delete;
    ~HeldFileT();
};
enum HoldResultT {
    HOLD_OK = 0,
    HOLD_IN_USE = 1,       // another job holds it
    HOLD_CANNOT_OPEN = 2,  // missing and not to be created, no regular file, or no access
};

// A new file that is to replace `target`: created exclusively in the
// directory of `target`, nameless where the system allows (O_TMPFILE) or
// under a fresh name removed on any failure and when a signal ends the job.
struct ScratchT {
    std::string target;
    std::string label;  // names it in messages
    std::string shown;  // the file it replaces, as the person named it
    int fd = -1;
    bool anonymous = false;
    std::string tempPath;   // its name while it has one
    bool replaced = false;  // a commit renamed it over its target
    ScratchT() = default;
    ScratchT(const ScratchT&) = delete;
    ScratchT& operator=(const ScratchT&) = delete;
    ~ScratchT();
};

struct FileLayerT;

// What a job does with each block of records gathered for a new file,
// before the block is written or once it is: `first` is the place of its
// first record in the order gathered.
using GatheredT = std::function<void(std::span<CandT> block, std::size_t first)>;

// A private place in $TMPDIR (or /tmp) for another program or a library to
// write into by path: a directory of its own (mode 0700) holding one file,
// and whatever they put beside it. Everything there goes when this ends and
// when a signal ends the job; a directory that cannot be removed is named.
struct PrivateT {
    std::string dir;   // its own directory; empty before it is made
    std::string path;  // the file
    FileLayerT* files = nullptr;
    PrivateT() = default;
    PrivateT(const PrivateT&) = delete;
    PrivateT& operator=(const PrivateT&) = delete;
    ~PrivateT();
};

struct FileLayerT {
    virtual ~FileLayerT() = default;

    // --- any file, by name ---
    // What `name` reaches, links followed.
    virtual FileKindT kindOf(const std::string& name) = 0;
    // A regular file for reading, opened without blocking on a FIFO or
    // device; anything else fails with "Is a directory" or "Not a regular
    // file" in `why`.
    virtual FilePtr openRegular(const std::string& name, StatusT& why) = 0;
    // A text to read line by line: any file that reads, a FIFO too.
    virtual FilePtr openText(const std::string& name, StatusT& why) = 0;
    // Every whole record of the regular file `name`, read without
    // blocking as openRegular opens it, in place, so the file is held once;
    // `fragment` counts the bytes at the end that make no whole record. A
    // file whose size says more than `most` records is not read: a bare
    // TOO_BIG.
    virtual StatusT readRecordsOf(const std::string& name, std::size_t most, std::vector<CandT>& recs,
                                  std::size_t& fragment) = 0;
    // The same, never to be written, mapped as mapRecords maps a held file.
    virtual StatusT mapRecordsOf(const std::string& name, std::size_t most, RecordsT& recs,
                                 std::size_t& fragment);

    // --- a candidate file held by one job ---
    // Opens and locks `name`, creating it empty when missing and `create` is
    // set; never blocks: not on a FIFO or device, not on another job's lock.
    virtual HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) = 0;
    // Everything the held file holds now, as whole records and the count of
    // bytes after the last one.
    virtual StatusT readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) = 0;
    // The same, never to be written: the system's layer maps the file (no
    // copy, no memory zeroed first) where it can, and from then on a
    // truncation by another program ends the job as an ending signal would,
    // with "NAME: cut short by another program: nothing was changed";
    // elsewhere, and by default, a copy of what readRecords gives.
    virtual StatusT mapRecords(const HeldFileT& held, RecordsT& recs, std::size_t& fragment);
    // Whether the file `recs` were mapped from (named `name`) is as it was
    // then: another program that ignores the lock may have written into it
    // in place, which the mapping shows. Its size and time of modification
    // tell; other changes (its mode, links) do not count. By default, and
    // for records read into memory, it is. A change is FAILED with "NAME:
    // changed by another program while the job read it: `outcome`".
    virtual StatusT unchangedSinceMapped(const std::string& name, const RecordsT& recs, const char* outcome);
    // `bytes` at the end of the held file itself, handed to the system at
    // once: the entry of candidates into a new file, one record at a time.
    virtual StatusT append(HeldFileT& held, std::string_view bytes) = 0;
    // After a failed append: the held file cut back to `size` bytes, synced,
    // so a record half written is gone and the whole ones stay.
    virtual void cutBack(HeldFileT& held, long long size) = 0;
    // The held file's contents on the disk.
    virtual StatusT sync(HeldFileT& held) = 0;
    // Removes the held file while it is empty and still the file its name
    // reaches (one this job created and added nothing to), and lets it go.
    virtual void remove(HeldFileT& held) = 0;
    // The same when a signal ends the job while the held file, which this
    // job created, is still empty.
    virtual void removeAtSignalIfEmpty(const HeldFileT& held) = 0;

    // --- new files that replace old ones ---
    // A new, empty file named after the held file: `suffix` "" makes its new
    // copy, locked like it and with its owner; ".ok" the file beside it
    // named so, with its mode. Gone again unless committed.
    virtual StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) = 0;
    // `bytes` at the end of what the new file holds.
    virtual StatusT write(const ScratchT& scratch, std::string_view bytes) = 0;
    // The records recs[order[k]], k from 0 on, at the end of what the new
    // file holds, gathered from where they lie into blocks, each handed to
    // `each` (when set) before it is written and to `written` (when set)
    // once it is; by default each block through write. The system's layer
    // starts the write-back of a large file as it goes, so its sync at the
    // commit finds less to do.
    virtual StatusT writeGathered(const ScratchT& scratch, const CandT* recs, std::span<const uint32_t> order,
                                  const GatheredT& each, const GatheredT& written);
    // Syncs every new file, renames each over its target in order, and
    // syncs their directories. Signals that end the job wait until it is
    // done, so each target is either as before or complete. Everything the
    // renames need is taken before the first: what fails after it fails
    // for no want of descriptors or memory, and the message then says which
    // files were replaced and which not. The held file's new copy, when one
    // of them, is the held file afterwards.
    virtual StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) = 0;

    // --- private files ---
    // A directory of its own named PREFIX-XXXXXX, with the file `fileName`
    // in it holding `text`.
    virtual StatusT makePrivateDir(const std::string& prefix, const std::string& fileName,
                                   const std::string& text, PrivateT& priv) = 0;
    // What the private file holds now, which may be a new file under the
    // same name: read whole, from a regular file of this user's, never
    // through a link.
    virtual StatusT readPrivate(const PrivateT& priv, std::string& bytes) = 0;
    // Removes the private directory with everything in it (an editor's
    // backup and swap files, a library's own files too); fails naming what
    // stays: "DIR: not removed: REASON".
    virtual StatusT removePrivate(PrivateT& priv) = 0;
};

// The file layer of the system itself.
struct SystemFilesT : FileLayerT {
    // False takes named new files even where unnamed ones work: the way
    // taken where the filesystem has no unnamed files.
    bool unnamedScratch = true;

    FileKindT kindOf(const std::string& name) override;
    FilePtr openRegular(const std::string& name, StatusT& why) override;
    FilePtr openText(const std::string& name, StatusT& why) override;
    StatusT readRecordsOf(const std::string& name, std::size_t most, std::vector<CandT>& recs,
                          std::size_t& fragment) override;
    StatusT mapRecordsOf(const std::string& name, std::size_t most, RecordsT& recs,
                         std::size_t& fragment) override;
    HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) override;
    StatusT readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment) override;
    StatusT mapRecords(const HeldFileT& held, RecordsT& recs, std::size_t& fragment) override;
    StatusT unchangedSinceMapped(const std::string& name, const RecordsT& recs, const char* outcome) override;
    StatusT append(HeldFileT& held, std::string_view bytes) override;
    void cutBack(HeldFileT& held, long long size) override;
    StatusT sync(HeldFileT& held) override;
    void remove(HeldFileT& held) override;
    void removeAtSignalIfEmpty(const HeldFileT& held) override;
    StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) override;
    StatusT write(const ScratchT& scratch, std::string_view bytes) override;
    StatusT writeGathered(const ScratchT& scratch, const CandT* recs, std::span<const uint32_t> order,
                          const GatheredT& each, const GatheredT& written) override;
    StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) override;
    StatusT makePrivateDir(const std::string& prefix, const std::string& fileName, const std::string& text,
                           PrivateT& priv) override;
    StatusT readPrivate(const PrivateT& priv, std::string& bytes) override;
    StatusT removePrivate(PrivateT& priv) override;
};
// The one a program's main hands down.
SystemFilesT& systemFiles();
