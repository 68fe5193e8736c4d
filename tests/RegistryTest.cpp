// The registry code of the configuration (service mode, the port list and its
// descriptions from the setup API's devices) against scratch keys:
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process are pointed at keys
// of their own for each test, so the real ones are neither read nor written.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>
// The device class and the property key, defined in this file.
#include <initguid.h>
#include <devguid.h>
#include <devpkey.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConfigTestCases.h"
#include "config/uComPorts.h"
#include "config/uServiceMode.h"

#ifdef __MINGW32__
// Windows' own setupapi.h declares it, MinGW's does not.
extern "C" __declspec(dllimport) BOOL WINAPI SetupDiSetDevicePropertyW(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*,
                                                                      DEVPROPTYPE, const BYTE*, DWORD, DWORD);
#endif

namespace orv {
namespace {

// A value as it goes into the registry: any type with any bytes, so that a
// test can write what the program must refuse.
struct TRegData {
  DWORD type;
  std::vector<BYTE> bytes;
};

TRegData Dword(std::int64_t number) {
  const auto value = static_cast<DWORD>(number);
  TRegData data{REG_DWORD, std::vector<BYTE>(sizeof value)};
  std::memcpy(data.bytes.data(), &value, sizeof value);
  return data;
}

// A REG_SZ; `terminated` false leaves out the null at its end, which the
// registry does not enforce.
TRegData Sz(std::wstring_view text, bool terminated = true) {
  const std::size_t chars = text.size() + (terminated ? 1 : 0);
  TRegData data{REG_SZ, std::vector<BYTE>(chars * sizeof(wchar_t))};
  std::memcpy(data.bytes.data(), std::wstring(text).c_str(), data.bytes.size());
  return data;
}

struct TRegValue {
  std::wstring name;
  TRegData data;
};

// Writes `values` into `subKey` below `root`, in this order; no key at all
// when there are no values.
void WriteValues(HKEY root, const wchar_t* subKey, const std::vector<TRegValue>& values) {
  if (values.empty()) return;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  for (const auto& [name, data] : values) {
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, data.type, data.bytes.data(), static_cast<DWORD>(data.bytes.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

// Each test gets HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE as two empty keys
// below the real HKEY_CURRENT_USER\Software\OrvTest-<process id>, which is
// deleted afterwards.
class ScratchRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateScratchKey(L"user", FUser), ERROR_SUCCESS);
    ASSERT_EQ(CreateScratchKey(L"machine", FMachine), ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, FUser), ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, FMachine), ERROR_SUCCESS);
  }

  void TearDown() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (FUser != nullptr) RegCloseKey(FUser);
    if (FMachine != nullptr) RegCloseKey(FMachine);
    // The scratch key with everything below it.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, FRoot.c_str()), ERROR_SUCCESS);
  }

  // The stand-ins, written through their own handles rather than through the
  // predefined keys under test.
  HKEY User() const { return FUser; }
  HKEY Machine() const { return FMachine; }

 private:
  LONG CreateScratchKey(const wchar_t* name, HKEY& key) {
    return RegCreateKeyExW(HKEY_CURRENT_USER, (FRoot + L"\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr);
  }

  const std::wstring FRoot = L"Software\\OrvTest-" + std::to_wstring(GetCurrentProcessId());
  HKEY FUser = nullptr;
  HKEY FMachine = nullptr;
};

// --- Service mode ----------------------------------------------------------

constexpr const wchar_t* kSettingsKey = L"Software\\Halvorn\\Orv";

struct TServiceCase {
  std::string name;
  std::vector<TRegValue> user;     // the user's settings key; none: no key
  std::vector<TRegValue> machine;  // the administrator's settings key
  bool expected;
};

class ServiceModeKeys : public ScratchRegistry, public ::testing::WithParamInterface<TServiceCase> {};

TEST_P(ServiceModeKeys, FollowTheSettings) {
  const auto& c = GetParam();
  WriteValues(User(), kSettingsKey, c.user);
  WriteValues(Machine(), kSettingsKey, c.machine);
  EXPECT_EQ(IsServiceMode(), c.expected);
}

constexpr std::int64_t kOtherCode = 4711;
static_assert(kOtherCode != kDefaultServiceCode);

// A REG_DWORD of the service code's low two bytes only.
TRegData ShortDword() {
  TRegData data = Dword(kDefaultServiceCode);
  data.bytes.resize(2);
  return data;
}

// A REG_DWORD that is eight bytes long.
TRegData LongDword() {
  TRegData data = Dword(kDefaultServiceCode);
  data.bytes.resize(8);
  return data;
}

const std::wstring kCodeText = std::to_wstring(kDefaultServiceCode);

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceModeKeys,
    ::testing::Values(
        TServiceCase{"NoKey", {}, {}, false},
        TServiceCase{"NoValue", {{L"other", Dword(kDefaultServiceCode)}}, {}, false},
        TServiceCase{"ServiceCode", {{L"intern", Dword(kDefaultServiceCode)}}, {}, true},
        TServiceCase{"OtherNumber", {{L"intern", Dword(kDefaultServiceCode + 1)}}, {}, false},
        TServiceCase{"CodeAsText", {{L"intern", Sz(kCodeText)}}, {}, false},
        TServiceCase{"DwordTooLong", {{L"intern", LongDword()}}, {}, false},
        TServiceCase{"SystemCode", {{L"intern", Dword(kOtherCode)}}, {{L"servicecode", Dword(kOtherCode)}}, true},
        TServiceCase{"SystemCodeReplacesDefault",
                     {{L"intern", Dword(kDefaultServiceCode)}},
                     {{L"servicecode", Dword(kOtherCode)}},
                     false},
        // A code the administrator wrote wrongly switches service mode off,
        // rather than falling back to the well-known default.
        TServiceCase{"SystemCodeAsText",
                     {{L"intern", Dword(kDefaultServiceCode)}},
                     {{L"servicecode", Sz(kCodeText)}},
                     false},
        TServiceCase{"SystemCodeTooShort",
                     {{L"intern", Dword(kDefaultServiceCode)}},
                     {{L"servicecode", ShortDword()}},
                     false},
        TServiceCase{"SystemKeyWithoutCode",
                     {{L"intern", Dword(kDefaultServiceCode)}},
                     {{L"other", Dword(kOtherCode)}},
                     true},
        TServiceCase{"UserCannotSetTheCode",
                     {{L"servicecode", Dword(kOtherCode)}, {L"intern", Dword(kOtherCode)}},
                     {},
                     false}),
    CaseName<TServiceCase>);

