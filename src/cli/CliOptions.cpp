#include "CliOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

#include "config/uStartOptions.h"
#include "link/AsciiFold.h"
#include "link/SerialPort.h"

namespace orv {

std::string CliUsage() {
  return R"(Usage: orv7-update [options] [PORT...] )" + std::string(kStartOptionsSynopsis) + R"(

Updates the firmware of an Orv7WD data logger connected through a USB serial
adapter. PORT is the serial port (/dev/ttyUSB0 or ttyUSB0, on Windows COM3,
or the path that orv7-sim prints); without it the first USB serial adapter is
used. Several ports (or --all-ports) update several loggers at the same time,
each in a process of its own; a port may be named only once. --list-ports,
--images, --file-version and --diagnose show something and update nothing:
each goes alone, without ports (--diagnose takes one), --file, --info-only,
--log, --record, --max-repeats or --watch.

Standard output is the report, one time-stamped line per step. Questions,
message texts, the time an update takes and the logger's state at the end go
to standard error. With several ports, a terminal shows one progress line per
port; otherwise each report line starts with its port. A summary table follows.
Ctrl-C cancels the run at its next transfer, as do SIGTERM, Ctrl-Break and
closing the console window; a second Ctrl-C ends the program at once (exit
status 130).

With --watch each port (or, with --all-ports, each USB serial adapter, also
one plugged in later) is a slot of a production bench. While its adapter is
there, the slot asks about once a second with the identify frame whether a
logger is on, and sends nothing else to a port that does not answer. A logger
that answers is updated in a process of its own; then the slot waits until
that logger stops answering (it was taken off) or its adapter goes, so a
logger left on is never updated twice. A terminal shows a line per slot and
the counters, and rings once for a logger updated, three times for one that
failed; otherwise each event is a line on standard error. The first Ctrl-C
takes no new loggers and lets the running updates finish, a second cancels
them, a third ends the program at once (130); a summary table follows. A
slot of --slot or --slots is named by its label and found by its place, also
when its adapter comes back under another device name.

Options:
  -y, --yes             answer Yes to the question before an update
      --max-repeats N   repeat a failed run at most N times (default: no limit;
                        3 with --watch)
      --images          list the firmware images this program can write
      --all-ports       update the loggers on every listed USB serial adapter
      --list-ports      list the USB serial adapters
      --diagnose        say what stands between this program and the logger on
                        the PORT given, or on every USB serial adapter, and
                        what to do: a device missing or closed to you, another
                        program on it, ModemManager, brltty, a slow latency
                        timer; exit status 0 when nothing stands in the way,
                        else 1
      --log FILE        append every report line, with date and port, and each
                        run's outcome to FILE
      --record FILE     append a CSV row for every attempt to FILE: start and
                        end, port, adapter, class and version before, image
                        and its SHA-256, exit status, logger state, duration,
                        repeats, outcome, label, attempt id; an empty FILE
                        gets a header row. A FILE that begins with
                        postgresql:// or postgres:// is a database's URI
                        (not on Windows): a row in its table orv7_attempt,
                        kept in a spool while it does not answer. Once for
                        each record
      --expect-sha256 HEX
                        update only with an image (built-in or --file) whose
                        SHA-256 is HEX, as --record writes it; otherwise
                        nothing is sent to a logger (exit status 2)
      --watch           update every logger put on the ports, once (above)
      --skip-current    with --watch: leave alone a logger whose application
                        answers with the class and version of the image
      --slot LABEL=WHERE
                        with --watch: a slot named LABEL at WHERE: a port, a
                        link such as /dev/serial/by-path/..., or usb:LOCATION
                        as --list-ports shows it; once for each slot
      --slots FILE      with --watch: the slots in FILE, a LABEL = WHERE a
                        line; a line that begins with # is a comment
      --label TEXT      the label of one port's attempts, in the record and
                        in the JSON objects
      --json            a JSON object per notification instead of report lines
      --stdin-control   a line "cancel" on standard input, or its end, cancels
                        (used for the runs of several ports)
      --attempt-row     with --json: an object with the attempt's whole row
                        before the last one (used for the runs of several
                        ports)
  -h, --help            show this text
      --version         show the program's version
      --                the arguments after it are ports, also one that
                        begins with -
Service mode only (refused otherwise, exit status 2):
      --file FILE       update from a firmware file (needs f:+)
      --file-version FILE
                        show a firmware file's version (needs f:+)
      --info-only       read the logger's update information, program nothing
)" + StartOptionsUsage("enable firmware files (--file and --file-version)") + R"(
Exit status: 0 update completed; 10, 11, 20, 40, 42, 43, 45, 46, 47, 70 the
error code that ended the run; 30 or 44 when --max-repeats ran out; 1 a
failure without its own code; 2 a usage error or a refused request; 3 the
question was not answered Yes. With several ports: 0 when every logger was
updated, otherwise the status of the first port, in the order given, that
failed. With --watch: 0 when no attempt failed, otherwise the status of the
first attempt that failed.
)";
}

