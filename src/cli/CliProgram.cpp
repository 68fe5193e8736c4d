#include "CliProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CliJson.h"
#include "CliUpdate.h"
#include "catalogue/uFWVersions.h"
#include "config/uComPorts.h"
#include "config/uParams.h"
#include "config/uPortInspection.h"
#include "config/uServiceMode.h"
#include "config/uStartOptions.h"
#include "engine/ImageLines.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "link/OpenFailure.h"
#include "platform/Console.h"
#include "platform/FileAppend.h"
#include "run/AttemptRecord.h"
#include "run/ExitStatus.h"
#include "run/Interrupts.h"
#include "run/OpenFailureAdvice.h"
#include "run/PortDiagnosis.h"
#include "run/RunEvent.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {


bool AskOnTerminal(const std::string& question) {
  if (!IsInteractiveInput()) {
    std::cerr << WithPlainLineBreaks(question) << "\nNo terminal to answer on: taken as No (--yes answers Yes).\n";
    return false;
  }
  std::cerr << WithPlainLineBreaks(question) << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cerr << '\n';  // Ctrl-D or Ctrl-C left the cursor behind the question
    return false;
  }
  // A Ctrl-C that did not end the read (Wine's console does not) answers No as well.
  if (Interrupted()) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// The interrupt from the process that started this one: a kCancelLine on
// standard input, or the input's end (that process is gone). Like Ctrl-C, a
// second one ends the program at once.
void WatchControlInput(bool (*request)()) {
  std::thread([request] {
    const auto interrupt = [request] {
      if (request()) EndAtOnce(kExitInterruptedTwice);
    };
    std::string line;
    while (std::getline(std::cin, line))
      if (line == kCancelLine) interrupt();
    interrupt();
  }).detach();
}

// The object that a run ends with, for a request that began none: the logger
// not changed.
void WriteOutcome(int status, const std::string& outcome, std::optional<std::string> error = std::nullopt) {
  std::cout << RunEventLine({TRunOutcomeEvent{status, TLoggerState::NotChanged, outcome, 0, std::move(error)}})
            << std::endl;
}

// Whether the arguments ask for --json, also where they do not parse: before
// "--", after which every argument is a port.
bool JsonAsked(const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::find(args.begin(), end, "--json") != end;
}

// A request refused before any run: why, on standard error; with --json also
// the final object that a run ends with, the logger not changed. The message
// may name a file, a port or an option word as the user gave it.
int Refuse(const TCliOptions& options, const std::string& message) {
  const std::string shown = PrintableText(message);
  std::cerr << CliMessage(shown) << '\n';
  if (options.json) WriteOutcome(kExitUsage, shown, shown);
  return kExitUsage;
}

// Why the run may not write its image when --expect-sha256 pins one: the first
// image it could write (the loaded `firmwareFile`, or each built-in one) whose
// SHA-256 is not `expected`. Nothing when they all have it, or nothing is
// pinned.
std::optional<std::string> ImageNotPinned(const std::string& expected, const std::string& firmwareFile) {
  if (expected.empty()) return std::nullopt;
  std::vector<std::int32_t> sources;
  if (!firmwareFile.empty()) sources.push_back(0);
  for (std::int32_t source = 1; firmwareFile.empty() && source <= GetImageCount(); ++source) sources.push_back(source);
  for (const std::int32_t source : sources) {
    const std::string actual = ImageSha256(source);
    if (actual == expected) continue;
    return "the image " + ImageName(source, firmwareFile) + " has the SHA-256 " +
           (actual.empty() ? std::string("that the system cannot compute") : actual) + ", not " + expected +
           " (--expect-sha256); no logger is sent anything";
  }
  return std::nullopt;
}

// The service-mode features that the command line was asked for, as the user wrote them.
std::vector<std::string> ServiceFeaturesAsked(const TCliOptions& options) {
  std::vector<std::string> asked;
  for (const std::string& word : options.optionWords)
    if (NeedsServiceMode(word)) asked.push_back(word);
  if (!options.firmwareFile.empty()) asked.push_back("--file");
  if (!options.fileVersion.empty()) asked.push_back("--file-version");
  if (options.infoOnly) asked.push_back("--info-only");
  return asked;
}

// Reads a firmware file the way the desktop program does before an update.
// Returns why it cannot be used, or nothing.
std::optional<std::string> LoadFile(const std::string& path) {
  try {
    LoadFirmwareFile(path);
    gSelectedImage = 0;
    return std::nullopt;
  } catch (const std::exception& e) {
    return "the firmware file \"" + path + "\" cannot be used: " + e.what();
  }
}

// What in the loaded file stops every update with it before anything is
// written, which the header alone does not show; `what` names the file as the
// user gave it.
struct TFileFault {
  std::string what;
  int error;
};

