// Linux backend of the port inspection: the device file, the processes in
// /proc, the adapter as udev and sysfs show it, and the udev rules folders.
// Nothing is opened but files to read: the port itself stays closed.
#include <dirent.h>
#include <libudev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "link/OpenFailureRecord.h"
#include "link/PosixPortRules.h"
#include "uPortInspection.h"
#include "uUdevRead.h"

namespace orv {
namespace {

// The folders that udev reads its rules from, the one that overrides the
// others first.
constexpr const char* kRulesFolders[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                         "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};

// More than any rules file, /proc or sysfs entry holds.
constexpr std::size_t kMostRead = 1 << 20;

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  while (text.size() < kMostRead && file.read(buffer, sizeof buffer).gcount() > 0)
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The names in `folder`, but "." and "..", in the order of their names;
// none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return names;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

// The rules files that udev reads whose name says brltty, and this
// program's own.
struct TRulesFiles {
  std::vector<TUdevRulesFile> brltty;
  std::optional<TUdevRulesFile> own;
};

TRulesFiles ReadRulesFiles() {
  std::vector<std::string> paths;
  for (const std::string folder : kRulesFolders)
    for (const std::string& name : FolderEntries(folder)) paths.push_back(folder + "/" + name);
  TRulesFiles files;
  for (const std::string& path : RulesFilesInEffect(paths)) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.find("brltty") != std::string::npos) files.brltty.push_back({path, FileText(path)});
    if (name == kOwnUdevRuleName) files.own = TUdevRulesFile{path, FileText(path)};
  }
  return files;
}

// The name of what a sysfs link points to: a driver ("../../bus/usb-serial/
// drivers/ftdi_sio" is ftdi_sio), a class ("../../../../class/tty" is tty).
std::string LinkedName(const std::string& link) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  return error ? std::string() : std::string(target.filename());
}

// The pseudo-terminals' device numbers (majors 136 to 143): each devpts
// instance counts its terminals from 0, so that one of another instance (a
// container's, a test's) has the same number as ours.
bool IsPseudoTerminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

// Whether a character device may be a serial port: sysfs puts it in the
// class tty, or does not know it (a pseudo-terminal is in no class).
bool IsTerminal(dev_t device) {
  const std::string deviceClass =
      LinkedName("/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem");
  return deviceClass.empty() || deviceClass == "tty";
}

// Whether a file that a process has open is the port: the same file, or the
// same device through another device file (a container's /dev).
bool IsThePort(const struct stat& open, const struct stat& port) {
  if (open.st_dev == port.st_dev && open.st_ino == port.st_ino) return true;
  return S_ISCHR(open.st_mode) && S_ISCHR(port.st_mode) && open.st_rdev == port.st_rdev &&
         !IsPseudoTerminal(port.st_rdev);
}

// Whether the process whose open files `fds` lists has the port open. Only
// device files are looked at further, so that no file on a network share that
// hangs is asked for its state.
bool HasPortOpen(DIR* fds, const struct stat& port) {
  while (const dirent* entry = readdir(fds)) {
    char target[64] = {};
    const ssize_t length = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (length <= 0 || std::string_view(target, static_cast<std::size_t>(length)).rfind("/dev/", 0) != 0) continue;
    struct stat open {};
    if (fstatat(dirfd(fds), entry->d_name, &open, 0) == 0 && IsThePort(open, port)) return true;
  }
  return false;
}