namespace {

constexpr const char* kOptionWordPrefixes[] = {"cc:", "cf:", "ci:", "cp:", "mf:", "f:"};

int ParseCount(const std::string& option, const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0)
    throw EUsage(option + " needs a whole number of 0 or more, not \"" + text + "\"");
  return value;
}

// A SHA-256 as the record writes it: 64 hexadecimal digits, in lower case
// whatever case they were given in.
std::string Sha256Argument(std::string text) {
  const bool hex = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (text.size() != 64 || !hex) throw EUsage("--expect-sha256 needs 64 hexadecimal digits, as --record writes them");
  for (char& c : text) c = FoldAscii(c);
  return text;
}

// `text` without the spaces and tabs at its ends.
std::string Trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

// "LABEL=WHERE", with or without spaces around the "=": the first "="
// ends the label. Nothing when either is missing.
std::optional<TSlotPlace> SlotPlace(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  TSlotPlace place{Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1))};
  if (place.label.empty() || place.where.empty()) return std::nullopt;
  return place;
}

// Whether two places are one: USB locations that are the same text in any
// case, or device paths that reach the same port.
bool SamePlace(const std::string& first, const std::string& second) {
  const bool firstUsb = StartsWithFolded<char>(first, kUsbPlacePrefix);
  if (firstUsb != StartsWithFolded<char>(second, kUsbPlacePrefix)) return false;
  return firstUsb ? EqualFolded<char>(first, second) : SamePort(first, second);
}

// Raises EUsage when two slots have one label, or one place (a port given as
// a slot of its own among them).
void CheckSlotsApart(const TCliOptions& options) {
  for (std::size_t i = 0; i < options.slots.size(); ++i) {
    const TSlotPlace& slot = options.slots[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (options.slots[j].label == slot.label) throw EUsage("two slots are labelled \"" + slot.label + "\"");
      if (SamePlace(options.slots[j].where, slot.where))
        throw EUsage("slots \"" + options.slots[j].label + "\" and \"" + slot.label + "\" are at one place");
    }
    for (const std::string& port : options.ports)
      if (SamePlace(port, slot.where))
        throw EUsage("slot \"" + slot.label + "\" is at port \"" + port + "\", which is given as a slot of its own");
  }
}

// Adds `port` to the ports, unless it is empty or reaches a port given before.
void AddPort(TCliOptions& options, const std::string& port) {
  if (port.empty()) throw EUsage("a port name cannot be empty");
  for (const std::string& given : options.ports) {
    if (given == port) throw EUsage("port \"" + port + "\" given twice");
    if (SamePort(given, port)) throw EUsage("\"" + given + "\" and \"" + port + "\" are the same port");
  }
  options.ports.push_back(port);
}

}  // namespace

bool IsOptionWord(const std::string& arg) {
  return std::any_of(std::begin(kOptionWordPrefixes), std::end(kOptionWordPrefixes),
                     [&](const char* prefix) { return StartsWithFolded<char>(arg, prefix); });
}

bool NeedsServiceMode(const std::string& word) { return !StartsWithFolded<char>(word, "mf:"); }

bool IsDatabaseRecord(const std::string& record) {
  return record.starts_with("postgresql://") || record.starts_with("postgres://");
}

