#include "PortDiagnosis.h"

#include <algorithm>

#include "OpenFailureAdvice.h"
#include "config/uAdapterDescription.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {

using TWeight = TFinding::TWeight;

// Where the steps put a rule of the user's own: a file of its own, which no
// package owns or replaces.
constexpr const char* kLocalRulesFile = "/etc/udev/rules.d/60-orv7-update-local.rules";
constexpr const char* kLocalRulesFolder = "/etc/udev/rules.d/";
constexpr const char* kReloadAndReplug = "Then: sudo udevadm control --reload, and plug the adapter in again.";

// An FTDI adapter holds what it received for its latency timer before it
// passes it on; 1 ms is the least.
constexpr int kLeastLatencyTimerMs = 1;

TFinding Fine(std::string text) { return {TWeight::Fine, std::move(text), {}}; }

// The command that appends `rule` to the user's own rules file.
std::string AppendToLocalRules(const std::string& rule) {
  return "echo '" + rule + "' | sudo tee -a " + kLocalRulesFile;
}

std::string UsbIds(const TAdapterIdentity& identity) {
  return PrintableText(identity.vendorId + ":" + identity.productId);
}

// A USB device that no port names: its ids, then its maker and model where
// they are known.
std::string UsbDeviceWords(const TAdapterIdentity& identity) {
  TAdapterIdentity makeAndModel;
  makeAndModel.maker = identity.maker;
  makeAndModel.model = identity.model;
  const std::string words = PrintableText(DescribeAdapter(makeAndModel));
  return "USB " + UsbIds(identity) + (words.empty() ? "" : " (" + words + ")");
}

// The refusal as every front end words it (run/OpenFailureAdvice.h): its first
// line says what the system refused, the others what to do.
TFinding Refused(const TPortInspection& inspection) {
  const std::string text =
      OpenFailureText(AdviceOnOpenFailure(inspection.port, *inspection.refusal), TAdviceReader::CommandLine);
  const std::size_t firstEnd = text.find('\n');
  TFinding finding{TWeight::Obstacle, text.substr(0, firstEnd), {}};
  for (std::size_t start = firstEnd; start != std::string::npos;) {
    const std::size_t end = text.find('\n', start + 1);
    finding.steps.push_back(text.substr(start + 1, end - start - 1));
    start = end;
  }
  // Only an open meets a port in use. Windows refuses it with "access
  // denied", and so it does a port that its driver still holds.
  if (inspection.refusal->kind == TOpenFailure::TKind::Busy)
    finding.steps.push_back("Else its driver may hold it: unplug the adapter and plug it in again.");
  return finding;
}

void AddProcessFindings(const TPortInspection& inspection, std::vector<TFinding>& findings) {
  for (const TPortHolder& holder : inspection.holders) {
    const std::string pid = std::to_string(holder.pid);
    findings.push_back({TWeight::Obstacle,
                        "Process " + pid + " (" + PrintableText(holder.command) + ") has the port open.",
                        {"Close that program ('kill " + pid + "' ends it), then try again."}});
  }
  if (!inspection.holders.empty()) return;
  // Another user's process may hold it unseen: no alarm on what cannot be seen.
  if (inspection.processesNotSeen == 0)
    findings.push_back(Fine("No other process has the port open."));
  else
    findings.push_back(Fine("None of your processes has it open; " + std::to_string(inspection.processesNotSeen) +
                            " of other users stay unseen."));
}

// The latency timer slows every answer of the logger but stops no update: a
// note, not an obstacle.
void AddDriverFinding(const TUsbAdapterInspection& usb, std::vector<TFinding>& findings) {
  if (usb.driver.empty()) return;
  const std::string driver = "Driver " + PrintableText(usb.driver);
  if (!usb.latencyTimerMs) {
    findings.push_back(Fine(driver + "."));
    return;
  }
  const std::string timer = std::to_string(*usb.latencyTimerMs) + " ms";
  if (*usb.latencyTimerMs <= kLeastLatencyTimerMs) {
    findings.push_back(Fine(driver + ", latency timer " + timer + "."));
    return;
  }
  findings.push_back(
      {TWeight::Note,
       driver + ", latency timer " + timer + ": each answer waits up to " + timer + ".",
       {"Lower it to 1 ms until the adapter is plugged in again:",
        "echo 1 | sudo tee " + PrintableText(usb.latencyTimerFile),
        "A udev rule keeps it at 1 ms for every FTDI adapter:",
        AppendToLocalRules(R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1")")}});
}

void AddModemManagerFinding(const TPortInspection& inspection, const TUsbAdapterInspection& usb,
                            std::vector<TFinding>& findings) {
  if (!inspection.modemManagerRuns) {
    findings.push_back(Fine("ModemManager does not run."));
    return;
  }
  if (usb.modemManagerIgnores) {
    findings.push_back(Fine("ModemManager leaves the adapter alone (ID_MM_DEVICE_IGNORE=1)."));
    return;
  }
  // While it probes, the logger's first answers are lost, or the port is busy.
  TFinding finding{TWeight::Obstacle, "ModemManager may take the port to probe the adapter for a modem.", {}};
  const std::string ignore = AppendToLocalRules(R"(ATTRS{idVendor}==")" + PrintableText(usb.ids.identity.vendorId) +
                                                R"(", ATTRS{idProduct}==")" +
                                                PrintableText(usb.ids.identity.productId) +
                                                R"(", ENV{ID_MM_DEVICE_IGNORE}="1")");
  if (!inspection.ownRule)
    finding.steps = {"The package of orv7-update keeps it off common adapters; or run:", ignore};
  else if (RulesNamingDevice(inspection.ownRule->text, usb.ids).empty())
    finding.steps = {std::string(kOwnUdevRuleName) + " does not name USB " + UsbIds(usb.ids.identity) + "; add it:",
                     ignore};
  else
    finding.steps = {std::string(kOwnUdevRuleName) + " names it; udev has not applied it yet."};
  finding.steps.push_back(kReloadAndReplug);
  findings.push_back(std::move(finding));
}

