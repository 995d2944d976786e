// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does.
#pragma once

#include <string>

#include "status.hpp"

// $VISUAL, else $EDITOR (empty counts as unset), else "editor" when a
// directory of $PATH has it, else "vi".
std::string chooseEditor();

// A private text file for a person to edit, named after the base name of
// the file it stands for: created exclusively with mode 0600 in a fresh
// directory of its own (mode 0700) in $TMPDIR (or /tmp). The directory is
// removed with everything in it (an editor's backup and swap files too)
// when this ends, and when SIGINT, SIGTERM or SIGHUP ends the job; where it
// cannot be, "DIR: not removed: REASON" names it on the error stream.
struct PrivateTextT {
    std::string dir;  // its own directory, mode 0700
    std::string path;
    PrivateTextT() = default;
    PrivateTextT(const PrivateTextT&) = delete;
    PrivateTextT& operator=(const PrivateTextT&) = delete;
    ~PrivateTextT();
};
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name is no text
StatusT createPrivateText(const std::string& forName, const std::string& text, PrivateTextT& temp);
// The text as the editor left it, which may be a new file under the same
// name: read whole, from a regular file of this user's, never through a link.
StatusT readPrivateText(const PrivateTextT& temp, std::string& text);

// Runs `editor` through /bin/sh, so it may carry arguments, with `path` as
// its last argument: the name goes to the shell as "$@", never into the
// command text. The editor runs in a process group of its own, given the
// terminal when standard input is one this job has, so a terminal's
// signals are the editor's alone; SIGQUIT is ignored here meanwhile. A
// signal that ends this job (SIGINT, SIGTERM, SIGHUP) ends that whole
// group first and waits for it, then removes the private directory with
// everything in it, naming it on the error stream when it cannot.
// Returns the wait status, or -1 with errno set when it could not start.
int runEditor(const std::string& editor, const std::string& path);
