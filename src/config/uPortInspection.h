#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "link/OpenFailure.h"
#include "uUdevRules.h"

// What the system shows of a serial port and of what around it can keep the
// updater from the logger, as plain records for run/PortDiagnosis.h, which
// says what it means. One backend per operating system reads it
// (uPortInspectionLinux.cpp, uPortInspectionWin32.cpp). Nothing here opens a
// port off Windows: a real adapter's modem lines would change.
namespace orv {

// The name of the udev rule that this program's Debian package installs
// (packaging/udev), which keeps ModemManager off the common adapters.
inline constexpr const char* kOwnUdevRuleName = "60-orv7-update-serial.rules";

// A process that has the port open.
struct TPortHolder {
  long pid = 0;
  std::string command;  // its command name, as /proc/PID/comm has it
};

// The USB adapter behind a port.
struct TUsbAdapterInspection {
  std::string ttyName;  // the kernel's name of the port: ttyUSB0
  TUsbIds ids;          // with the maker, model and serial number
  std::string driver;   // the serial driver bound to it: ftdi_sio, cp210x, ch341, pl2303, cdc_acm
  // The latency timer of an FTDI adapter, in ms, and the file that holds it;
  // nothing where the driver has none.
  std::optional<int> latencyTimerMs;
  std::string latencyTimerFile;
  // udev gives the port, or a device above it, ID_MM_DEVICE_IGNORE=1.
  bool modemManagerIgnores = false;
};

struct TPortInspection {
  std::string port;  // as it was given
  // Whether the port was opened to see whether it opens (Windows), rather
  // than looked at (elsewhere).
  bool opened = false;
  // Looked at: whether its device file is there, and a terminal. Only then
  // is the rest looked at.
  bool there = false;
  // What an open meets: no such port, no terminal, or no right to it; where
  // the port was opened, what that open met. Nothing when nothing was met.
  std::optional<TOpenFailure> refusal;
  // The other processes that have the port open, and the number of processes
  // whose open files are closed to this user (other users' processes, for a
  // user who is not root).
  std::vector<TPortHolder> holders;
  std::size_t processesNotSeen = 0;
  bool modemManagerRuns = false;
  std::optional<TUsbAdapterInspection> usb;  // nothing for a port of no USB device (a pseudo-terminal)
  std::vector<TUdevRulesFile> brlttyRules;   // brltty's rules files that udev reads
  std::optional<TUdevRulesFile> ownRule;     // kOwnUdevRuleName, where udev reads it
};

// Looks at `port` (a name without "/" is taken below /dev/ off Windows).
TPortInspection InspectPort(const std::string& port);

// The USB devices there are, with the brltty rules: where no serial adapter
// is listed, brltty may have taken one for a braille display.
struct TUsbDevicesInspection {
  std::vector<TUsbIds> devices;
  std::vector<TUdevRulesFile> brlttyRules;
};

TUsbDevicesInspection InspectUsbDevices();

}  // namespace orv