bool IsProcessId(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

void LookAtProcesses(const struct stat& port, TPortInspection& inspection) {
  const std::string self = std::to_string(getpid());
  for (const std::string& pid : FolderEntries("/proc")) {
    if (!IsProcessId(pid) || pid == self) continue;
    const std::string command = FirstLine(FileText("/proc/" + pid + "/comm"));
    if (command == "ModemManager") inspection.modemManagerRuns = true;
    DIR* fds = opendir(("/proc/" + pid + "/fd").c_str());
    if (fds == nullptr) {
      // A process that has ended meanwhile is none to count.
      if (errno == EACCES || errno == EPERM) ++inspection.processesNotSeen;
      continue;
    }
    const bool holds = HasPortOpen(fds, port);
    closedir(fds);
    if (holds) inspection.holders.push_back({std::stol(pid), command});
  }
  std::sort(inspection.holders.begin(), inspection.holders.end(),
            [](const TPortHolder& a, const TPortHolder& b) { return a.pid < b.pid; });
}

std::optional<int> Milliseconds(const std::string& text) {
  int value = 0;
  const std::string line = FirstLine(text);
  const auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (failure != std::errc{} || end != line.data() + line.size()) return std::nullopt;
  return value;
}

// Whether udev gives `device` or one above it ID_MM_DEVICE_IGNORE=1, which
// ModemManager reads on the port and on the devices it belongs to.
bool ModemManagerIgnores(udev_device* device) {
  for (udev_device* above = device; above != nullptr; above = udev_device_get_parent(above))
    if (UdevText(udev_device_get_property_value(above, "ID_MM_DEVICE_IGNORE")) == "1") return true;
  return false;
}

TUsbIds IdsOf(udev_device* usb) {
  return {UsbIdentity(usb), UdevText(udev_device_get_property_value(usb, "PRODUCT"))};
}

std::optional<TUsbAdapterInspection> LookAtAdapter(const struct stat& port) {
  const TUdevPtr<udev> context(udev_new());
  if (!context) return std::nullopt;
  const TUdevPtr<udev_device> tty(udev_device_new_from_devnum(context.get(), 'c', port.st_rdev));
  if (!tty) return std::nullopt;
  udev_device* usb = UsbDeviceAbove(tty.get());
  if (usb == nullptr) return std::nullopt;
  TUsbAdapterInspection adapter;
  adapter.ttyName = UdevText(udev_device_get_sysname(tty.get()));
  adapter.ids = IdsOf(usb);
  adapter.modemManagerIgnores = ModemManagerIgnores(tty.get());
  adapter.driver = LinkedName("/sys/class/tty/" + adapter.ttyName + "/device/driver");
  if (adapter.driver == "ftdi_sio") {
    adapter.latencyTimerFile = "/sys/bus/usb-serial/devices/" + adapter.ttyName + "/latency_timer";
    adapter.latencyTimerMs = Milliseconds(FileText(adapter.latencyTimerFile));
  }
  return adapter;
}

}  // namespace

TPortInspection InspectPort(const std::string& port) {
  TPortInspection inspection;
  inspection.port = port;
  const std::string path = DevicePath(port);
  struct stat device {};
  // The failure that an open of the port would meet, found without one.
  if (stat(path.c_str(), &device) != 0) {
    inspection.refusal = DescribeOpenFailure(port, errno);
    return inspection;
  }
  if (!S_ISCHR(device.st_mode) || !IsTerminal(device.st_rdev)) {
    inspection.refusal = DescribeOpenFailure(port, ENOTTY);
    return inspection;
  }
  inspection.there = true;
  inspection.refusal = PortAccessDenied(port);
  LookAtProcesses(device, inspection);
  inspection.usb = LookAtAdapter(device);
  if (!inspection.usb) return inspection;  // the rules are read for an adapter's USB ids
  TRulesFiles rules = ReadRulesFiles();
  inspection.brlttyRules = std::move(rules.brltty);
  inspection.ownRule = std::move(rules.own);
  return inspection;
}

TUsbDevicesInspection InspectUsbDevices() {
  TUsbDevicesInspection inspection;
  inspection.brlttyRules = ReadRulesFiles().brltty;
  const TUdevPtr<udev> context(udev_new());
  if (!context) return inspection;
  const TUdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0 ||
      udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return inspection;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const TUdevPtr<udev_device> usb(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (usb) inspection.devices.push_back(IdsOf(usb.get()));
  }
  return inspection;
}

}  // namespace orv
