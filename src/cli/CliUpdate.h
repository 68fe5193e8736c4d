#pragma once
// The update as the command line runs it: the same runs, texts and automatic
// repeats as the desktop program, with the report on standard output.
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "CliOptions.h"
#include "run/AttemptRecord.h"

namespace orv {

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

// Runs updates on `port` until one ends for good, waiting `repeatPause`
// before a repeat after a communication failure; returns the exit status.
// The attempt's row goes to `record` (--record), if there is one.
int RunCliUpdate(const TCliOptions& options, const std::string& port, TCliConsole& console,
                 std::chrono::milliseconds repeatPause, TAttemptSink* record);

// The command line's name, as its messages and --version give it.
inline constexpr const char* kCliProgram = "orv7-update";

// A message of the command line's own on standard error: "orv7-update: ",
// then `message`, whose outside text (a file, a port or an argument as the
// user gave it) the caller has made printable.
std::string CliMessage(std::string_view message);

// Message texts break lines with CR LF; a terminal wants LF alone.
std::string WithPlainLineBreaks(std::string text);

// Writes the overview of the firmware images as a table.
void PrintOverview(std::ostream& out);

}  // namespace orv
