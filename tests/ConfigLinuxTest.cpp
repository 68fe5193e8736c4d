// The configuration's Linux backends: the INI files, their places after the
// XDG rules, and the udev records of the port list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AsUnprivileged.h"
#include "ConfigTestCases.h"
#include "config/uComPorts.h"
#include "config/uDeviceWatcher.h"
#include "config/uIniFile.h"
#include "config/uServiceMode.h"
#include "config/uServiceModeXdg.h"
#include "config/uUdev.h"

namespace orv {
namespace {

// --- Service mode ----------------------------------------------------------

// What stands at a settings file's place.
enum class TPlace {
  kNothing,
  kText,            // a file with the text
  kPaddedToBound,   // the text, then zeros up to the most a settings file may hold
  kPaddedPastBound, // one byte more: a sparse file, cheap however large
  kUnreadable,      // the text, closed to everyone
  kDirectory,
  kFifo,            // no writer: opening it for reading waits for one
  kDanglingLink,
};

// The constructors are deliberately implicit, so that a case row can give std::nullopt for no
// file, a string for a plain file, or a TPlace for anything else.
struct TSettings {
  TPlace place = TPlace::kNothing;
  std::string text;

  TSettings(std::nullopt_t) {}
  TSettings(std::string text) : place(TPlace::kText), text(std::move(text)) {}
  // Needed beside the std::string constructor: a literal would otherwise take two user-defined
  // conversions, and the language allows only one implicitly.
  TSettings(const char* text) : TSettings(std::string(text)) {}
  TSettings(TPlace place, std::string text = {}) : place(place), text(std::move(text)) {}
};

// A directory of its own below the system's temporary directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-config-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs a modifiable buffer and
    // cannot take a literal.
    path_ = mkdtemp(pattern.data());
  }
  // Removes a link itself and not its target. A file without permissions goes too, since deleting
  // depends on the directory's mode and not on the file's.
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

  // Returns the path in every case, even when nothing was put there, so callers can pass a missing
  // file on like any other.
  std::filesystem::path Write(const std::string& name, const TSettings& settings) const {
    const auto file = path_ / name;
    switch (settings.place) {
      case TPlace::kNothing:
        break;
      case TPlace::kText:
        std::ofstream(file) << settings.text;
        break;
      case TPlace::kPaddedToBound:
      case TPlace::kPaddedPastBound:
        // The temporary stream is closed at the end of the statement, so the text has reached the
        // file before its size is changed.
        std::ofstream(file) << settings.text;
        // Growing a file this way fills it with zeros. The two places differ by a single byte, so
        // the cases pin the bound exactly: the maximum is accepted and one more is not.
        std::filesystem::resize_file(
            file, kMaxSettingsFileSize + (settings.place == TPlace::kPaddedPastBound ? 1 : 0));
        break;
      case TPlace::kUnreadable:
        std::ofstream(file) << settings.text;
        // Permissions are taken away last; without them an ordinary user could not open the file
        // to write the text.
        std::filesystem::permissions(file, std::filesystem::perms::none);
        break;
      case TPlace::kDirectory:
        std::filesystem::create_directory(file);
        break;
      case TPlace::kFifo:
        // EXPECT_EQ is used because ASSERT_EQ does not compile in a function that returns a value.
        EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
        break;
      case TPlace::kDanglingLink:
        // The link is created although its target does not exist, so the name is present in the
        // directory but opening it fails.
        std::filesystem::create_symlink(path_ / "gone", file);
        break;
    }
    return file;
  }

 private:
  std::filesystem::path path_;
};

struct TServiceCase {
  std::string name;
  TSettings userFile;
  TSettings systemFile;
  bool expected;
};

class ServiceMode : public ::testing::TestWithParam<TServiceCase> {};

TEST_P(ServiceMode, FollowsTheSettings) {
  const auto& c = GetParam();
  const TempDir dir;
  const auto userFile = dir.Write("user.conf", c.userFile);
  const auto systemFile = dir.Write("system.conf", c.systemFile);
  // Only cases with an unreadable file need another user. The rest are checked directly in this
  // process and end here.
  if (c.userFile.place != TPlace::kUnreadable && c.systemFile.place != TPlace::kUnreadable) {
    EXPECT_EQ(IsServiceMode(userFile, systemFile), c.expected);
    return;
  }
  // Root reads any file: as root the files go to the user that tries in its
  // place, so that their modes refuse what is to be unreadable.
  if (geteuid() == 0) test::GiveToUnprivileged(dir.path());
  // The answer comes back as text and not as a bool, so the comparison below is made on "on" and
  // "off".
  const test::TProbeRun run =
      test::AsUnprivileged(dir.path(), [&] { return IsServiceMode(userFile, systemFile) ? "on" : "off"; });
  // Missing findings mean that the attempt could not be made on this machine, which is a reason to
  // skip and not a failure.
  if (!run.findings) GTEST_SKIP() << run.whyNot;
  EXPECT_EQ(*run.findings, c.expected ? "on" : "off");
}

