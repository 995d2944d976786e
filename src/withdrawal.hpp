// Withdrawing candidates: records taken out of a candidate file by their
// numbers or names, and kept, byte for byte, in CANDFILE.withdrawn; both
// files replaced in one commit under the candidate file's lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record.hpp"
#include "status.hpp"
#include "updatejob.hpp"

// Where the withdrawn records are kept: the candidate file's name and this.
constexpr const char* WITHDRAWN_SUFFIX = ".withdrawn";

// A record to withdraw, as the command line names it: by its number (from
// 1, as the listing numbers the file), which may have to hold `name`, or by
// `name` alone.
struct WithdrawalT {
    bool byName = false;     // by `name` alone, not by number
    std::size_t number = 0;  // from 1
    bool named = false;      // `name` must be the record's
    std::string name;
};

// "N" or "N=NAME" (N decimal digits, NAME anything, '=' included); false
// for anything else.
bool parseWithdrawal(const std::string& text, WithdrawalT& w);

// The records (from 0, ascending) that `asked` names in `recs`, all of
// them counted in the file as it is. Returns the refusals, each a line
// naming `file`: a number outside the file or given twice, a record that
// holds another name than the one given, a name that no record or more
// than one holds (listed with their numbers). None: every record is found.
std::vector<std::string> findWithdrawn(const std::vector<CandT>& recs, const std::string& file,
                                       const std::vector<WithdrawalT>& asked,
                                       std::vector<std::size_t>& chosen);

// The whole job on the candidate file `cand`: held, the records found, both
// files replaced at once, and each withdrawn record told. Fails with its
// message (nothing changed, unless the message says which records are now
// in both files), or REJECTED after the refusals were told (nothing
// changed).
StatusT withdrawCandidates(UpdateJobT& update, const std::string& cand, const std::vector<WithdrawalT>& asked,
                           std::size_t maxRecords);
