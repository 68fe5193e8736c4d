// The configuration's Linux backends: the INI files, their places after the
// XDG rules, and the udev records of the port list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ConfigTestCases.h"
#include "uComPorts.h"
#include "uDeviceWatcher.h"
#include "uServiceMode.h"
#include "uServiceModeXdg.h"
#include "uUdev.h"

namespace orv {
namespace {

// --- Service mode ----------------------------------------------------------

// A directory of its own below the system's temporary directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-config-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path Write(const std::string& name, const std::optional<std::string>& text) const {
    const auto file = path_ / name;
    if (text) std::ofstream(file) << *text;
    return file;
  }

 private:
  std::filesystem::path path_;
};

struct TServiceCase {
  std::string name;
  std::optional<std::string> userFile;    // none: the file does not exist
  std::optional<std::string> systemFile;
  bool expected;
};

class ServiceMode : public ::testing::TestWithParam<TServiceCase> {};

TEST_P(ServiceMode, FollowsTheSettings) {
  const auto& c = GetParam();
  const TempDir dir;
  EXPECT_EQ(IsServiceMode(dir.Write("user.conf", c.userFile), dir.Write("system.conf", c.systemFile)), c.expected);
}

const std::string kCode = std::to_string(kDefaultServiceCode);
const std::string kOtherCode = std::to_string(kDefaultServiceCode + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceMode,
    ::testing::Values(
        TServiceCase{"NoFile", std::nullopt, std::nullopt, false},
        TServiceCase{"NoKey", "other=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"ServiceCode", "intern=" + kCode + "\n", std::nullopt, true},
        TServiceCase{"OtherNumber", "intern=" + kOtherCode + "\n", std::nullopt, false},
        TServiceCase{"NotANumber", "intern=abc\n", std::nullopt, false},
        TServiceCase{"EmptyValue", "intern=\n", std::nullopt, false},
        TServiceCase{"OutOfRange", "intern=99999999999999999999\n", std::nullopt, false},
        TServiceCase{"InGeneral", "[General]\n  intern = " + kCode + "  ; set by the service\n", std::nullopt, true},
        TServiceCase{"QuotedWithCrLf", "[General]\r\nintern=\"" + kCode + "\"\r\n", std::nullopt, true},
        TServiceCase{"OtherSection", "[Window]\nintern=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"BackInGeneral", "[Window]\nx=1\n[General]\nintern=" + kCode + "\n", std::nullopt, true},
        TServiceCase{"CommentedOut", "# intern=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"LastAssignmentCounts", "intern=" + kCode + "\nintern=0\n", std::nullopt, false},
        TServiceCase{"SystemCode", "intern=4711\n", "[General]\nservicecode=4711\n", true},
        TServiceCase{"SystemCodeReplacesDefault", "intern=" + kCode + "\n", "servicecode=4711\n", false},
        TServiceCase{"SystemCodeNotANumber", "intern=" + kCode + "\n", "servicecode=x\n", false},
        TServiceCase{"SystemCodeEmpty", "intern=" + kCode + "\n", "servicecode=\n", false},
        TServiceCase{"SystemFileWithoutCode", "intern=" + kCode + "\n", "other=1\n", true},
        TServiceCase{"UserCannotSetTheCode", "servicecode=4711\nintern=4711\n", std::nullopt, false}),
    CaseName<TServiceCase>);

struct TPlaceCase {
  std::string name;
  const char* xdgConfigHome;
  const char* home;
  std::optional<std::filesystem::path> expected;
};

class UserSettingsPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(UserSettingsPlace, FollowsTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(UserSettingsFile(c.xdgConfigHome, c.home), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsPlace,
    ::testing::Values(TPlaceCase{"XdgConfigHome", "/cfg", "/home/u", "/cfg/Halvorn/Orv.conf"},
                      TPlaceCase{"Home", nullptr, "/home/u", "/home/u/.config/Halvorn/Orv.conf"},
                      TPlaceCase{"EmptyXdgConfigHome", "", "/home/u", "/home/u/.config/Halvorn/Orv.conf"},
                      TPlaceCase{"RelativeXdgConfigHome", "cfg", "/home/u", "/home/u/.config/Halvorn/Orv.conf"},
                      TPlaceCase{"Neither", nullptr, nullptr, std::nullopt}),
    CaseName<TPlaceCase>);

// --- Port list and port changes --------------------------------------------

const TUdevDevice kFtdi{"tty", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0",
                       "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"};
const TUdevDevice kAcm{"tty", "/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/tty/ttyACM0",
                       "/dev/ttyACM0", "", "", "", "2341", "0043"};
const TUdevDevice kSecondFtdi{"tty", "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1",
                             "/dev/ttyUSB1", "", "", "", "", ""};
const TUdevDevice kBuiltIn{"tty", "/devices/pnp0/00:05/tty/ttyS0", "/dev/ttyS0", "", "", "", "", ""};
const TUdevDevice kConsole{"tty", "/devices/virtual/tty/tty1", "/dev/tty1", "", "", "", "", ""};
const TUdevDevice kNoNode{"tty", kFtdi.devPath, "", "", "", "", "", ""};
// A phy whose name begins like a bus: not below USB.
const TUdevDevice kPhy{"tty", "/devices/platform/usbphy0/tty/ttyX0", "/dev/ttyX0", "", "", "", "", ""};
const TUdevDevice kInterface{"usb", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "", "", "", "", "", ""};

TEST(PortList, KeepsTheUsbAdaptersInUdevOrder) {
  const auto ports = SelectSerialAdapters({kBuiltIn, kSecondFtdi, kConsole, kAcm, kNoNode, kPhy, kFtdi, kInterface});
  const std::vector<std::pair<std::string, std::string>> expected{
      {"/dev/ttyUSB1", ""},
      {"/dev/ttyACM0", "USB 2341:0043"},
      {"/dev/ttyUSB0", "FTDI FT232R USB UART, serial A50285BI, USB 0403:6001"}};
  ASSERT_EQ(ports.size(), expected.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].name, expected[i].first);
    EXPECT_EQ(ports[i].description, expected[i].second);
  }
}

struct TEventCase {
  std::string name;
  TUdevEvent event;
  bool expected;
};

class PortChange : public ::testing::TestWithParam<TEventCase> {};

TEST_P(PortChange, CountsUsbAdaptersComingAndGoing) {
  EXPECT_EQ(IsPortChange(GetParam().event), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortChange,
                         ::testing::Values(TEventCase{"AdapterAdded", {"add", kFtdi}, true},
                                           // On removal udev no longer knows the adapter.
                                           TEventCase{"AdapterRemoved", {"remove", kSecondFtdi}, true},
                                           TEventCase{"AdapterChanged", {"change", kAcm}, false},
                                           TEventCase{"AdapterBound", {"bind", kAcm}, false},
                                           TEventCase{"BuiltInPortAdded", {"add", kBuiltIn}, false},
                                           TEventCase{"ConsoleAdded", {"add", kConsole}, false},
                                           TEventCase{"NotBelowUsb", {"add", kPhy}, false},
                                           TEventCase{"UsbInterfaceAdded", {"add", kInterface}, false}),
                         CaseName<TEventCase>);

// The libudev calls on this machine: whatever it has attached, they list
// typeable names and never block.
TEST(PortList, ReadsThisMachine) {
  std::vector<TSerialPortInfo> ports{{"stale", ""}};
  ListComPorts(ports);
  for (const auto& port : ports) EXPECT_TRUE(port.name.starts_with("/dev/")) << port.name;
  TDeviceWatcher watcher;
  watcher.ReadPortChanges();
}

}  // namespace
}  // namespace orv
