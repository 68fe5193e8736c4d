#pragma once
// What the desktop program on Windows does before its window: its arguments
// and the answer to --help or --version.
#include <string>

#include "config/uParams.h"

namespace orv::win32 {

// The program's command line in UTF-8, argument 0 (the program) first.
TArgs ProgramArguments();

// A program with a window has no console: `text` goes to standard output
// where that leads somewhere (a pipe or a file, as from a script), else into
// a message box, as Windows programs with a window do.
void ShowInformation(const std::string& text);

}  // namespace orv::win32
