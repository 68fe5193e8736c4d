#pragma once
// What the desktop program on Windows says beside its window: its arguments,
// the answer to --help or --version, the logger's state when it ends.
#include <string>

#include "config/uParams.h"

namespace orv::win32 {

// The program's command line in UTF-8, argument 0 (the program) first.
TArgs ProgramArguments();

// A program with a window has no console: `text` goes to standard output
// where that leads somewhere (a pipe or a file, as from a script), else into
// a message box, as Windows programs with a window do.
void ShowInformation(const std::string& text);

// `text` to standard error where that leads somewhere (a console, a pipe, a
// file, as a session log), else nowhere.
void WriteToStandardError(const std::string& text);

}  // namespace orv::win32