// Built from the program's own constant, so the rows stay right if the default changes. These
// strings have to stand above those built from them, because a file's globals are initialized from
// top to bottom.
const std::string kCode = std::to_string(kDefaultServiceCode);
const std::string kOtherCode = std::to_string(kDefaultServiceCode + 1);
const std::string kIntern = "intern=" + kCode + "\n";
const std::string kSystemCode = "servicecode=" + kCode + "\n";

// The rows fix the order of precedence. Keys count outside a section or in [General], and the last
// assignment wins. A code in the system file replaces the default, so 4711 in both files switches
// service mode on, while the default code beside a system code of 4711 does not. The user's file
// cannot define the code it is compared with. The out-of-range number has twenty digits and
// exceeds even 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceMode,
    ::testing::Values(
        TServiceCase{"NoFile", std::nullopt, std::nullopt, false},
        TServiceCase{"NoKey", "other=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"ServiceCode", kIntern, std::nullopt, true},
        TServiceCase{"OtherNumber", "intern=" + kOtherCode + "\n", std::nullopt, false},
        TServiceCase{"NotANumber", "intern=abc\n", std::nullopt, false},
        TServiceCase{"EmptyValue", "intern=\n", std::nullopt, false},
        TServiceCase{"OutOfRange", "intern=99999999999999999999\n", std::nullopt, false},
        TServiceCase{"InGeneral", "[General]\n  intern = " + kCode + "  ; set by the service\n", std::nullopt, true},
        TServiceCase{"QuotedWithCrLf", "[General]\r\nintern=\"" + kCode + "\"\r\n", std::nullopt, true},
        TServiceCase{"OtherSection", "[Window]\nintern=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"BackInGeneral", "[Window]\nx=1\n[General]\nintern=" + kCode + "\n", std::nullopt, true},
        TServiceCase{"CommentedOut", "# intern=" + kCode + "\n", std::nullopt, false},
        TServiceCase{"LastAssignmentCounts", kIntern + "intern=0\n", std::nullopt, false},
        TServiceCase{"SystemCode", "intern=4711\n", "[General]\nservicecode=4711\n", true},
        TServiceCase{"SystemCodeReplacesDefault", kIntern, "servicecode=4711\n", false},
        TServiceCase{"SystemCodeNotANumber", kIntern, "servicecode=x\n", false},
        TServiceCase{"SystemCodeEmpty", kIntern, "servicecode=\n", false},
        TServiceCase{"UserCannotSetTheCode", "servicecode=4711\nintern=4711\n", std::nullopt, false},
        // Once the administrator's file is there, only a code read from it
        // counts: anything else switches service mode off, rather than
        // leaving the well-known default in force.
        TServiceCase{"SystemFileWithoutCode", kIntern, "servicekode=4711\n", false},
        TServiceCase{"SystemFileUnreadable", kIntern, TSettings(TPlace::kUnreadable, kSystemCode), false},
        TServiceCase{"SystemPathIsADirectory", kIntern, TPlace::kDirectory, false},
        TServiceCase{"SystemPathIsAFifo", kIntern, TPlace::kFifo, false},
        TServiceCase{"SystemPathIsADanglingLink", kIntern, TPlace::kDanglingLink, false},
        TServiceCase{"SystemFileTooLarge", kIntern, TSettings(TPlace::kPaddedPastBound, kSystemCode), false},
        TServiceCase{"SystemFileAtTheBound", kIntern, TSettings(TPlace::kPaddedToBound, kSystemCode), true},
        // The user's file is read only when it is a regular file of a
        // settings file's size; a FIFO would block, a huge file grow the
        // process.
        TServiceCase{"UserFileUnreadable", TSettings(TPlace::kUnreadable, kIntern), std::nullopt, false},
        TServiceCase{"UserPathIsADirectory", TPlace::kDirectory, std::nullopt, false},
        TServiceCase{"UserPathIsAFifo", TPlace::kFifo, std::nullopt, false},
        TServiceCase{"UserFileTooLarge", TSettings(TPlace::kPaddedPastBound, kIntern), std::nullopt, false},
        TServiceCase{"UserFileAtTheBound", TSettings(TPlace::kPaddedToBound, kIntern), std::nullopt, true}),
    CaseName<TServiceCase>);

struct TPlaceCase {
  std::string name;
  // A null pointer stands for an unset variable, as getenv reports it, and is a different case
  // from an empty string.
  const char* xdgConfigHome;
  const char* home;
  std::optional<std::filesystem::path> expected;
};

class UserSettingsPlace : public ::testing::TestWithParam<TPlaceCase> {};

// Both variables are passed as arguments, so the test process's own environment neither affects
// the result nor has to be changed.
TEST_P(UserSettingsPlace, FollowsTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(UserSettingsFile(c.xdgConfigHome, c.home), c.expected);
}

// An empty or relative XDG_CONFIG_HOME is treated as unset, as the XDG rules require, and the path
// falls back to .config below the home directory. With neither variable there is no path at all.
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
                       "/dev/ttyUSB0", {"FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"}};