std::optional<TFileFault> WhyTheFileCannotUpdate(const std::string& path) {
  const TImageLines lines = ReadImageLines(0);
  const std::string file = "the firmware file \"" + path + "\" ";
  if (!lines.endsWithEndRecord)
    return TFileFault{file + "does not end with the end record " + std::string(kEndRecord), ecLastLine};
  if (lines.unreadable)
    return TFileFault{file + "has a record that does not decode at line " + std::to_string(*lines.unreadable) +
                          " of its records (counted from 0, as the report counts)",
                      ecLineUnreadable};
  return std::nullopt;
}

void SayWhyTheFileCannotUpdate(const std::string& path) {
  if (const auto fault = WhyTheFileCannotUpdate(path))
    std::cerr << CliMessage(PrintableText(fault->what) + ": an update with it stops with error " +
                            std::to_string(fault->error) + " before writing anything.")
              << '\n';
}

// The text of the --slots file at `path`; EUsage when it cannot be read.
std::string SlotsFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad())
    throw EUsage("cannot read the slots file \"" + path + "\": " + std::strerror(errno));
  return text.str();
}

int ListPorts(bool json) {
  std::vector<TSerialPortInfo> ports;
  ListComPorts(ports);
  if (ports.empty()) std::cerr << CliMessage("no USB serial adapter found") << '\n';
  for (const TSerialPortInfo& port : ports) {
    if (json) {
      std::cout << AdapterObjectLine(port) << '\n';
      continue;
    }
    std::cout << PrintableText(port.name);
    if (!port.description.empty()) std::cout << "  " << PrintableText(port.description);
    // As a slot's place takes it (--slot).
    if (!port.location.empty()) std::cout << "  " << kUsbPlacePrefix << PrintableText(port.location);
    std::cout << '\n';
  }
  // A listed port that this user may not open: why, and how to get the right.
  for (const TSerialPortInfo& port : ports)
    if (const auto denied = PortAccessDenied(port.name))
      std::cerr << OpenFailureText(AdviceOnOpenFailure(port.name, *denied), TAdviceReader::CommandLine) << '\n';
  if (json) std::cout << ListingEndLine(kExitCompleted, "adapters", ports.size()) << '\n';
  return kExitCompleted;
}

// The images that this program can write (with --file-version, the file's
// among them): a table, or with --json an object each.
void ListImages(bool json) {
  if (!json) {
    PrintOverview(std::cout);
    return;
  }
  const std::vector<std::int32_t> sources = OverviewSources();
  const auto updateId = gCheckUpdateId ? std::optional(kFreeUpdateId) : std::nullopt;
  for (const std::int32_t source : sources)
    std::cout << ImageObjectLine(GetImageHeader(source), ImageSha256(source), updateId) << '\n';
  std::cout << ListingEndLine(kExitCompleted, "images", sources.size()) << '\n';
}

// What stands in the way on `given` (a port or none: every adapter), on
// standard output; 0 when nothing does, else 1.
int Diagnose(const std::vector<std::string>& given, bool json) {
  std::vector<TSerialPortInfo> ports;
  if (given.empty())
    ListComPorts(ports);
  else
    ports.push_back({given.front(), ""});
  std::vector<TDiagnosis> diagnoses;
  if (ports.empty()) diagnoses.push_back(DiagnoseWithoutAdapter(InspectUsbDevices()));
  for (const TSerialPortInfo& port : ports) {
    diagnoses.push_back(DiagnosePort(InspectPort(port.name)));
    if (diagnoses.back().adapter.empty()) diagnoses.back().adapter = port.description;
  }
  bool inTheWay = false;
  for (const TDiagnosis& diagnosis : diagnoses) {
    if (json) {
      std::cout << DiagnosisObjectLine(diagnosis) << '\n';
    } else {
      if (&diagnosis != &diagnoses.front()) std::cout << '\n';
      std::cout << DiagnosisText(diagnosis) << std::flush;
    }
    inTheWay = StandsInTheWay(diagnosis) || inTheWay;
  }
  const int status = inTheWay ? kExitFatal : kExitCompleted;
  if (json) std::cout << ListingEndLine(status, "ports", ports.size()) << std::endl;
  return status;
}

}  // namespace

