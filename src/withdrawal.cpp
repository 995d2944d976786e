// Withdrawing candidates: records taken out of a candidate file by their
// numbers or names, and kept, byte for byte, in CANDFILE.withdrawn.
#include "withdrawal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "candfile.hpp"
#include "streams.hpp"

namespace {

// Withdraws records from a candidate file in one pass: the requests are resolved to record
// indices, the file is split into what stays and what goes, and both results are committed
// together. `parseWithdrawal` turns one argument into a request, `findWithdrawn` resolves the
// requests through `byNumber` or `byName`, and `withdrawCandidates` drives the job. Indices count
// from 0 inside and from 1 in messages. Holding the file comes before finding the records, and a
// single refusal ends the job before anything is written.
std::string_view nameOf(const CandT& c) { return {c.name, strnlen(c.name, sizeof c.name)}; }

std::string numbered(std::size_t k) { return std::to_string(k + 1); }

// "4, 7 and 9"
std::string listOf(const std::vector<std::size_t>& ks) {
    std::string text;
    for (std::size_t i = 0; i < ks.size(); ++i) {
        // Indices 3, 6 and 8 give "4, 7 and 9"; two give "4 and 7", one just "4".
        text += (i == 0 ? "" : i + 1 == ks.size() ? " and " : ", ") + numbered(ks[i]);
    }
    return text;
}

// The record a number names, or a refusal.
std::string byNumber(const std::vector<CandT>& recs, const std::string& file, const WithdrawalT& w,
                     std::size_t& k) {
    // Checked before the subtraction below, which would wrap for 0, and before `recs` is indexed.
    // With an empty file every number is refused here.
    if (w.number == 0 || w.number > recs.size()) {
        const std::string held = recs.empty()
                                     ? "the file holds no record"
                                     : "the records are numbered 1 to " + std::to_string(recs.size());
        return file + ": no record " + std::to_string(w.number) + ": " + held;
    }
    k = w.number - 1;
    // The name given with a number guards against a listing that no longer matches the file; it
    // must equal the whole stored name.
    if (w.named && nameOf(recs[k]) != w.name) {
        return file + ": record " + std::to_string(w.number) + " holds " + std::string(nameOf(recs[k])) +
               ", not " + w.name;
    }
    return "";
}

// The record a name names, or a refusal.
std::string byName(const std::vector<CandT>& recs, const std::string& file, const std::string& name,
                   std::size_t& k) {
    std::vector<std::size_t> holding;
    // The scan goes on after a match, so that a second holder of the name is noticed and can be
    // listed.
    for (std::size_t j = 0; j < recs.size(); ++j) {
        if (nameOf(recs[j]) == name) {
            holding.push_back(j);
        }
    }
    if (holding.empty()) {
        return file + ": no record holds the name " + name;
    }
    if (holding.size() > 1) {
        return file + ": " + std::to_string(holding.size()) + " records hold the name " + name + ", " +
               listOf(holding) + ": give the one meant as N=NAME";
    }
    k = holding[0];
    return "";
}

}  // namespace

bool parseWithdrawal(const std::string& text, WithdrawalT& w) {
    const std::size_t eq = text.find('=');
    // Without '=', `eq` is npos and the whole text is taken. The first '=' splits, so "5=A=B" is
    // number 5 with the name "A=B".
    const std::string digits = text.substr(0, eq);
    // Also refuses an empty text and "=NAME"; `w` is left as it was.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    w = WithdrawalT{};
    // A number too long for any file names no record of it.
    const std::size_t most = digits.find_first_not_of('0');
    // Leading zeros don't count towards the length: "007" has `most` 2 and gives 7, "000" gives 0.
    // Up to 18 digits fit in 64 bits, so `stoull` cannot throw; 0 and SIZE_MAX are both left for
    // `byNumber` to refuse.
    w.number = most == std::string::npos ? 0 : digits.size() - most > 18 ? SIZE_MAX : std::stoull(digits);
    w.named = eq != std::string::npos;
    w.name = w.named ? text.substr(eq + 1) : "";
    return true;
}

