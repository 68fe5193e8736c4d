#pragma once
// What orv7-update needs from the console it runs in. One file per operating
// system (CliConsolePosix.cpp, CliConsoleWin32.cpp); CMake picks the file.
#include <cstddef>

namespace orv {

// Makes the console's interrupt the Cancel button: the first one cancels the
// run at its next transfer (RequestInterrupt); a second one (the bench's
// third, gInterruptThatEnds) ends the program at once with
// kExitInterruptedTwice. On POSIX: SIGINT and SIGTERM, while a
// closed terminal (SIGHUP) and a closed pipe (SIGPIPE) end nothing. On Windows:
// Ctrl-C and Ctrl-Break; closing the console cancels as well and holds the
// close back (a few seconds at most) until the worker has closed the port.
void InstallInterruptHandler();

// Whether standard input is a console a user can answer a question on.
bool IsInteractiveInput();

// Whether standard error is a console that shows the progress bar.
bool IsInteractiveError();

// Whether standard error is a console that takes cursor movements (escape
// sequences), for a progress line per port. On Windows this switches the
// console's sequence processing on.
bool ErrorTakesCursorMovement();

// The width of the console that standard error shows, in columns, as it is
// now (a window made narrower is seen at the next call); 0 when not known.
std::size_t ErrorColumns();

// Ends the program at once with `status`, from any thread, without waiting
// for locks that another thread may hold.
[[noreturn]] void EndAtOnce(int status);

}  // namespace orv
