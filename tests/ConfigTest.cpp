#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConfigTestCases.h"
#include "config/uAdapterDescription.h"
#include "config/uComPorts.h"
#include "config/uParams.h"
#include "config/uStartOptions.h"
#include "config/uWinPortRules.h"
#include "engine/uOptions.h"

namespace orv {
namespace {

// --- GetParamValue ---------------------------------------------------------

struct TParamCase {
  std::string name;
  TArgs args;
  std::string prefix;
  std::string expected;  // with the default "default"
};

class ParamLookup : public ::testing::TestWithParam<TParamCase> {};

// "default" is what the lookup returns when nothing matches, so a case expecting it means not
// found, as distinct from an empty value.
TEST_P(ParamLookup, FindsTheValue) {
  const auto& c = GetParam();
  EXPECT_EQ(GetParamValue(c.args, c.prefix, "default"), c.expected);
}

// Exactly as long as the longest value kept. The longer case appends a different letter, so the
// result shows that the end is cut off and not the beginning.
const std::string k1000(1000, 'v');

// A match needs at least one character after the prefix, so "mf:" alone yields the default.
// Element zero holds the program's name and is skipped even if it would match. The hex escapes end
// at the colon, which is not a hex digit.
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

// Covers the overload without an argument list, which searches what SetCommandLine was given. The
// capital F also shows that case is ignored here.
TEST(ParamLookup, UsesTheCommandLineHandedOver) {
  const char* const argv[] = {"orv7-update", "F:+"};
  SetCommandLine(2, argv);
  EXPECT_EQ(GetParamValue("f:", "-"), "+");
  // A count of zero leaves no arguments to find, so later tests in the same process do not see
  // "F:+" from an array that ends with this test.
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
  // The options go behind a program name. Without it the first option would sit at element zero,
  // where a command line holds no option.
  TArgs args{"prog"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Must come before the other expectations: this call sets the globals they read. Its return
  // value tells whether a platform option was given and ignored.
  EXPECT_EQ(ApplyStartOptions(c.serviceMode, args), c.platformOptionIgnored);
  EXPECT_EQ(gFileMode, c.fileMode);
  EXPECT_EQ(gClearMemory, c.clearMemory);
  EXPECT_EQ(gCheckClass, c.checkClass);
  EXPECT_EQ(gCheckModel, c.checkModel);
  EXPECT_EQ(gCheckUpdateId, c.checkUpdateId);
}

// Shared by both suites: outside service mode the whole set must change nothing, within it every
// option but cp: takes effect.
const TArgs kServiceOptions{"cc:-", "cf:-", "ci:-", "cp:-", "f:+"};

// Outside service mode the file mode stays 0 and all checks stay on, and "cp:-" is not even
// reported. Clearing the memory is the one option that works here too.
INSTANTIATE_TEST_SUITE_P(
    Normal, StartOptions,
    ::testing::Values(TOptionCase{"NoOptions", false, {}, 0, false, true, true, true},
                      TOptionCase{"ServiceOptionsIgnored", false, kServiceOptions, 0, false, true, true, true},
                      TOptionCase{"ClearMemory", false, {"mf:+"}, 0, true, true, true, true},
                      TOptionCase{"ClearMemoryOff", false, {"mf:-"}, 0, false, true, true, true}),
    CaseName<TOptionCase>);

// Service mode starts at file mode 1, and only "f:+" raises it to 2. A check goes off with "-"
// alone, so "cf:no" leaves it on. "cp:-" turns nothing off but makes the call return true. For mf:
// the first argument decides, and "+x" does not count as "+".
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

// --- Adapter descriptions ----------------------------------------------------

struct TIdentityCase {
  std::string name;
  TAdapterIdentity adapter;
  std::string expected;
};

class AdapterDescription : public ::testing::TestWithParam<TIdentityCase> {};

TEST_P(AdapterDescription, LeavesOutWhatIsUnknown) {
  EXPECT_EQ(DescribeAdapter(GetParam().adapter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterDescription,
    ::testing::Values(
        TIdentityCase{"Everything", {"FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"},
                      "FTDI FT232R USB UART, serial A50285BI, USB 0403:6001"},
        TIdentityCase{"NoSerial", {"QinHeng", "USB Serial", "", "1a86", "7523"}, "QinHeng USB Serial, USB 1a86:7523"},
        TIdentityCase{"IdsOnly", {"", "", "", "2341", "0043"}, "USB 2341:0043"},
        TIdentityCase{"SerialOnly", {"", "", "A50285BI", "", ""}, "serial A50285BI"},
        TIdentityCase{"ModelOnly", {"", "USB Serial Port", "", "", ""}, "USB Serial Port"},
        TIdentityCase{"MakerAndModel", {"FTDI", "USB Serial Port", "", "", ""}, "FTDI USB Serial Port"},
        TIdentityCase{"NoUsbIds", {"FTDI", "", "A50285BI", "", ""}, "FTDI, serial A50285BI"},
        TIdentityCase{"Nothing", {}, ""}),
    CaseName<TIdentityCase>);

// --- The Windows port rules -------------------------------------------------

struct TDeviceNameCase {
  std::string name;
  std::wstring deviceName;  // a value name of the serial device map
  bool expected;
};

class VirtualComPort : public ::testing::TestWithParam<TDeviceNameCase> {};

TEST_P(VirtualComPort, IsTheUsbAdaptersPort) {
  EXPECT_EQ(IsVirtualComPort(GetParam().deviceName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualComPort,
    ::testing::Values(TDeviceNameCase{"AsWindowsWritesIt", L"\\Device\\VCP0", true},
                      TDeviceNameCase{"LowerCase", L"\\device\\vcp1", true},
                      TDeviceNameCase{"UpperCase", L"\\DEVICE\\VCP12", true},
                      TDeviceNameCase{"PrefixAlone", L"\\Device\\VCP", true},
                      TDeviceNameCase{"BuiltInPort", L"\\Device\\Serial0", false},
                      TDeviceNameCase{"OtherUsbDriver", L"\\Device\\USBSER000", false},
                      TDeviceNameCase{"PrefixCut", L"\\Device\\VC", false},
                      TDeviceNameCase{"Empty", L"", false},
                      TDeviceNameCase{"NoLeadingBackslash", L"Device\\VCP0", false},
                      TDeviceNameCase{"LeadingSpace", L" \\Device\\VCP0", false},
                      // A capital I with a dot above: only A-Z fold.
                      TDeviceNameCase{"OnlyAsciiLettersFold", L"\\Dev\u0130ce\\VCP0", false}),
    CaseName<TDeviceNameCase>);

struct TInstanceIdCase {
  std::string name;
  std::string instanceId;
  std::optional<TUsbDeviceId> expected;
};

class UsbDeviceId : public ::testing::TestWithParam<TInstanceIdCase> {};

TEST_P(UsbDeviceId, NamesTheDeviceAndItsSerialNumber) {
  const auto parsed = ParseUsbDeviceId(GetParam().instanceId);
  ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
  if (!parsed) return;
  EXPECT_EQ(parsed->vendorId, GetParam().expected->vendorId);
  EXPECT_EQ(parsed->productId, GetParam().expected->productId);
  EXPECT_EQ(parsed->serial, GetParam().expected->serial);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbDeviceId,
    ::testing::Values(
        TInstanceIdCase{"WithSerial", "USB\\VID_0403&PID_6001\\A10K1234", TUsbDeviceId{"0403", "6001", "A10K1234"}},
        TInstanceIdCase{"HexLettersInSmallLetters", "USB\\VID_10C4&PID_EA60\\0001",
                        TUsbDeviceId{"10c4", "ea60", "0001"}},
        TInstanceIdCase{"AnyLetterCase", "usb\\vid_2341&pid_0043\\85736323838351F0F1F1",
                        TUsbDeviceId{"2341", "0043", "85736323838351F0F1F1"}},
        // Without a serial number Windows makes an instance of its own up.
        TInstanceIdCase{"MadeUpInstance", "USB\\VID_1A86&PID_7523\\5&2A5F6C7&0&1", TUsbDeviceId{"1a86", "7523", ""}},
        TInstanceIdCase{"EmptyInstance", "USB\\VID_0403&PID_6001\\", TUsbDeviceId{"0403", "6001", ""}},
        TInstanceIdCase{"InterfaceOfACompositeDevice", "USB\\VID_2341&PID_8036&MI_00\\6&2CD5A2B7&0&0000", std::nullopt},
        TInstanceIdCase{"RootHub", "USB\\ROOT_HUB30\\4&1B2F3C4D&0&0", std::nullopt},
        // The port that FTDI's bus driver makes below the USB device.
        TInstanceIdCase{"DriversOwnBus", "FTDIBUS\\VID_0403+PID_6001+A10K1234A\\0000", std::nullopt},
        TInstanceIdCase{"OtherEnumerator", "USBSTOR\\VID_0403&PID_6001\\A10K1234", std::nullopt},
        TInstanceIdCase{"NoHexDigits", "USB\\VID_04G3&PID_6001\\A10K1234", std::nullopt},
        TInstanceIdCase{"ShortVendor", "USB\\VID_403&PID_6001\\A10K1234", std::nullopt},
        TInstanceIdCase{"NoInstance", "USB\\VID_0403&PID_6001", std::nullopt},
        TInstanceIdCase{"FourParts", "USB\\VID_0403&PID_6001\\A10K1234\\0", std::nullopt},
        TInstanceIdCase{"EnumeratorAlone", "USB\\", std::nullopt},
        TInstanceIdCase{"Empty", "", std::nullopt}),
    CaseName<TInstanceIdCase>);

struct TFriendlyNameCase {
  std::string name;
  std::string friendlyName;
  std::string expected;
};

class FriendlyName : public ::testing::TestWithParam<TFriendlyNameCase> {};

TEST_P(FriendlyName, LosesThePortOnly) {
  EXPECT_EQ(WithoutPortSuffix(GetParam().friendlyName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FriendlyName,
    ::testing::Values(TFriendlyNameCase{"AsWindowsWritesIt", "USB Serial Port (COM3)", "USB Serial Port"},
                      TFriendlyNameCase{"TwoDigits", "Silicon Labs CP210x USB to UART Bridge (COM12)",
                                        "Silicon Labs CP210x USB to UART Bridge"},
                      TFriendlyNameCase{"AnyLetterCase", "USB Serial Port (com3)", "USB Serial Port"},
                      TFriendlyNameCase{"OnlyTheLastParentheses", "Port (rev 2) (COM4)", "Port (rev 2)"},
                      TFriendlyNameCase{"NoPort", "USB Serial Port", "USB Serial Port"},
                      TFriendlyNameCase{"OtherParentheses", "USB Serial Port (rev 2)", "USB Serial Port (rev 2)"},
                      TFriendlyNameCase{"ComWithoutNumber", "USB Serial Port (COM)", "USB Serial Port (COM)"},
                      TFriendlyNameCase{"NotANumber", "USB Serial Port (COM3a)", "USB Serial Port (COM3a)"},
                      TFriendlyNameCase{"NothingAfter", "USB Serial Port (COM3", "USB Serial Port (COM3"},
                      TFriendlyNameCase{"NoSpaceBefore", "USB Serial Port(COM3)", "USB Serial Port(COM3)"},
                      TFriendlyNameCase{"PortAlone", " (COM3)", ""},
                      TFriendlyNameCase{"Empty", "", ""}),
    CaseName<TFriendlyNameCase>);

// The USB device of an FTDI adapter, and the node above it; each with the
// location paths that Windows tells for it.
const std::string kFtdiLocation = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)";
const TWinDeviceNode kFtdiUsb{"USB\\VID_0403&PID_6001\\A10K1234",
                              "FT232R USB UART",
                              {kFtdiLocation, "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)#USB(4)"}};
const TWinDeviceNode kHub{"USB\\ROOT_HUB30\\4&1B2F3C4D&0&0", "", {"PCIROOT(0)#PCI(1400)#USBROOT(0)"}};

// An FTDI adapter: its driver's bus makes the port device below the USB device.
const TWinPortDevice kFtdiPort{"COM3", "FTDI", "USB Serial Port (COM3)", "USB Serial Port",
                               {{"FTDIBUS\\VID_0403+PID_6001+A10K1234A\\0000", ""}, kFtdiUsb, kHub}};

struct TPortDevicesCase {
  std::string name;
  std::vector<TWinPortDevice> devices;
  std::string expected;  // the description of COM3, "\\Device\\VCP0" in the map
};

class PortDevices : public ::testing::TestWithParam<TPortDevicesCase> {};

TEST_P(PortDevices, DescribeTheirPorts) {
  // COM3 between two ports that no device names, which keep their descriptions.
  std::vector<TSerialPortInfo> ports{{"COM7", "\\Device\\VCP1"}, {"COM3", "\\Device\\VCP0"}, {"COM9", ""}};
  DescribeFromDevices(ports, GetParam().devices);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& port : ports) listed.emplace_back(port.name, port.description);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"COM7", "\\Device\\VCP1"}, {"COM3", GetParam().expected}, {"COM9", ""}};
  EXPECT_EQ(listed, expected);
}

// A variation of a record of the cases: `base` with `change` made to it.
template <class T>
T Changed(T base, void (*change)(T&)) {
  change(base);
  return base;
}

// Variations of kFtdiPort.
TWinPortDevice FtdiPort(void (*change)(TWinPortDevice&)) { return Changed(kFtdiPort, change); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PortDevices,
    ::testing::Values(
        TPortDevicesCase{"AsOnLinux", {kFtdiPort}, "FTDI FT232R USB UART, serial A10K1234, USB 0403:6001"},
        TPortDevicesCase{"PortNameInOtherCase", {FtdiPort([](TWinPortDevice& d) { d.portName = "com3"; })},
                         "FTDI FT232R USB UART, serial A10K1234, USB 0403:6001"},
        TPortDevicesCase{"OtherPortsDevicesBeside",
                         {FtdiPort([](TWinPortDevice& d) {
                            d.portName = "COM1";
                            d.manufacturer = "(Standard port types)";
                          }),
                          kFtdiPort},
                         "FTDI FT232R USB UART, serial A10K1234, USB 0403:6001"},
        // A CDC adapter's port is the USB device itself.
        TPortDevicesCase{"PortIsTheUsbDevice",
                         {{"COM3", "Microsoft", "USB Serial Device (COM3)", "USB Serial Device",
                           {{"USB\\VID_2341&PID_0043\\85736323838351F0F1F1", "Arduino Uno"}, kHub}}},
                         "Microsoft Arduino Uno, serial 85736323838351F0F1F1, USB 2341:0043"},
        TPortDevicesCase{"InterfaceOfACompositeDevice",
                         {{"COM3", "Microsoft", "USB Serial Device (COM3)", "USB Serial Device",
                           {{"USB\\VID_2341&PID_8036&MI_00\\6&2CD5A2B7&0&0000", "CDC ACM"},
                            {"USB\\VID_2341&PID_8036\\HIDPC", "Arduino Leonardo"}, kHub}}},
                         "Microsoft Arduino Leonardo, serial HIDPC, USB 2341:8036"},
        TPortDevicesCase{"MadeUpInstance",
                         {FtdiPort([](TWinPortDevice& d) {
                           d.lineage[1].instanceId = "USB\\VID_0403&PID_6001\\5&1&0&2";
                         })},
                         "FTDI FT232R USB UART, USB 0403:6001"},
        TPortDevicesCase{"NoBusReportedDescription",
                         {FtdiPort([](TWinPortDevice& d) { d.lineage[1].busReportedDescription.clear(); })},
                         "FTDI USB Serial Port, serial A10K1234, USB 0403:6001"},
        TPortDevicesCase{"NoFriendlyName",
                         {FtdiPort([](TWinPortDevice& d) {
                           d.lineage[1].busReportedDescription.clear();
                           d.friendlyName.clear();
                           d.deviceDescription = "USB Serial Converter Port";
                         })},
                         "FTDI USB Serial Converter Port, serial A10K1234, USB 0403:6001"},
        // Only the USB device's own description counts, not the driver's bus.
        TPortDevicesCase{"NoUsbDevice",
                         {FtdiPort([](TWinPortDevice& d) {
                           d.lineage = {{"FTDIBUS\\VID_0403+PID_6001+A10K1234A\\0000", "FT232R USB UART"}};
                         })},
                         "FTDI USB Serial Port"},
        TPortDevicesCase{"DeviceTellsNothing", {{"COM3", "", "", "", {}}}, "\\Device\\VCP0"},
        TPortDevicesCase{"FirstDeviceOfTheNameCounts",
                         {kFtdiPort, FtdiPort([](TWinPortDevice& d) { d.manufacturer = "Other"; })},
                         "FTDI FT232R USB UART, serial A10K1234, USB 0403:6001"},
        TPortDevicesCase{"NoDevices", {}, "\\Device\\VCP0"}),
    CaseName<TPortDevicesCase>);

TEST(PortDevices, LocateTheirPorts) {
  std::vector<TSerialPortInfo> ports{{"COM7", "\\Device\\VCP1"}, {"COM3", "\\Device\\VCP0"}};
  DescribeFromDevices(ports, {kFtdiPort, FtdiPort([](TWinPortDevice& d) {
                                d.portName = "COM7";
                                d.lineage[1].locationPaths.clear();
                              })});
  EXPECT_EQ(ports[0].location, "");
  EXPECT_EQ(ports[1].location, kFtdiLocation);
  // The parts of the description, for a listing that names them apart.
  EXPECT_EQ(ports[1].adapter.maker, "FTDI");
  EXPECT_EQ(ports[1].adapter.serial, "A10K1234");
}

struct TLocationCase {
  std::string name;
  std::vector<TWinDeviceNode> lineage;  // of the port device
  std::string expected;
};

class PortLocation : public ::testing::TestWithParam<TLocationCase> {};

TEST_P(PortLocation, IsTheUsbDevicesFirstPath) {
  TWinPortDevice device = kFtdiPort;
  device.lineage = GetParam().lineage;
  EXPECT_EQ(AdapterLocation(device), GetParam().expected);
}

// The port of FTDI's bus driver, which Windows locates as well.
const TWinDeviceNode kFtdiBus{"FTDIBUS\\VID_0403+PID_6001+A10K1234A\\0000", "", {"FTDIBUS(0000)"}};

// Variations of kFtdiUsb.
TWinDeviceNode FtdiUsb(void (*change)(TWinDeviceNode&)) { return Changed(kFtdiUsb, change); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PortLocation,
    ::testing::Values(
        TLocationCase{"BelowTheDriversBus", {kFtdiBus, kFtdiUsb, kHub}, kFtdiLocation},
        TLocationCase{"PortIsTheUsbDevice", {kFtdiUsb, kHub}, kFtdiLocation},
        TLocationCase{"OnePathOnly",
                      {kFtdiBus, FtdiUsb([](TWinDeviceNode& n) { n.locationPaths = {"PCIROOT(0)#USB(1)"}; }), kHub},
                      "PCIROOT(0)#USB(1)"},
        // The nearest USB device counts, not the hub it is plugged into.
        TLocationCase{"BehindAnExternalHub",
                      {kFtdiBus, kFtdiUsb,
                       {"USB\\VID_05E3&PID_0608\\5&3A1B2C3D&0&2", "USB2.0 Hub",
                        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"}},
                       kHub},
                      kFtdiLocation},
        TLocationCase{"InterfaceOfACompositeDevice",
                      {{"USB\\VID_2341&PID_8036&MI_00\\6&2CD5A2B7&0&0000", "", {"PCIROOT(0)#USB(3)#USBMI(0)"}},
                       {"USB\\VID_2341&PID_8036\\HIDPC", "Arduino Leonardo", {"PCIROOT(0)#USB(3)"}}, kHub},
                      "PCIROOT(0)#USB(3)"},
        // Neither the nodes below the USB device nor those above stand in for it.
        TLocationCase{"UsbDeviceTellsNone",
                      {kFtdiBus, FtdiUsb([](TWinDeviceNode& n) { n.locationPaths.clear(); }), kHub}, ""},
        TLocationCase{"NoUsbDevice", {kFtdiBus}, ""},
        TLocationCase{"NoLineage", {}, ""}),
    CaseName<TLocationCase>);

struct TMultiStringCase {
  std::string name;
  std::wstring data;  // as a property's REG_MULTI_SZ data
  std::vector<std::wstring> expected;
};

class MultiString : public ::testing::TestWithParam<TMultiStringCase> {};

TEST_P(MultiString, GivesItsStrings) {
  const std::vector<std::wstring_view> parts = MultiStringParts(GetParam().data);
  EXPECT_EQ(std::vector<std::wstring>(parts.begin(), parts.end()), GetParam().expected);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiString,
    ::testing::Values(TMultiStringCase{"TwoStrings", L"PCIROOT(0)#USB(4)\0ACPI(_SB_)#USB(4)\0\0"s,
                                       {L"PCIROOT(0)#USB(4)", L"ACPI(_SB_)#USB(4)"}},
                      TMultiStringCase{"OneString", L"PCIROOT(0)#USB(4)\0\0"s, {L"PCIROOT(0)#USB(4)"}},
                      TMultiStringCase{"EmptyList", L"\0"s, {}},
                      TMultiStringCase{"NoData", L""s, {}},
                      TMultiStringCase{"NoEndOfList", L"A\0B\0"s, {L"A", L"B"}},
                      TMultiStringCase{"CutInAString", L"A\0B"s, {L"A", L"B"}},
                      TMultiStringCase{"NoNullAtAll", L"A"s, {L"A"}},
                      TMultiStringCase{"NothingAfterTheEnd", L"A\0\0B\0\0"s, {L"A"}},
                      TMultiStringCase{"EmptyFirstString", L"\0A\0\0"s, {}}),
    CaseName<TMultiStringCase>);

// readsHeader says whether the device type may be asked for at all, which is checked apart from
// the answer itself.
struct TBroadcastCase {
  std::string name;
  std::uintptr_t event;
  std::uint32_t deviceType;  // in the broadcast's header
  bool expected;
  bool readsHeader;
};

class PortChangeEvent : public ::testing::TestWithParam<TBroadcastCase> {};

// The device type is handed over as a callable that counts its calls. This proves that it is
// fetched once when needed and not at all for other events.
TEST_P(PortChangeEvent, ConcernsPortsOnly) {
  const auto& c = GetParam();
  int headerReads = 0;
  EXPECT_EQ(IsPortChangeEvent(c.event, [&] { ++headerReads; return c.deviceType; }), c.expected);
  // Events other than arrival and removal may carry no header at all.
  EXPECT_EQ(headerReads, c.readsHeader ? 1 : 0);
}

// Two types that differ from kDeviceTypePort, for arrivals and removals that must be turned down
// by their type.
constexpr std::uint32_t kVolume = 2;
constexpr std::uint32_t kDeviceInterface = 5;

// 0x8000 and 0x8004 lead to a look at the header, and the type then decides. The last four rows
// carry the port type and still expect false with no read, so the event number alone must rule
// them out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortChangeEvent,
    ::testing::Values(TBroadcastCase{"PortArrived", 0x8000, kDeviceTypePort, true, true},
                      TBroadcastCase{"PortRemoved", 0x8004, kDeviceTypePort, true, true},
                      TBroadcastCase{"VolumeArrived", 0x8000, kVolume, false, true},
                      TBroadcastCase{"VolumeRemoved", 0x8004, kVolume, false, true},
                      TBroadcastCase{"InterfaceArrived", 0x8000, kDeviceInterface, false, true},
                      TBroadcastCase{"PortQueryRemove", 0x8001, kDeviceTypePort, false, false},
                      TBroadcastCase{"PortRemovePending", 0x8003, kDeviceTypePort, false, false},
                      TBroadcastCase{"Event8007", 0x8007, kDeviceTypePort, false, false},
                      TBroadcastCase{"DevNodesChanged", 0x0007, kDeviceTypePort, false, false}),
    CaseName<TBroadcastCase>);

}  // namespace
}  // namespace orv
