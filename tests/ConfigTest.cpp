#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ConfigTestCases.h"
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

struct TBroadcastCase {
  std::string name;
  std::uintptr_t event;
  std::uint32_t deviceType;  // in the broadcast's header
  bool expected;
  bool readsHeader;
};

class PortChangeEvent : public ::testing::TestWithParam<TBroadcastCase> {};

TEST_P(PortChangeEvent, ConcernsPortsOnly) {
  const auto& c = GetParam();
  int headerReads = 0;
  EXPECT_EQ(IsPortChangeEvent(c.event, [&] { ++headerReads; return c.deviceType; }), c.expected);
  // Events other than arrival and removal may carry no header at all.
  EXPECT_EQ(headerReads, c.readsHeader ? 1 : 0);
}

constexpr std::uint32_t kVolume = 2;
constexpr std::uint32_t kDeviceInterface = 5;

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