TCliRequest PrepareCliRun(int argc, char** argv, const TCliPacing& pacing, TRecordOpener openRecord) {
  TCliRequest request;
  const auto end = [&](int status) {
    request.exitStatus = status;
    return std::move(request);
  };
  ShowUtf8OnConsole();
  TCliOptions& options = request.options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    options = ParseCliArguments(args);
    if (!options.slotsFile.empty()) AddSlotsFile(options, SlotsFileText(options.slotsFile));
  } catch (const EUsage& e) {
    // The message may quote an argument, a port name among them.
    const std::string shown = PrintableText(e.what());
    std::cerr << CliMessage(shown) << "\nTry '" << kCliProgram << " --help'.\n";
    if (JsonAsked(args)) WriteOutcome(kExitUsage, shown, shown);
    return end(kExitUsage);
  }
  if (options.help) {
    std::cout << (options.json ? TextObjectLine("help", CliUsage()) + "\n" : CliUsage());
    return end(0);
  }
  if (options.version) {
    const std::string version = kCliProgram + std::string(" ") + ORV_VERSION;
    std::cout << (options.json ? TextObjectLine("version", version) : version) << '\n';
    return end(0);
  }

  gCommThreadClass = pacing.workerClass;
  SetCommandLine(argc, argv);
  const bool service = IsServiceMode();
  if (ApplyStartOptions(service, CommandLine()))
    std::cerr << CliMessage("cp:- changes nothing: the platform must always match") << '\n';

  if (!service) {
    const auto asked = ServiceFeaturesAsked(options);
    if (!asked.empty()) return end(Refuse(options, asked.front() + " needs service mode"));
  }
  if ((!options.firmwareFile.empty() || !options.fileVersion.empty()) && gFileMode != 2)
    return end(Refuse(options, (options.firmwareFile.empty() ? "--file-version" : "--file") +
                                   std::string(" needs file support: add the option f:+")));

  if (options.listPorts) return end(ListPorts(options.json));
  if (options.diagnose) return end(Diagnose(options.ports, options.json));
  if (!options.fileVersion.empty()) {
    if (const auto failure = LoadFile(options.fileVersion)) return end(Refuse(options, *failure));
    ListImages(options.json);
    SayWhyTheFileCannotUpdate(options.fileVersion);
    return end(0);
  }
  if (options.images) {
    ListImages(options.json);
    return end(0);
  }

  std::vector<std::string>& ports = request.ports;
  ports = options.ports;
  if (ports.empty()) {
    std::vector<TSerialPortInfo> adapters;
    ListComPorts(adapters);
    // The bench takes the adapters that come later as well.
    if (adapters.empty() && !options.watch)
      return end(Refuse(options, "no USB serial adapter found; name the port (see --help)"));
    for (const TSerialPortInfo& adapter : adapters) {
      ports.push_back(adapter.name);
      if (!options.allPorts) break;
    }
  }
  if (!options.logFile.empty()) {
    if (const std::string failure = CanAppendToFile(options.logFile); !failure.empty())
      return end(Refuse(options, "cannot write to the log \"" + options.logFile + "\": " + failure));
  }
  if (!options.records.empty()) {
    try {
      request.record = openRecord(options.records);
    } catch (const std::runtime_error& e) {
      return end(Refuse(options, e.what()));
    }
    if (const std::string why = request.record->WhyNoRowCanBeTaken(); !why.empty()) return end(Refuse(options, why));
  }

  // Ctrl-C is the Cancel button from the question on; at the question it
  // answers No.
  // The bench's first two interrupts are steps of its own.
  const auto interrupt = options.watch ? RequestBenchInterrupt : RequestInterrupt;
  InstallInterruptHandler({interrupt, HangUp, TCommThread::AnyWorkerRunning});

  // The questions of the Update button; the File button asks nothing.
  if (options.firmwareFile.empty()) {
    if (const auto why = ImageNotPinned(options.expectSha256, "")) return end(Refuse(options, *why));
    const char* question = UpdateQuestion(gClearMemory, gFileMode);
    if (question && !options.yes && !AskOnTerminal(question)) {
      if (options.json)
        WriteOutcome(kExitNotConfirmed, "The question was not answered Yes: nothing was sent to a logger.");
      return end(kExitNotConfirmed);
    }
  }
  // Only now: standard input has one reader at a time.
  if (options.stdinControl) WatchControlInput(interrupt);

  gSelectedImage = -1;
  if (!options.firmwareFile.empty()) {
    if (const auto failure = LoadFile(options.firmwareFile)) return end(Refuse(options, *failure));
    if (const auto why = ImageNotPinned(options.expectSha256, options.firmwareFile)) return end(Refuse(options, *why));
    // With a file that no update can write, a bench or several ports would
    // send each logger to its bootloader and leave it there (--info-only
    // writes nothing). A single run keeps its report, which tells of the
    // fault after the logger's answers.
    if (request.SeveralLoggers() && !options.infoOnly) {
      if (const auto fault = WhyTheFileCannotUpdate(options.firmwareFile))
        return end(Refuse(options, fault->what + "; no logger is sent anything, as every update with it would stop "
                                                 "with error " + std::to_string(fault->error) +
                                       " and leave the logger in its bootloader"));
    }
  }
  return request;
}

TCliConsole RunConsole(bool severalLoggers) {
  return {std::cout, std::cerr, IsInteractiveError(), severalLoggers && ErrorTakesCursorMovement(), ErrorColumns};
}

}  // namespace orv
