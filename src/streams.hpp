// The two streams a program's main owns and hands down: standard output
// (listings, tables, prompts) and the error stream (failures, rejected
// lines, warnings, questions, counts). Each keeps the reason of its first
// failed write, so whether everything arrived is known before anything is
// committed; the library writes only to the streams it is handed. Text
// from the files that could steer a terminal is shown there, not obeyed.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "status.hpp"

// How the characters that could steer a terminal reach a stream: the C0
// controls but TAB and LF, DEL, the C1 controls U+0080 to U+009F written in
// UTF-8, and bytes 0x80 to 0x9F that are part of no UTF-8 sequence.
enum class ControlsT : unsigned char {
    KEPT,    // as stored: a file or a pipe
    SHOWN,   // visibly, as cat -v shows them (^[, ^?, \u009b, \x9b): the error stream
    MASKED,  // each as '?', as ls shows them: a view on a terminal
};
// `text` with its controls shown as `how` says.
std::string controlsShown(std::string_view text, ControlsT how);
// Whether `text` holds a byte that is a control or may be part of one.
bool hasControls(std::string_view text);

struct StreamT {
    std::FILE* stream = nullptr;           // the program's own, or a memory stream in tests
    const char* name = "";                 // in messages: "NAME: reason"
    int writeErr = 0;                      // the reason of its first failed write
    bool lossTold = false;                 // that something never reached it was said
    bool inBlocks = false;                 // what is said waits in `pending` for a block to fill
    ControlsT controls = ControlsT::KEPT;  // of what sayText and say write
    std::string pending;
    std::FILE* masking = nullptr;  // the stream that masks on a terminal, when `stream` is it
    StreamT(std::FILE* s, const char* n) : stream(s), name(n) {}
    StreamT(const StreamT&) = delete;
    StreamT& operator=(const StreamT&) = delete;
    ~StreamT();
};
// Standard output, and the error stream: the reporter.
using OutputT = StreamT;
using ReporterT = StreamT;

// Text as it stands, and the system's printf formats.
void sayText(StreamT& s, std::string_view text);
void say(StreamT& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The pieces as one text, said as sayText says it; in blocks, appended
// where they wait without a copy of the whole.
void sayJoined(StreamT& s, std::initializer_list<std::string_view> pieces);
// A failure, once, as statusText has it; nothing for success.
void report(ReporterT& rep, const StatusT& status);
// Writes out what waits in blocks.
void putPending(StreamT& s);
// Keeps the reason of the first failed write: errno right after it, or EIO
// where errno says nothing.
void noteWritten(StreamT& s, bool worked);
// Whatever `draw` writes to the stream, a view or a listing, checked right
// after it, before another system call can change errno.
template <class DrawT>
void drawOn(StreamT& s, const DrawT& draw) {
    putPending(s);
    draw(s.stream);
    noteWritten(s, std::ferror(s.stream) == 0);
}
// Pushes out what waits, before the program reads an answer.
void flushStream(StreamT& s);

// While this lives, what is said on `s` goes out a block at a time, not a
// write each: a check of a million rows may warn of half of them. All of it
// is out, and the stream unbuffered again, when this ends, before anything
// is committed.
struct SaidInBlocksT {
    StreamT& s;
    explicit SaidInBlocksT(StreamT& stream);
    ~SaidInBlocksT();
    SaidInBlocksT(const SaidInBlocksT&) = delete;
    SaidInBlocksT& operator=(const SaidInBlocksT&) = delete;
};

// A program's two streams as its main makes them: the error stream shows
// controls visibly; standard output, the descriptor `fd`, on a terminal
// masks them, everything written to it included, while to a file or a pipe
// it keeps every byte at no cost. Whether standard output is a terminal.
bool guardStreams(OutputT& out, ReporterT& rep, int fd = 1);

// Standard output and the error stream took everything written to them.
// What standard output lost is told on the error stream as "NAME: reason",
// once; what the error stream lost, as "NAME: write error" on itself, as
// far as it goes. Either fails the job: a job that commits files asks
// before the commit, so nothing changes after a message went missing.
StatusT streamsChecked(OutputT& out, ReporterT& rep);
