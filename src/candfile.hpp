// The rules of a candidate file, over the file layer: which files are
// candidate files, how a job holds one and reads it at any size, what it
// says of one in use or of a file that is none, and how its new records
// take its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filelayer.hpp"
#include "record.hpp"
#include "status.hpp"

// Whether `name` is that of a result file of a run: a candidate file's
// name followed by ".ok" or ".ko".
bool isResultFileName(const std::string& name);
// The same of the successful file alone (".ok").
bool isSuccessfulFileName(const std::string& name);

// The messages every program gives for a candidate file that another job
// holds, and for a file that is no candidate file.
StatusT inUse(const std::string& name);
StatusT notRecords(const std::string& name);

// Every record of the held file, when it is a candidate file of at most
// `maxRecords` records: a larger one is refused from its size alone ("Too
// many records", TOO_BIG); one whose size is no whole number of records, or
// that holds a record with an unterminated name or options, is "not a file
// of candidate records".
StatusT readHeldRecords(FileLayerT& files, const HeldFileT& held, std::size_t maxRecords,
                        std::vector<CandT>& recs);
// The same into memory that is not zeroed first, for a run of any size.
StatusT readHeldRecords(FileLayerT& files, const HeldFileT& held, std::size_t maxRecords, RecordsT& recs);

// What becomes of a candidate file that does not exist.
enum class MissingT {
    REFUSED = 0,             // "name: No such file or directory"
    REFUSED_NAMING_NEW = 1,  // the same, and the way to start one (--new)
    CREATED = 2,
};
// Holds `name` and reads its records, with the messages a job that keeps
// the file up to date gives: in use by another run, not a file of candidate
// records, "name: reason", and "Too many records" far beyond what a run with
// `maxRecords` ranks. `created` says whether a missing file was created.
StatusT holdRecords(FileLayerT& files, const std::string& name, MissingT missing, std::size_t maxRecords,
                    HeldFileT& held, std::vector<CandT>& recs, bool& created);

// Every record of the candidate file `name`, read without holding it, as a
// view reads it: a text file given by mistake reads as records of nonsense
// and is refused, as the run refuses it; a cut-off end is refused where
// `whole` is set, as the run takes no such file, and else left out and
// counted in `fragment`. A file of more than `most` records is refused from
// its size alone, as the run refuses it ("Too many records", TOO_BIG).
StatusT readCandidateFile(FileLayerT& files, const std::string& name, bool whole, std::size_t most,
                          std::vector<CandT>& recs, std::size_t& fragment);
// The same, mapped where the system maps the file (see mapRecordsOf).
StatusT readCandidateFile(FileLayerT& files, const std::string& name, bool whole, std::size_t most,
                          RecordsT& recs, std::size_t& fragment);

// Writes `recs` as the new contents of the held file, all at once; the
// held file is the new one afterwards.
StatusT replaceRecords(FileLayerT& files, HeldFileT& held, const std::vector<CandT>& recs);
// A file beside the held file, named after it with `suffix`, and what it is
// to hold; afterwards, whether a failed commit replaced it alone.
struct BesideT {
    const char* suffix;
    std::string_view bytes;
    bool alone = false;
};
// The same with the file `beside` replaced first, in one commit: where the
// held file's replacement then fails, what it loses is in both files, never
// in neither, and `beside.alone` says so.
StatusT replaceRecords(FileLayerT& files, HeldFileT& held, const std::vector<CandT>& recs, BesideT& beside);

// While candidates are entered into the file `name`, a signal that ends the
// job (SIGINT, SIGTERM, SIGHUP) first tells how many were stored; the job
// still ends by that signal. `noteStored` keeps the count.
void countEntryAtInterruption(const std::string& name);
void noteStored(long long count);
void stopCountingEntry();