// Sets the access rights of `subKey` below `root`: `dacl` null gives everyone
// every right, an empty list none. The owner keeps the right to set them.
void SetKeyAccess(HKEY root, const wchar_t* subKey, ACL* dacl) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root, subKey, 0, WRITE_DAC, &key), ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE));
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The administrator's key is there but closed to the user: no code can be
// read from it, so service mode is off rather than on the well-known default.
TEST_F(ScratchRegistry, MachineKeyThatCannotBeReadSwitchesServiceModeOff) {
  WriteValues(User(), kSettingsKey, {{L"intern", Dword(kDefaultServiceCode)}});
  WriteValues(Machine(), kSettingsKey, {{L"servicecode", Dword(kDefaultServiceCode)}});
  ACL noAccess;
  ASSERT_TRUE(InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION));
  SetKeyAccess(Machine(), kSettingsKey, &noAccess);
  HKEY probe = nullptr;
  const bool closed = RegOpenKeyExW(Machine(), kSettingsKey, 0, KEY_READ, &probe) != ERROR_SUCCESS;
  if (!closed) RegCloseKey(probe);
  const bool serviceMode = IsServiceMode();
  SetKeyAccess(Machine(), kSettingsKey, nullptr);  // so that the scratch key can be deleted
  if (!closed) GTEST_SKIP() << "the registry grants the read all the same";
  EXPECT_FALSE(serviceMode);
}

// --- Port list -------------------------------------------------------------

struct TPortListCase {
  std::string name;
  std::vector<TRegValue> serialComm;  // the serial device map; none: no key
  std::vector<std::pair<std::string, std::string>> expected;  // port name, device name
};

class PortListKey : public ScratchRegistry, public ::testing::WithParamInterface<TPortListCase> {};

TEST_P(PortListKey, ListsTheVirtualComPorts) {
  const auto& c = GetParam();
  WriteValues(Machine(), L"HARDWARE\\DEVICEMAP\\SERIALCOMM", c.serialComm);
  std::vector<TSerialPortInfo> ports{{"stale", ""}};
  ListComPorts(ports);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& port : ports) listed.emplace_back(port.name, port.description);
  EXPECT_EQ(listed, c.expected);
}

// Windows enumerates values in the order they were written, Wine sorted by
// name; the adapters' values here come in the same order both ways, and that
// is not their ports' sorted order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortListKey,
    ::testing::Values(TPortListCase{"NoKey", {}, {}},
                      TPortListCase{"BuiltInPortOnly", {{L"\\Device\\Serial0", Sz(L"COM1")}}, {}},
                      TPortListCase{"AdaptersInRegistryOrder",
                                    {{L"\\Device\\VCP0", Sz(L"COM7")},
                                     {L"\\Device\\Serial0", Sz(L"COM1")},
                                     {L"\\device\\vcp1", Sz(L"COM3")},
                                     {L"\\Device\\VCP2", Dword(5)},
                                     {L"\\Device\\VCP3", Sz(L"COM9", false)}},
                                    {{"COM7", "\\Device\\VCP0"}, {"COM3", "\\device\\vcp1"}, {"COM9", "\\Device\\VCP3"}}}),
    CaseName<TPortListCase>);

