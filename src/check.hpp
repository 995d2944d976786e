// The check before a run: what in a candidate file and its places file would
// give a plausible but wrong admission. It only reads.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "linecheck.hpp"
#include "places.hpp"
#include "record.hpp"
#include "replay.hpp"
#include "status.hpp"

// One finding, told as "WHERE: WHAT": WHERE is "FILE:N" (N counted from 1)
// or the file alone when the finding is about all of it.
struct FindingT {
    std::string where;
    std::string what;
};

// The findings in the records of `fileName`, record by record, against the
// places table and the scale of `rules`, written to `out` as putFindings
// writes them; gives their count. A record that copies an earlier one is
// told as that copy alone; clean records give nothing.
std::size_t checkRecords(std::span<const CandT> recs, const std::string& fileName, const LineRulesT& rules,
                         std::FILE* out);

// The findings in the lines of a places file, kept by the reader of
// `places`: a count that does not match the place lines, codes that repeat
// an earlier one, place lines without seats or with seats beyond the
// signed field.
void checkPlaceLines(const PlacesT& places, const std::string& fileName, std::vector<FindingT>& findings);

// A note for each candidate of `replay`, a replay of `recs` that may have
// kept the outcomes alone, refused a full place on a tie with the last
// admitted there, who is earlier in the file: "FILE:N" with the note. A tie
// is a right outcome, so a note is no finding.
std::vector<FindingT> tieNotes(const ReplayT& replay, std::span<const CandT> recs,
                               const std::string& fileName, const PlacesT& places);

// Every finding on its own line.
void putFindings(const std::vector<FindingT>& findings, std::FILE* out);
