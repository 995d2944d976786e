// Running the editor a person has chosen on a private copy of a file, as
// crontab -e does; the file layer makes and removes the copy.
#pragma once

#include <string>

#include "status.hpp"

// $VISUAL, else $EDITOR (empty counts as unset), else "editor" when a
// directory of $PATH has it, else "vi".
std::string chooseEditor();

// Runs `editor` through /bin/sh, so it may carry arguments, with `path` as
// its last argument: the name goes to the shell as "$@", never into the
// command text. The editor runs in a process group of its own, given the
// terminal when standard input is one this job has, so a terminal's
// signals are the editor's alone; SIGQUIT is ignored here meanwhile. This
// job is the subreaper of whatever the editor starts, so a process that
// leaves the editor's group or session is still its to end. When the
// editor returns, what it left running is stopped, so the text stays as
// the editor left it, until endLeftovers ends it. A signal that ends this
// job (SIGINT, SIGTERM, SIGHUP) ends the editor and everything it started
// first and waits for them, before the file layer removes the private
// directory the text is in.
// Returns the wait status, or -1 with errno set when it could not start.
int runEditor(const std::string& editor, const std::string& path);

// Ends what the editor left running (SIGTERM and SIGCONT, SIGKILL after a
// short wait) and waits until every process of it is gone; how many
// processes it had left running.
int endLeftovers();