TCliOptions ParseCliArguments(const std::vector<std::string>& args) {
  TCliOptions options;
  std::set<std::string> valueOptionsGiven;
  std::vector<std::string> listings;  // the requests that only show something, in the order given
  std::string updateArgument;         // the first argument that only an update takes
  std::string updateOption;           // the first of them that is no port
  auto takenByUpdate = [&](const std::string& what, bool port = false) {
    if (updateArgument.empty()) updateArgument = what;
    if (!port && updateOption.empty()) updateOption = what;
  };
  auto addPort = [&](const std::string& port) {
    AddPort(options, port);
    takenByUpdate("port \"" + port + "\"", true);
  };
  bool onlyPortsFollow = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::size_t first = i;  // the option, whose value may follow
    const std::string& arg = args[i];
    if (onlyPortsFollow) {
      addPort(arg);
      continue;
    }
    bool shared = true;
    auto anotherValue = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EUsage(arg + " needs a value");
      return args[++i];
    };
    auto value = [&]() -> const std::string& {
      if (!valueOptionsGiven.insert(arg).second) throw EUsage(arg + " given twice");
      return anotherValue();
    };
    if (arg == "--") {
      onlyPortsFollow = true;
      shared = false;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-y" || arg == "--yes") {
      options.yes = true;
    } else if (arg == "--max-repeats") {
      options.maxRepeats = ParseCount(arg, value());
      takenByUpdate(arg);
    } else if (arg == "--file") {
      options.firmwareFile = value();
      if (options.firmwareFile.empty()) throw EUsage("--file needs a file name");
      takenByUpdate(arg);
    } else if (arg == "--expect-sha256") {
      options.expectSha256 = Sha256Argument(value());
      takenByUpdate(arg);
    } else if (arg == "--file-version") {
      options.fileVersion = value();
      if (options.fileVersion.empty()) throw EUsage("--file-version needs a file name");
      listings.push_back(arg);
    } else if (arg == "--info-only") {
      options.infoOnly = true;
      takenByUpdate(arg);
    } else if (arg == "--images") {
      options.images = true;
      listings.push_back(arg);
    } else if (arg == "--list-ports") {
      options.listPorts = true;
      listings.push_back(arg);
    } else if (arg == "--diagnose") {
      options.diagnose = true;
      listings.push_back(arg);
    } else if (arg == "--all-ports") {
      options.allPorts = true;
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--log") {
      options.logFile = value();
      if (options.logFile.empty()) throw EUsage("--log needs a file name");
      takenByUpdate(arg);
    } else if (arg == "--record") {
      const std::string& record = anotherValue();
      if (record.empty()) throw EUsage("--record needs a file name or a postgresql:// URI");
      // Not quoted: a URI may hold a password.
      if (std::find(options.records.begin(), options.records.end(), record) != options.records.end())
        throw EUsage("--record given twice with one value");
      options.records.push_back(record);
      // A port process gets no database: its rows go there through this process.
      shared = !IsDatabaseRecord(record);
      takenByUpdate(arg);
    } else if (arg == "--watch") {
      options.watch = true;
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--skip-current") {
      options.skipCurrent = true;
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--slot") {
      const auto place = SlotPlace(anotherValue());
      if (!place) throw EUsage("--slot needs LABEL=WHERE (a port or usb:LOCATION), not \"" + args[i] + "\"");
      options.slots.push_back(*place);
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--slots") {
      options.slotsFile = value();
      if (options.slotsFile.empty()) throw EUsage("--slots needs a file name");
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--label") {
      options.label = Trimmed(value());
      if (options.label.empty()) throw EUsage("--label needs a text");
      shared = false;
      takenByUpdate(arg);
    } else if (arg == "--json") {
      options.json = true;
      shared = false;
    } else if (arg == "--stdin-control") {
      options.stdinControl = true;
    } else if (arg == "--attempt-row") {
      options.attemptRow = true;
      shared = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw EUsage("unknown option " + arg + " (a port that begins with \"-\" goes after --)");
    } else if (IsOptionWord(arg)) {
      options.optionWords.push_back(arg);
    } else {
      addPort(arg);
      shared = false;
    }
    if (shared) options.sharedArgs.insert(options.sharedArgs.end(), args.begin() + first, args.begin() + i + 1);
  }
  if (options.allPorts && !options.ports.empty()) throw EUsage("--all-ports and a port cannot be used together");
  if (listings.size() > 1) throw EUsage(listings[0] + " and " + listings[1] + " cannot be used together");
  if (options.diagnose) {
    if (options.ports.size() > 1) throw EUsage("--diagnose looks at one port, or without one at every adapter");
    updateArgument = updateOption;  // its port is the one to look at
  }
  if (!listings.empty() && !updateArgument.empty())
    throw EUsage(updateArgument + " and " + listings[0] + " cannot be used together");
  const bool slotsGiven = !options.slots.empty() || !options.slotsFile.empty();
  if (options.watch && options.ports.empty() && !options.allPorts && !slotsGiven)
    throw EUsage("--watch needs the ports to watch, or --all-ports");
  if (options.watch && options.infoOnly) throw EUsage("--info-only and --watch cannot be used together");
  if (options.skipCurrent && !options.watch) throw EUsage("--skip-current needs --watch");
  if (options.attemptRow && !options.json) throw EUsage("--attempt-row needs --json");
  if (slotsGiven && !options.watch)
    throw EUsage((options.slots.empty() ? "--slots" : "--slot") + std::string(" needs --watch"));
  if (!options.label.empty() && (options.watch || options.allPorts || options.ports.size() > 1))
    throw EUsage("--label names the attempts of one port; the slots of --watch take theirs from --slot");
  CheckSlotsApart(options);
  return options;
}

void AddSlotsFile(TCliOptions& options, const std::string& text) {
  const std::string& file = options.slotsFile;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto place = SlotPlace(line);
    if (!place)
      throw EUsage(file + ", line " + std::to_string(lineNumber) +
                   ": a slot is \"LABEL = WHERE\" (a port or usb:LOCATION), not \"" + line + "\"");
    options.slots.push_back(*place);
  }
  if (options.slots.empty() && options.ports.empty() && !options.allPorts)
    throw EUsage(file + " names no slot: write one \"LABEL = WHERE\" a line");
  CheckSlotsApart(options);
}

}  // namespace orv
