// The admission run: from the candidate file and the places table to the
// ranked file and the successful and unsuccessful files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "job.hpp"
#include "places.hpp"
#include "recordlimit.hpp"
#include "status.hpp"

// What a run takes from the command line and the environment.
struct RunSettingsT {
    std::size_t maxRecords = DEFAULT_MAX_RECORDS;  // 0: no limit
    bool quiet = false;                            // no numbered listings
};

// Holds `candName` (created when missing) and lists it, or asks at the
// console for the candidates of a new one; ranks it, gives the seats and
// lists the outcome. The candidate file and CANDFILE.ok and CANDFILE.ko are
// replaced together, only when all of it, the listings included, worked; a
// failure comes back with what the person is to be told.
StatusT carryOutAdmission(JobT& job, const std::string& candName, PlacesT& places,
                          const RunSettingsT& settings);
