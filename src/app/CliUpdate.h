#pragma once
// The update as the command line runs it: the same runs, texts and automatic
// repeats as the desktop program, with the report on standard output.
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "CliOptions.h"
#include "LoggerState.h"

namespace orv {

// Exit statuses beside the error codes of a run.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotConfirmed = 3;
inline constexpr int kExitInterruptedTwice = 130;

struct TCliConsole {
  std::ostream& out;  // the report
  std::ostream& err;  // message texts, questions, the progress bar
  bool errIsTerminal = false;
  bool errMovesCursor = false;  // the terminal takes cursor movements (a line per port)
  std::size_t (*errColumns)() = nullptr;  // the terminal's width now; 0 or none: not known

  // The width of the terminal that standard error shows, now; one whose width
  // is not known is taken to be 80 columns wide.
  std::size_t ErrColumns() const {
    const std::size_t known = errColumns ? errColumns() : 0;
    return known > 0 ? known : 80;
  }
};

// Set by the interrupt handler: the user asked to cancel. Stays set, so that
// a run that the program repeats is cancelled as well.
extern std::atomic<bool> gInterrupted;

// How many times the user has interrupted.
extern std::atomic<int> gInterrupts;

// Set when the terminal was closed (SIGHUP). A run goes on to its outcome; the
// bench takes it for the first interrupt, as nobody watches it any more.
extern std::atomic<bool> gHungUp;

// The interrupt that ends the program at once: the second, or the third where
// the first two have steps of their own (the bench's).
extern std::atomic<int> gInterruptThatEnds;

// The user's interrupt: counts it, sets gInterrupted and the cancel request.
// Returns whether it is the one that ends the program at once. Safe in a
// signal handler.
bool RequestInterrupt();

// Runs updates on `port` until one ends for good, waiting `repeatPause`
// before a repeat after a communication failure; returns the exit status.
int RunCliUpdate(const TCliOptions& options, const std::string& port, TCliConsole& console,
                 std::chrono::milliseconds repeatPause);

// The last JSON object of the command line: when, the exit status, the
// logger's state and the text that ended the run (or why no run began), and
// how many lines the report log lost when it lost any.
nlohmann::json JsonOutcome(int status, TLoggerState state, const std::string& outcome, int logLinesLost = 0);

// That object on one line.
std::string JsonOutcomeLine(int status, TLoggerState state, const std::string& outcome, int logLinesLost = 0);

// Message texts break lines with CR LF; a terminal wants LF alone.
std::string WithPlainLineBreaks(std::string text);

// Writes the overview of the firmware images as a table.
void PrintOverview(std::ostream& out);

// The exit status for a run that ended with error code `error`.
int ExitStatusForError(int error);

}  // namespace orv
