#pragma once
// What orv7-update needs from the console it runs in. One file per operating
// system (CliConsolePosix.cpp, CliConsoleWin32.cpp); CMake picks the file.
namespace orv {

// Makes the console's interrupt the Cancel button: the first one cancels the
// run at its next transfer (RequestInterrupt); a second one ends the program
// at once with kExitInterruptedTwice. On POSIX: SIGINT and SIGTERM. On Windows:
// Ctrl-C and Ctrl-Break; closing the console cancels as well and holds the
// close back (a few seconds at most) until the worker has closed the port.
void InstallInterruptHandler();

// Whether standard input is a console a user can answer a question on.
bool IsInteractiveInput();

// Whether standard error is a console that shows the progress bar.
bool IsInteractiveError();

}  // namespace orv
