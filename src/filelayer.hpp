// The file layer: the one place that opens, creates, locks, syncs, replaces
// and removes files. A job changes nothing until it has succeeded: every
// file it writes is a new file in the directory of the file it replaces,
// renamed over it only when complete and synced, and one job at a time
// holds a candidate file. Functions return a status (or fill one beside
// what they return); the program's main reports it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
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

// fopen, with a buffer large enough for whole files of records; a null
// result leaves errno set.
FilePtr openFile(const char* path, const char* mode);
// A regular file for reading, opened without blocking on a FIFO or device;
// anything else fails with "Is a directory" or "Not a regular file" in
// `why`.
FilePtr openRegular(const char* path, StatusT& why);
// Closes `f` and checks the result.
StatusT closeFile(FilePtr& f, const char* name);
// Pushes buffered data of `f` to the file and the file to the disk. Streams
// not backed by a file (fmemopen) only flush.
StatusT syncFile(std::FILE* f, const char* name);

// After a failed write: drops what the stream of `f` still buffers and cuts
// its file back to `size` bytes, synced, so a record half written past a
// full disk or the file-size limit is gone and the whole ones before it stay
// a candidate file.
bool cutBack(std::FILE* f, long long size);

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null,
// read-only, so no file a job opens takes their number and writes to a
// closed output still fail.
void guardStandardDescriptors();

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
// Opens and locks `name`, creating it empty when missing and `create` is set.
// Never blocks: not on a FIFO or device, not on another job's lock.
HoldResultT holdCandidateFile(const std::string& name, bool create, HeldFileT& held, StatusT& why);

// Undoes the creation of a held file for a job that then added nothing:
// removes it while it is still empty and still the file its name reaches,
// and lets it go.
void discardCreated(HeldFileT& held);

// The whole of the file open on `fd`, from its start, whatever its size.
StatusT readBytes(int fd, const std::string& name, std::string& bytes);
// The one reader of records: readBytes and recordsOf. `fragment` counts the
// bytes at the end that make no whole record; whether a job takes a
// fragment, and how many records, is the caller's rule.
StatusT readRecords(int fd, const std::string& name, std::vector<CandT>& recs, std::size_t& fragment);
StatusT readRecords(int fd, const std::string& name, RecordsT& recs, std::size_t& fragment);

struct ScratchT;

// What a job does to a candidate file, over bytes, behind one small
// interface: the real one (systemFiles) or, in a test, a fake that records
// every call and fails any of them on demand. Records sit on top of it
// (readHeldRecords, replaceRecords).
struct FileLayerT {
    virtual ~FileLayerT() = default;
    // Opens and locks `name`, creating it empty when missing and `create` is
    // set; never blocks.
    virtual HoldResultT hold(const std::string& name, bool create, HeldFileT& held, StatusT& why) = 0;
    // Everything the held file holds now.
    virtual StatusT readWhole(const HeldFileT& held, std::string& bytes) = 0;
    // The same as whole records and the count of bytes after the last one;
    // the system's layer reads them in place, so the file is held once.
    virtual StatusT readRecords(const HeldFileT& held, std::vector<CandT>& recs, std::size_t& fragment);
    // The same into memory that is not zeroed first; by default a copy of
    // what readRecords gives.
    virtual StatusT readRecordsUnzeroed(const HeldFileT& held, RecordsT& recs, std::size_t& fragment);
    // A new, empty file named after the held file: `suffix` "" makes its new
    // copy, locked like it and with its owner; ".ok" the file beside it
    // named so, with its mode. Gone again unless committed.
    virtual StatusT create(const HeldFileT& held, const char* suffix, ScratchT& scratch) = 0;
    // `bytes` at the end of what the new file holds.
    virtual StatusT write(const ScratchT& scratch, std::string_view bytes) = 0;
    // The records recs[order[k]], k from 0 on, at the end of what the new
    // file holds, gathered from where they lie into blocks; by default each
    // block through write. The system's layer starts the write-back of a
    // large file as it goes, so its sync at the commit finds less to do.
    virtual StatusT writeGathered(const ScratchT& scratch, const CandT* recs,
                                  std::span<const uint32_t> order);
    // The new files in their places, in order; where a rename fails midway
    // the message names which were replaced. The held file's new copy, when
    // one of them, is the held file afterwards.
    virtual StatusT commit(HeldFileT& held, const std::vector<ScratchT*>& scratches) = 0;
    // Removes the held file while it is empty and still the file its name
    // reaches (one this job created and added nothing to), and lets it go.
    virtual void remove(HeldFileT& held) = 0;
};
// The file layer of the system itself.
FileLayerT& systemFiles();

