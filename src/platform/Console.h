#pragma once
// What orv7-update needs from the console it runs in. One file per operating
// system (ConsolePosix.cpp, ConsoleWin32.cpp); CMake picks the file.
#include <cstddef>

namespace orv {

// A shell reports a program killed by SIGINT as 128 + SIGINT: the interrupt
// that ends the program at once ends it with the same status.
inline constexpr int kExitInterruptedTwice = 130;

// What the console's interrupts do. Each is called in a signal handler (on
// Windows on a thread of the system's), so it may only set flags.
struct TConsoleInterrupts {
  // The user's interrupt; returns whether it is the one that ends the program
  // at once, with kExitInterruptedTwice.
  bool (*interrupt)();
  // The terminal was closed (POSIX).
  void (*hangUp)();
  // Whether work is still going on that must end before the process does
  // (a worker that still has the port open).
  bool (*busy)();
};

// Makes the console's interrupt the Cancel button: the first one cancels the
// run at its next transfer; the one that `interrupt` says ends the program
// ends it at once. On POSIX: SIGINT and SIGTERM, while a closed terminal
// (SIGHUP) and a closed pipe (SIGPIPE) end nothing. On Windows: Ctrl-C and
// Ctrl-Break; closing the console interrupts as well and holds the close back
// (a few seconds at most) while `busy` says so.
void InstallInterruptHandler(const TConsoleInterrupts& interrupts);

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

// Makes the console show the program's text, which is UTF-8 throughout: on
// Windows, where a console starts on a code page of its own (437, 850 ...),
// the console's output code page is UTF-8 while the program runs and its own
// again when the program ends (also at once); nothing elsewhere, where the
// terminal takes UTF-8 already.
void ShowUtf8OnConsole();

// Ends the program at once with `status`, from any thread, without waiting
// for locks that another thread may hold.
[[noreturn]] void EndAtOnce(int status);

}  // namespace orv
