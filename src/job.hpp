// What a program's main hands down to the job it runs: the file layer, the
// standard output and the error stream it owns, and the console the person
// answers at. No library function reaches past it to a global.
#pragma once

#include <cstdio>

#include "filelayer.hpp"
#include "streams.hpp"

struct JobT {
    FileLayerT& files;
    OutputT& out;
    ReporterT& rep;
    std::FILE* console;  // where typed answers come from: the prompt's, the editor's question
};
