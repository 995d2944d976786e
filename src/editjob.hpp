// The edit of a candidate file: its records as lines in the person's own
// editor, checked as admission-add checks them, and the file replaced by
// the records of the lines in their order. The file is held throughout.
#pragma once

#include "updatejob.hpp"

// Edits the candidate file o.args[0]: asks what now after rejected lines or
// warnings, and replaces the file only with what the person saves.
StatusT editCandidates(const UpdateOptionsT& o, UpdateJobT& update);