std::vector<std::string> findWithdrawn(const std::vector<CandT>& recs, const std::string& file,
                                       const std::vector<WithdrawalT>& asked,
                                       std::vector<std::size_t>& chosen) {
    std::vector<std::string> refusals;
    chosen.clear();
    // Marks records by index, so one asked for by number and again by name is caught as well.
    std::vector<bool> taken(recs.size(), false);
    for (const WithdrawalT& w : asked) {
        std::size_t k = 0;
        const std::string why = w.byName ? byName(recs, file, w.name, k) : byNumber(recs, file, w, k);
        // `k` means something only when `why` is empty.
        if (!why.empty()) {
            refusals.push_back(why);
        } else if (taken[k]) {
            refusals.push_back(file + ": record " + numbered(k) + " given twice");
        } else {
            taken[k] = true;
            chosen.push_back(k);
        }
    }
    // Requests come in any order, but the split in `withdrawCandidates` walks the file once and
    // needs ascending indices: 7 then 3 become 2, 6.
    std::sort(chosen.begin(), chosen.end());
    return refusals;
}

namespace {

// What CANDFILE.withdrawn holds (nothing where there is none), which must
// be candidate records to be added to.
StatusT readKept(FileLayerT& files, const std::string& name, std::string& bytes) {
    std::vector<CandT> recs;
    std::size_t fragment = 0;
    StatusT status = files.readRecordsOf(name, SIZE_MAX, recs, fragment);
    if (!status.ok()) {
        // A missing file is no failure: `bytes` stays untouched, which is empty for the caller
        // here.
        return status.err == ENOENT ? StatusT{} : status;
    }
    // Records added after a partial one would no longer start on a record boundary.
    if (fragment != 0 || !allCandidateRecords(recs)) {
        return notRecords(name);
    }
    bytes.assign(bytesOf(recs.data(), recs.size()));
    return StatusKindT::OK;
}

}  // namespace

StatusT withdrawCandidates(UpdateJobT& update, const std::string& cand, const std::vector<WithdrawalT>& asked,
                           std::size_t maxRecords) {
    JobT& job = update.job;
    HeldFileT held;
    std::vector<CandT> recs;
    bool created = false;
    StatusT status = holdRecords(job.files, cand, MissingT::REFUSED, maxRecords, held, recs, created);
    if (!status.ok()) {
        return status;
    }
    std::vector<std::size_t> chosen;
    const std::vector<std::string> refusals = findWithdrawn(recs, cand, asked, chosen);
    if (!refusals.empty()) {
        for (const std::string& line : refusals) {
            say(job.rep, "%s\n", line.c_str());
        }
        say(job.rep, "%s: nothing withdrawn\n", cand.c_str());
        return StatusKindT::REJECTED;
    }
    const std::string keptName = cand + WITHDRAWN_SUFFIX;
    std::string kept;
    status = readKept(job.files, keptName, kept);
    if (!status.ok()) {
        return status;
    }
    std::vector<CandT> left;
    // Cannot wrap: `chosen` holds distinct indices into `recs`.
    left.reserve(recs.size() - chosen.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < recs.size(); ++k) {
        // `next` moves only on a match. With `chosen` 1, 3 of five records, 1 and 3 are added
        // after the earlier withdrawals and 0, 2, 4 stay in file order.
        if (next < chosen.size() && chosen[next] == k) {
            kept.append(bytesOf(&recs[k], 1));
            ++next;
        } else {
            left.push_back(recs[k]);
        }
    }
    BesideT beside{WITHDRAWN_SUFFIX, kept};
    status = commitRecords(update, held, left, beside);
    if (!status.ok()) {
        // The withdrawn file is replaced first, so a failure between the two leaves the records in
        // both.
        if (beside.alone) {
            // Never in neither file: in both, and the person is told which.
            std::string which;
            // `recs` still holds the file as it was read, so the names can be told here and after
            // a successful commit.
            for (const std::size_t k : chosen) {
                which +=
                    (which.empty() ? " " : ", ") + numbered(k) + " (" + std::string(nameOf(recs[k])) + ")";
            }
            return failure(statusText(status) + cand +
                               ": still holds the records it was to give up, now in " + keptName +
                               " as well:" + which + "\n",
                           status.kind);
        }
        return status;
    }
    for (const std::size_t k : chosen) {
        say(job.rep, "%s: record %s withdrawn: %s (kept in %s)\n", cand.c_str(), numbered(k).c_str(),
            std::string(nameOf(recs[k])).c_str(), keptName.c_str());
    }
    // The results of the last run hold candidates who are gone now.
    std::string results;
    for (const char* suffix : {".ok", ".ko"}) {
        if (job.files.kindOf(cand + suffix) != FileKindT::MISSING) {
            results += (results.empty() ? "" : " and ") + cand + suffix;
        }
    }
    if (!results.empty()) {
        say(job.rep, "%s: %s %s out of date until the next run\n", cand.c_str(), results.c_str(),
            results.find(" and ") != std::string::npos ? "are" : "is");
    }
    return StatusKindT::OK;
}
