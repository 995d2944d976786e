// The addition of candidates to a candidate file: the lines of text files
// (or CSV, or workbook rows), each checked as a person typed it, appended
// as one batch that lands whole or not at all.
#pragma once

#include "updatejob.hpp"

// Adds the candidates of the sources o.args[1...] (standard input when
// none) to the candidate file o.args[0].
StatusT addCandidates(const UpdateOptionsT& o, UpdateJobT& update);
