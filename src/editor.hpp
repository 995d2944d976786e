// Running the editor a person has chosen on a file, as crontab -e does.
#pragma once

#include <string>

// $VISUAL, else $EDITOR (empty counts as unset), else "editor" when a
// directory of $PATH has it, else "vi".
std::string chooseEditor();

// Runs `editor` through /bin/sh, so it may carry arguments, with `path` as
// its last argument: the name goes to the shell as "$@", never into the
// command text. While it runs, SIGINT and SIGQUIT are the editor's alone.
// Returns the wait status, or -1 with errno set when it could not start.
int runEditor(const std::string& editor, const std::string& path);
