// Candidate entry: the prompt for a source, and candidate lines turned into
// records of a new candidate file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fileio.hpp"
#include "record.hpp"
#include "status.hpp"

// Scans one candidate line into `rec` (zero-filled first) as the entry does.
// Fields too long for the record are stored cut, and the line is not
// accepted. Returns true when the line gives a candidate; then final is set.
bool scanCandidate(const std::string& line, CandT& rec);

// How far the scan of a line got: the values it gave, and the offset just
// past each field it read (-1 for those it never reached). Each field
// starts one character after the end of the one before.
struct ScanT {
    int values = 0;
    int nameEnd = -1;
    int optEnd = -1;
    int bacEnd = -1;
    int avgEnd = -1;
};
bool scanCandidate(const std::string& line, CandT& rec, ScanT& scan);

// A line starting with '@' ends the candidate lines of a source.
bool isEndMark(const std::string& line);

// Where candidate lines come from: the console, or a text file the entry
// owns and closes.
struct SourceT {
    std::FILE* stream = nullptr;
    std::string name;
    FilePtr owned;  // set when `stream` is a file opened for the entry
};

// Asks on standard output where new candidates come from and reads the
// reply from `console`: the file it names when that opens, else `console`.
StatusT chooseSource(std::FILE* console, SourceT& source);

// Enters candidates into the open, empty file `f`: a record for every valid
// line of `source` up to a line starting with '@' or its end. Each record is
// handed to the file before the next line is read, so an interrupted entry
// keeps what was accepted. `entered` receives the records in file order.
// A source it owns is closed at the end.
StatusT enterCandidates(std::FILE* f, const char* fileName, SourceT& source, std::vector<CandT>& entered);
