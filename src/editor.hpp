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
// signals are the editor's alone; SIGQUIT is ignored here meanwhile. A
// signal that ends this job (SIGINT, SIGTERM, SIGHUP) ends that whole
// group first and waits for it, before the file layer removes the private
// directory the text is in.
// Returns the wait status, or -1 with errno set when it could not start.
int runEditor(const std::string& editor, const std::string& path);
