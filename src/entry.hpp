// Candidate entry: the prompt for a source, and candidate lines turned into
// records of a new candidate file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "filelayer.hpp"
#include "job.hpp"
#include "record.hpp"
#include "status.hpp"

// Where candidate lines come from: the console, or a text file the entry
// owns and closes.
struct SourceT {
    std::FILE* stream = nullptr;
    std::string name;
    FilePtr owned;  // set when `stream` is a file opened for the entry
};

// Asks on standard output where new candidates come from and reads the
// reply from the console: the file it names when that opens, else the
// console.
StatusT chooseSource(JobT& job, SourceT& source);

// Enters candidates into the held file, new and empty: a record for every
// valid line of `source` up to a line starting with '@' or its end (a byte
// order mark at the start of a text file is skipped). Each record is handed
// to the file before the next line is read, so an interrupted entry keeps
// what was accepted. `entered` receives the records in file order. A source
// it owns is closed at the end. Lines it ignores are reported as they come;
// a failure comes back with what the person is to be told.
StatusT enterCandidates(JobT& job, HeldFileT& held, SourceT& source, std::vector<CandT>& entered);