// Has only its vendor and product numbers, so its description must be made from those: USB
// 2341:0043.
const TUdevDevice kAcm{"tty", "/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1:1.0/tty/ttyACM0",
                       "/dev/ttyACM0", {"", "", "", "2341", "0043"}};
// Carries no adapter details, so its description stays empty, while its location 1-3 can still be
// read from the device path.
const TUdevDevice kSecondFtdi{"tty", "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1",
                             "/dev/ttyUSB1", {}};
const TUdevDevice kBuiltIn{"tty", "/devices/pnp0/00:05/tty/ttyS0", "/dev/ttyS0", {}};
const TUdevDevice kConsole{"tty", "/devices/virtual/tty/tty1", "/dev/tty1", {}};
// Lies below USB like kFtdi but has no device node. Without a name that can be opened it must not
// be listed.
const TUdevDevice kNoNode{"tty", kFtdi.devPath, "", {}};
// A phy whose name begins like a bus: not below USB.
const TUdevDevice kPhy{"tty", "/devices/platform/usbphy0/tty/ttyX0", "/dev/ttyX0", {}};
// Shares kFtdi's USB path but belongs to the usb subsystem and not to tty, so the path alone must
// not qualify a device.
const TUdevDevice kInterface{"usb", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "", {}};

TEST(PortList, KeepsTheUsbAdaptersInUdevOrder) {
  // The three adapters are given in neither name nor bus order and mixed with five devices to
  // leave out, so sorting the result would fail the test just as wrong filtering would.
  const auto ports = SelectSerialAdapters({kBuiltIn, kSecondFtdi, kConsole, kAcm, kNoNode, kPhy, kFtdi, kInterface});
  const std::vector<TSerialPortInfo> expected{
      {"/dev/ttyUSB1", "", "1-3"},
      {"/dev/ttyACM0", "USB 2341:0043", "3-1"},
      {"/dev/ttyUSB0", "FTDI FT232R USB UART, serial A50285BI, USB 0403:6001", "1-2"}};
  // Has to stop the test on a mismatch, because the loop and the checks after it index into ports.
  ASSERT_EQ(ports.size(), expected.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(ports[i].name, expected[i].name);
    EXPECT_EQ(ports[i].description, expected[i].description);
    EXPECT_EQ(ports[i].location, expected[i].location);
  }
  EXPECT_EQ(ports[2].adapter.maker, "FTDI");
  EXPECT_EQ(ports[2].adapter.serial, "A50285BI");
}

TEST(UsbPath, IsTheDeviceNearestToThePort) {
  EXPECT_EQ(UsbPathIn("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0"), "1-2");
  // Behind hubs the path holds a chain of USB devices. The last one, 3-1.4.2, is the adapter
  // itself; the part from the colon on names an interface and is not included.
  EXPECT_EQ(UsbPathIn("/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4.2/3-1.4.2:1.0"), "3-1.4.2");
  EXPECT_EQ(UsbPathIn("/devices/platform/usbphy0/tty/ttyX0"), "");
  EXPECT_EQ(UsbPathIn("/devices/virtual/tty/tty1"), "");
}

struct TEventCase {
  std::string name;
  TUdevEvent event;
  bool expected;
};

class PortChange : public ::testing::TestWithParam<TEventCase> {};

// Only add and remove count, and only for tty devices below USB. A change or bind event leaves the
// set of ports as it was, even for an adapter that would be listed.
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
  // The old entry does not begin with /dev/, so the loop below fails if ListComPorts adds to the
  // list instead of replacing it.
  std::vector<TSerialPortInfo> ports{{"stale", ""}};
  ListComPorts(ports);
  for (const auto& port : ports) EXPECT_TRUE(port.name.starts_with("/dev/")) << port.name;
  TDeviceWatcher watcher;
  // Normally nothing is waiting to be read here. The call has to return all the same, or the test
  // would hang.
  watcher.ReadPortChanges();
}

}  // namespace
}  // namespace orv