// A finding for each of brltty's rules files with a rule that names the
// device, `device` in words.
void AddBrlttyFindings(const std::vector<TUdevRulesFile>& rules, const TUsbIds& ids, const std::string& device,
                       std::vector<TFinding>& findings) {
  for (const TUdevRulesFile& file : rules) {
    const std::vector<std::size_t> lines = RulesNamingDevice(file.text, ids);
    if (lines.empty()) continue;
    const std::string line = std::to_string(lines.front());
    const std::string path = PrintableText(file.path);
    const std::string name = path.substr(path.rfind('/') + 1);
    TFinding finding{TWeight::Obstacle,
                     "brltty takes " + device + " for a braille display.",
                     {"It then removes the serial port, by this rule:", "line " + line + " of " + path,
                      "Without a braille display, remove brltty (Debian, Ubuntu):", "sudo apt remove brltty"}};
    // A file in the folder that overrides the others is masked by none: its
    // rule is to be made a comment in it.
    if (path.starts_with(kLocalRulesFolder)) {
      finding.steps.push_back("With one, put a # before that line.");
    } else {
      finding.steps.push_back("With one, mask that rule:");
      finding.steps.push_back("sudo ln -s /dev/null " + std::string(kLocalRulesFolder) + name);
    }
    finding.steps.push_back(kReloadAndReplug);
    findings.push_back(std::move(finding));
  }
}

void AddAdapterFindings(const TPortInspection& inspection, const TUsbAdapterInspection& usb,
                        std::vector<TFinding>& findings) {
  AddDriverFinding(usb, findings);
  AddModemManagerFinding(inspection, usb, findings);
  const std::size_t before = findings.size();
  AddBrlttyFindings(inspection.brlttyRules, usb.ids, "this adapter (USB " + UsbIds(usb.ids.identity) + ")", findings);
  if (findings.size() == before && !inspection.brlttyRules.empty())
    findings.push_back(Fine("brltty's rules leave the adapter alone."));
}

bool IsObstacle(const TFinding& finding) { return finding.weight == TWeight::Obstacle; }


}  // namespace

TDiagnosis DiagnosePort(const TPortInspection& inspection) {
  TDiagnosis diagnosis;
  diagnosis.port = inspection.port;
  std::vector<TFinding>& findings = diagnosis.findings;
  // Where the port was opened (Windows), the open said all there is to say;
  // where it is not there, nothing more was looked at.
  if (inspection.opened || !inspection.there) {
    findings.push_back(inspection.refusal ? Refused(inspection) : Fine("It opens: no other program holds it."));
    return diagnosis;
  }
  if (inspection.usb) diagnosis.adapter = DescribeAdapter(inspection.usb->ids.identity);
  findings.push_back(Fine("The port is there."));
  findings.push_back(inspection.refusal ? Refused(inspection) : Fine("You may read and write it."));
  AddProcessFindings(inspection, findings);
  if (inspection.usb) AddAdapterFindings(inspection, *inspection.usb, findings);
  return diagnosis;
}

TDiagnosis DiagnoseWithoutAdapter(const TUsbDevicesInspection& inspection) {
  TDiagnosis diagnosis;
  diagnosis.findings.push_back({TWeight::Obstacle,
                                "No USB serial adapter found.",
                                {"Check that the adapter is plugged in and its cable whole; try again.",
                                 "A port of another kind: orv7-update --diagnose PORT."}});
  for (const TUsbIds& device : inspection.devices)
    AddBrlttyFindings(inspection.brlttyRules, device, UsbDeviceWords(device.identity), diagnosis.findings);
  return diagnosis;
}

const char* WeightWord(TFinding::TWeight weight) {
  using TWeight = TFinding::TWeight;
  switch (weight) {
    case TWeight::Fine:
      return "ok";
    case TWeight::Note:
      return "note";
    case TWeight::Obstacle:
      break;
  }
  return "problem";
}

bool StandsInTheWay(const TDiagnosis& diagnosis) {
  return std::any_of(diagnosis.findings.begin(), diagnosis.findings.end(), IsObstacle);
}

std::string DiagnosisText(const TDiagnosis& diagnosis) {
  constexpr std::size_t kWeightColumns = 9;  // "problem" and two spaces
  const std::string port = PrintableText(diagnosis.port);
  std::string text;
  if (!port.empty()) text += port + (diagnosis.adapter.empty() ? "" : "  " + PrintableText(diagnosis.adapter)) + "\n";
  for (const TFinding& finding : diagnosis.findings) {
    std::string weight = WeightWord(finding.weight);
    weight.resize(kWeightColumns, ' ');
    text += "  " + weight + finding.text + "\n";
    for (const std::string& step : finding.steps) text += std::string(2 + kWeightColumns, ' ') + step + "\n";
  }
  if (port.empty()) return text;
  const auto obstacles = std::count_if(diagnosis.findings.begin(), diagnosis.findings.end(), IsObstacle);
  if (obstacles == 0) return text + "Nothing stands in the way on " + port + ".\n";
  return text + std::to_string(obstacles) + (obstacles == 1 ? " problem stands" : " problems stand") +
         " in the way on " + port + ".\n";
}

}  // namespace orv