// --- Port descriptions -----------------------------------------------------

// A device of the setup class Ports with the port COM7, as a driver's
// installation leaves it; empty texts are not set.
struct TPortDeviceCase {
  std::string name;
  std::wstring instanceId;
  std::wstring manufacturer;
  std::wstring friendlyName;
  std::wstring deviceDescription;
  std::wstring busReportedDescription;
  std::string expected;  // the description of COM7
};

class PortDescription : public ScratchRegistry, public ::testing::WithParamInterface<TPortDeviceCase> {};

struct TDeviceListCloser {
  void operator()(HDEVINFO devices) const { SetupDiDestroyDeviceInfoList(devices); }
};

// A string as the setup API takes it: its bytes, with the null at its end.
const BYTE* Bytes(const std::wstring& text) { return reinterpret_cast<const BYTE*>(text.c_str()); }
DWORD Size(const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

// Wine's setup API keeps its devices in the machine's registry, so the device
// goes into the scratch key and away with it. Windows' keeps them in its
// device tree, where the test would leave a device of its own.
bool DevicesLiveInTheRegistry() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_P(PortDescription, ComesFromThePortsDevice) {
  if (!DevicesLiveInTheRegistry()) GTEST_SKIP() << "makes a device, which only Wine keeps in the scratch key";
  const auto& c = GetParam();
  WriteValues(Machine(), L"HARDWARE\\DEVICEMAP\\SERIALCOMM",
              {{L"\\Device\\VCP0", Sz(L"COM7")}, {L"\\Device\\VCP1", Sz(L"COM8")}});
  const HDEVINFO list = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
  ASSERT_NE(list, INVALID_HANDLE_VALUE);
  const std::unique_ptr<void, TDeviceListCloser> closer(list);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  ASSERT_TRUE(SetupDiCreateDeviceInfoW(list, c.instanceId.c_str(), &GUID_DEVCLASS_PORTS, nullptr, nullptr, 0, &device));
  ASSERT_TRUE(SetupDiRegisterDeviceInfo(list, &device, 0, nullptr, nullptr, nullptr));
  for (const auto& [property, text] : {std::pair{SPDRP_MFG, c.manufacturer},
                                       std::pair{SPDRP_FRIENDLYNAME, c.friendlyName},
                                       std::pair{SPDRP_DEVICEDESC, c.deviceDescription}}) {
    if (!text.empty()) {
      EXPECT_TRUE(SetupDiSetDeviceRegistryPropertyW(list, &device, property, Bytes(text), Size(text)));
    }
  }
  if (!c.busReportedDescription.empty()) {
    EXPECT_TRUE(SetupDiSetDevicePropertyW(list, &device, &DEVPKEY_Device_BusReportedDeviceDesc, DEVPROP_TYPE_STRING,
                                          Bytes(c.busReportedDescription), Size(c.busReportedDescription), 0));
  }
  const HKEY key = SetupDiCreateDevRegKeyW(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
  ASSERT_NE(key, INVALID_HANDLE_VALUE);
  const TRegData portName = Sz(L"COM7");
  EXPECT_EQ(RegSetValueExW(key, L"PortName", 0, portName.type, portName.bytes.data(),
                           static_cast<DWORD>(portName.bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);

  std::vector<TSerialPortInfo> ports;
  ListComPorts(ports);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& port : ports) listed.emplace_back(port.name, port.description);
  // COM8 has no device: it keeps its device name.
  const std::vector<std::pair<std::string, std::string>> expected{{"COM7", c.expected}, {"COM8", "\\Device\\VCP1"}};
  EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortDescription,
    ::testing::Values(
        // A CDC adapter's port is the USB device itself.
        TPortDeviceCase{"UsbDevice", L"USB\\VID_0403&PID_6001\\A10K1234", L"Halvorn", L"USB Serial Port (COM7)",
                        L"USB Serial Port", L"USB-Kabel f\u00FCr Logger",
                        "Halvorn USB-Kabel f\u00FCr Logger, serial A10K1234, USB 0403:6001"},
        TPortDeviceCase{"NoUsbDevice", L"ROOT\\PORTS\\0000", L"Halvorn", L"Bench Port (COM7)", L"Bench Port", L"",
                        "Halvorn Bench Port"},
        TPortDeviceCase{"DeviceDescriptionOnly", L"ROOT\\PORTS\\0000", L"", L"", L"Bench Port", L"", "Bench Port"},
        TPortDeviceCase{"NothingKnown", L"ROOT\\PORTS\\0000", L"", L"", L"", L"", "\\Device\\VCP0"}),
    CaseName<TPortDeviceCase>);

}  // namespace
}  // namespace orv
