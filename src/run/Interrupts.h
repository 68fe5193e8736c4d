#pragma once
// The user's interrupts of a command-line run (Ctrl-C, a closed terminal, the
// cancel line of a port process's parent): the Cancel button of a program
// without a window.
#include <atomic>

namespace orv {

// How many times the user has interrupted.
extern std::atomic<int> gInterrupts;

// Whether the user asked to cancel. Stays so, so that a run that the program
// repeats is cancelled as well.
inline bool Interrupted() { return gInterrupts > 0; }

// Set when the terminal was closed (SIGHUP). A run goes on to its outcome; the
// bench takes it for the first interrupt, as nobody watches it any more.
extern std::atomic<bool> gHungUp;

// The user's interrupt: counts it and sets the cancel request.
// Returns whether it is the one that ends the program at once: the second.
// Safe in a signal handler.
bool RequestInterrupt();

// The same on the bench, whose first two interrupts are steps of its own (it
// takes no new loggers, then it cancels the updates under way): the third
// ends the program at once.
bool RequestBenchInterrupt();

// The terminal was closed: sets gHungUp. Safe in a signal handler.
void HangUp();

}  // namespace orv
