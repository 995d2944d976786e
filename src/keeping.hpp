// Keeping a candidate file up to date: what admission-add and admission-edit
// share, from holding the file to their exit statuses.
#pragma once

#include <string>
#include <vector>

#include "fileio.hpp"
#include "lines.hpp"
#include "places.hpp"
#include "record.hpp"

// Exit statuses of both programs.
enum KeepStatusT {
    KEEP_OK = 0,
    KEEP_UNUSABLE = 1,  // a file that cannot be used; nothing changed
    KEEP_USAGE = 2,
    KEEP_REJECTED = 3,  // lines were rejected (or, with --strict, warned about)
};

// Standard descriptors guarded and a closed pipe made a failed write.
void startKeeping();

// Holds `name` and reads its records, with the messages a run gives: in
// use by another run, not a file of candidate records, "name: reason". A
// missing file is created when `create` is set, and `created` says so.
bool holdRecords(const std::string& name, bool create, HeldFileT& held, std::vector<CandT>& recs,
                 bool& created);

// The places that option codes are checked against: the file given, else
// "Places.txt" when the working directory has one, else none. A places file
// that does not read fails, with its message.
bool placesForChecks(const char* given, PlacesT& places, LineRulesT& rules);

// "--scale MIN,MAX" into the rules, with a message when it is no scale.
bool scaleOption(const char* self, const char* arg, LineRulesT& rules);
