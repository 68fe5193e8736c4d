#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "uComPorts.h"
#include "uDeviceWatcher.h"
#include "uOptions.h"
#include "uParams.h"
#include "uServiceMode.h"
#include "uServiceModeXdg.h"
#include "uStartOptions.h"
#include "uUdev.h"

namespace orv {
namespace {

// Every case table names its rows; the name is the GoogleTest parameter name
// and what a failure prints.
template <typename TCase>
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  return info.param.name;
}

template <typename TCase>
  requires requires(const TCase& c) { c.name; }
void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.name;
}

// --- GetParamValue ---------------------------------------------------------

struct TParamCase {
  std::string name;
  TArgs args;
  std::string prefix;
  std::string expected;  // with the default "default"
};

class ParamLookup : public ::testing::TestWithParam<TParamCase> {};

TEST_P(ParamLookup, FindsTheValue) {
  const auto& c = GetParam();
  EXPECT_EQ(GetParamValue(c.args, c.prefix, "default"), c.expected);
}

const std::string k1000(1000, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamLookup,
    ::testing::Values(TParamCase{"LowerCase", {"prog", "mf:+"}, "mf:", "+"},
                      TParamCase{"UpperCaseArgument", {"prog", "MF:+"}, "mf:", "+"},
                      TParamCase{"PrefixAloneMatchesNothing", {"prog", "mf:"}, "mf:", "default"},
                      TParamCase{"ValueIsTheWholeRest", {"prog", "mf:+x"}, "mf:", "+x"},
                      TParamCase{"FirstMatchWins", {"prog", "mf:-", "mf:+"}, "mf:", "-"},
                      TParamCase{"OtherArgumentsSkipped", {"prog", "cc:-", "--yes", "mf:+"}, "mf:", "+"},
                      TParamCase{"ArgumentZeroNotSearched", {"mf:+"}, "mf:", "default"},
                      TParamCase{"NoArgumentsAtAll", {}, "mf:", "default"},
                      // Latin-1 capital and small E with acute: only A-Z fold.
                      TParamCase{"OnlyAsciiLettersFold", {"prog", "\xC9:+"}, "\xE9:", "default"},
                      TParamCase{"Value1000Kept", {"prog", "f:" + k1000}, "f:", k1000},
                      TParamCase{"Value1001CutTo1000", {"prog", "f:" + k1000 + "w"}, "f:", k1000}),
    CaseName<TParamCase>);

TEST(ParamLookup, UsesTheCommandLineHandedOver) {
  const char* const argv[] = {"orv7-update", "F:+"};
  SetCommandLine(2, argv);
  EXPECT_EQ(GetParamValue("f:", "-"), "+");
  SetCommandLine(0, argv);
}

// --- Option settings -------------------------------------------------------

struct TOptionCase {
  std::string name;
  bool serviceMode;
  TArgs args;
  int fileMode;
  bool clearMemory;
  bool checkClass, checkModel, checkUpdateId;
  bool platformOptionIgnored = false;
};

class StartOptions : public ::testing::TestWithParam<TOptionCase> {};

TEST_P(StartOptions, SetTheSettings) {
  const auto& c = GetParam();
  TArgs args{"prog"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(ApplyStartOptions(c.serviceMode, args), c.platformOptionIgnored);
  EXPECT_EQ(gFileMode, c.fileMode);
  EXPECT_EQ(gClearMemory, c.clearMemory);
  EXPECT_EQ(gCheckClass, c.checkClass);
  EXPECT_EQ(gCheckModel, c.checkModel);
  EXPECT_EQ(gCheckUpdateId, c.checkUpdateId);
}

const TArgs kServiceOptions{"cc:-", "cf:-", "ci:-", "cp:-", "f:+"};

INSTANTIATE_TEST_SUITE_P(
    Normal, StartOptions,
    ::testing::Values(TOptionCase{"NoOptions", false, {}, 0, false, true, true, true},
                      TOptionCase{"ServiceOptionsIgnored", false, kServiceOptions, 0, false, true, true, true},
                      TOptionCase{"ClearMemory", false, {"mf:+"}, 0, true, true, true, true},
                      TOptionCase{"ClearMemoryOff", false, {"mf:-"}, 0, false, true, true, true}),
    CaseName<TOptionCase>);

INSTANTIATE_TEST_SUITE_P(
    Service, StartOptions,
    ::testing::Values(TOptionCase{"NoOptions", true, {}, 1, false, true, true, true},
                      TOptionCase{"FileSupport", true, {"f:+"}, 2, false, true, true, true},
                      TOptionCase{"FileOtherValue", true, {"f:yes"}, 1, false, true, true, true},
                      TOptionCase{"ClassCheckOff", true, {"cc:-"}, 1, false, false, true, true},
                      TOptionCase{"ModelCheckOff", true, {"cf:-"}, 1, false, true, false, true},
                      TOptionCase{"UpdateIdCheckOff", true, {"ci:-"}, 1, false, true, true, false},
                      TOptionCase{"CheckOnlyOffWithMinus", true, {"cc:+", "cf:no"}, 1, false, true, true, true},
                      TOptionCase{"PlatformCheckStaysOn", true, {"cp:-"}, 1, false, true, true, true, true},
                      TOptionCase{"AllTogether", true, kServiceOptions, 2, false, false, false, false, true},
                      TOptionCase{"ClearMemory", true, {"MF:+"}, 1, true, true, true, true},
                      TOptionCase{"ClearMemoryFirstDecides", true, {"mf:-", "mf:+"}, 1, false, true, true, true},
                      TOptionCase{"ClearMemoryOtherValue", true, {"mf:+x"}, 1, false, true, true, true}),
    CaseName<TOptionCase>);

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