// Every record of the held file, when it is a candidate file of at most
// `maxRecords` records: a larger one is refused from its size alone ("Too
// many records", STATUS_TOO_BIG); one whose size is no whole number of
// records, or that holds a record with an unterminated name or options, is
// "not a file of candidate records".
StatusT readHeldRecords(const HeldFileT& held, std::size_t maxRecords, std::vector<CandT>& recs,
                        FileLayerT& files = systemFiles());
StatusT readHeldRecords(const HeldFileT& held, std::size_t maxRecords, RecordsT& recs,
                        FileLayerT& files = systemFiles());
// The messages every program gives for a candidate file that another job
// holds, and for a file that is no candidate file.
StatusT inUse(const std::string& name);
StatusT notRecords(const std::string& name);
// A stream that writes into the held file at its start, for the entry of
// candidates into a new file.
FilePtr entryStream(const HeldFileT& held, StatusT& why);
// While candidates are entered into the held file, a signal that ends the
// job (SIGINT, SIGTERM, SIGHUP) first tells how many whole records the file
// holds; the job still ends by that signal.
void countEntryAtInterruption(const HeldFileT& held);
void stopCountingEntry();

// A new file that is to replace `target`: created exclusively in the
// directory of `target`, nameless where the system allows (O_TMPFILE) or
// under a fresh name removed on any failure and on SIGINT, SIGTERM and
// SIGHUP. It takes the permission bits (and, where the process may set
// them, the owner) it is given.
struct ScratchT {
    std::string target;
    std::string label;  // names it in messages
    std::string shown;  // the file it replaces, as the person named it
    int fd = -1;
    bool anonymous = false;
    std::string tempPath;  // its name while it has one
    ScratchT() = default;
    ScratchT(const ScratchT&) = delete;
    ScratchT& operator=(const ScratchT&) = delete;
    ~ScratchT();
};
struct OwnerT {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    bool setOwner;
};
OwnerT ownerOf(const HeldFileT& held, bool withOwner);
// Fails when `target` is a directory or its directory cannot be written.
// `nameless` false takes the named kind even where unnamed files work.
StatusT createScratch(const std::string& target, const OwnerT& owner, ScratchT& scratch,
                      bool nameless = true);
// The new copy of a held file: it is locked like the held file, so the lock
// stays on whatever file the name reaches.
StatusT createReplacement(const HeldFileT& held, ScratchT& scratch);
// What the scratch file holds now, read back from the disk's view of it.
StatusT readScratch(const ScratchT& scratch, std::vector<CandT>& recs);
// Syncs every scratch file, renames each over its target in order, and syncs
// their directories. Signals that end the job wait until it is done, so each
// target is either as before or complete. Everything the renames need (the
// directories opened for their sync included) is taken before the first:
// what fails after it fails for no want of descriptors or memory, and the
// message then says which files were replaced and which not.
StatusT commitScratches(const std::vector<ScratchT*>& scratches);

// After its commit, the held file is the replacement, locked by `held`.
void holdReplacement(HeldFileT& held, ScratchT& scratch);
// Writes `recs` as the new contents of the held file, all at once; the
// held file is the new one afterwards.
StatusT replaceRecords(HeldFileT& held, const std::vector<CandT>& recs, FileLayerT& files = systemFiles());
