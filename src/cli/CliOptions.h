#pragma once
// The command line of orv7-update.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv {

// A bench slot named by where its adapter is plugged in (--slot, --slots):
// its label, and its place: a device path, which may be a link that udev
// keeps on the physical port (/dev/serial/by-path/...), or "usb:" and the
// adapter's USB location (usb:1-2.4), as --list-ports shows it.
struct TSlotPlace {
  std::string label;
  std::string where;

  bool operator==(const TSlotPlace&) const = default;
};

// The prefix of a place that is a USB location.
inline constexpr const char* kUsbPlacePrefix = "usb:";

struct TCliOptions {
  std::vector<std::string> ports;  // as the port box would hold them; none: the first adapter
  bool allPorts = false;     // every listed USB serial adapter
  std::string logFile;       // --log: append the report to this file
  // --record, once for each: a CSV file, or a database (IsDatabaseRecord),
  // that takes a row for every attempt
  std::vector<std::string> records;
  bool watch = false;        // --watch: a slot per port updates every logger put on it, once
  bool skipCurrent = false;  // --skip-current: leave a logger alone that runs the image already
  std::vector<TSlotPlace> slots;  // --slot, and those of --slots once AddSlotsFile has read them
  std::string slotsFile;     // --slots: a file of slots, one "LABEL = WHERE" a line
  std::string label;         // --label: the label of one port's attempts
  bool stdinControl = false; // a line "cancel" on standard input, or its end, cancels
  bool attemptRow = false;   // --attempt-row: with --json, the attempt's row as an event of its own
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
  // --json, --watch, --skip-current, --slot, --slots, --label, --attempt-row
  // and the --record of a database, in the order given.
  std::vector<std::string> sharedArgs;
};

// Whether a --record names a PostgreSQL database: a libpq connection URI,
// which begins with postgresql:// or postgres://. Any other is a CSV file.
bool IsDatabaseRecord(const std::string& record);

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
// --watch needs its ports, its slots or --all-ports and goes without
// --info-only; --skip-current, --slot and --slots go only with --watch,
// --label only with a single port, --attempt-row only with --json; two slots
// with one label or one place. --slot and --record are the options with a
// value that may be given more than once (--record not twice with one value).
// The arguments after "--" are ports, also those that begin with "-".
TCliOptions ParseCliArguments(const std::vector<std::string>& args);

// Adds the slots of --slots, whose file holds `text`: one "LABEL = WHERE" a
// line, blank lines, and lines that begin with "#" (comments; a Windows USB
// location holds "#" itself). Raises EUsage for a line that names no slot,
// and for a slot whose label or place another slot has.
void AddSlotsFile(TCliOptions& options, const std::string& text);

// Whether `arg` is one of the desktop program's option words (prefix and value
// in one argument, letters in any case).
bool IsOptionWord(const std::string& arg);

// Whether option word `word` needs service mode (all but mf:).
bool NeedsServiceMode(const std::string& word);

// The text of --help.
std::string CliUsage();

}  // namespace orv
