#pragma once
// The command line of orv7-update.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv {

struct TCliOptions {
  std::vector<std::string> ports;  // as the port box would hold them; none: the first adapter
  bool allPorts = false;     // every listed USB serial adapter
  std::string logFile;       // --log: append the report to this file
  std::string recordFile;    // --record: append a CSV row per attempt to this file
  bool watch = false;        // --watch: a slot per port updates every logger put on it, once
  bool skipCurrent = false;  // --skip-current: leave a logger alone that runs the image already
  bool stdinControl = false; // a line "cancel" on standard input, or its end, cancels
  bool yes = false;          // answer every question with Yes
  std::optional<int> maxRepeats;
  std::string firmwareFile;  // --file: update from this firmware file
  std::string expectSha256;  // --expect-sha256: the image must have this SHA-256 (lower-case hex)
  bool infoOnly = false;
  std::string fileVersion;   // --file-version: show this file's header
  bool images = false;
  bool listPorts = false;
  bool diagnose = false;     // --diagnose: what stands in the way on the port given, or on every adapter
  bool json = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> optionWords;  // cc:- cf:- ci:- cp:- mf:+ mf:- f:+ as given
  // The arguments that every port's run shares: all but the ports, --all-ports,
  // --json, --watch and --skip-current, in the order given.
  std::vector<std::string> sharedArgs;
};

// A command line that cannot be followed; the message says what is wrong.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Raises EUsage for an unknown
// option, an option that takes a value given twice, an empty port, two names of
// the same port, and requests that exclude each other: --list-ports, --images,
// --file-version and --diagnose each stand alone, without the arguments of an
// update (a port, --all-ports, --file, --info-only, --log, --record,
// --max-repeats, --watch, --skip-current), but --diagnose takes one port;
// --watch needs its ports or --all-ports and goes
// without --info-only; --skip-current goes only with --watch. The arguments
// after "--" are ports, also those that begin with "-".
TCliOptions ParseCliArguments(const std::vector<std::string>& args);

// Whether `arg` is one of the desktop program's option words (prefix and value
// in one argument, letters in any case).
bool IsOptionWord(const std::string& arg);

// Whether option word `word` needs service mode (all but mf:).
bool NeedsServiceMode(const std::string& word);

// The text of --help.
std::string CliUsage();

}  // namespace orv
