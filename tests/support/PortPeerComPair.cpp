// The device's end of the test line on Windows: the second of two COM ports
// that a relay joins (tests/wine/with-wine-ports names them in
// ORV_TEST_COM_PAIR, "COM11 COM12"); the code under test opens the first.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "PortPeer.h"

namespace orv::test {

const char* const kNotASerialPort = "NUL";

namespace {

// Wine's ntdll exports this function and that of Windows does not. The library is loaded in every
// process, so asking for its handle is enough.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HANDLE Handle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A raw line, and reads that return what arrived within 10 ms.
bool ConfigureDeviceEnd(HANDLE handle) {
  // The fields left at zero turn off flow control and parity checking, so no byte value is taken
  // as a control character.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  COMMTIMEOUTS timeouts{};
  // With both values at MAXDWORD a read returns at once with the bytes already waiting, and
  // otherwise waits up to the constant for the first one. Five waiting bytes thus come back as
  // five, even into a buffer of 512.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 10;
  // The purge drops bytes left in the port's queues, which would otherwise count towards the first
  // step of a script.
  return SetCommState(handle, &dcb) && SetCommTimeouts(handle, &timeouts) &&
         PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

}  // namespace

const char* LineCannotShow(TLineLimit limit) {
  if (!RunsUnderWine()) return nullptr;
  switch (limit) {
    case TLineLimit::ExclusiveOpen: return "Wine does not enforce an exclusive open (share mode 0)";
    case TLineLimit::SpeedRefused: return "Wine accepts any speed";
    case TLineLimit::Unplug: return "a COM port joined by a relay cannot be unplugged";
  }
  return nullptr;
}

TDeviceEnd::TDeviceEnd() {
  const char* pair = std::getenv("ORV_TEST_COM_PAIR");
  if (pair == nullptr) throw std::runtime_error("ORV_TEST_COM_PAIR is not set: run under tests/wine/with-wine-ports");
  std::istringstream names(pair);
  std::string deviceName;
  // "COM11 COM12" gives COM11 to the code under test and opens \\.\COM12 here; Windows needs that
  // prefix for port numbers above 9.
  names >> FPortName >> deviceName;
  const std::string path = "\\\\.\\" + deviceName;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + deviceName);
  if (!ConfigureDeviceEnd(handle)) {
    // A constructor that throws gets no destructor call, so the handle must be closed here.
    CloseHandle(handle);
    throw std::runtime_error("cannot configure " + deviceName);
  }
  FHandle = reinterpret_cast<std::uintptr_t>(handle);
}

TDeviceEnd::~TDeviceEnd() { Close(); }

std::size_t TDeviceEnd::Read(std::uint8_t* buffer, std::size_t size) {
  DWORD done = 0;
  if (Handle(FHandle) == INVALID_HANDLE_VALUE ||
      !ReadFile(Handle(FHandle), buffer, static_cast<DWORD>(size), &done, nullptr)) {
    // A closed or failing port returns at once; the pause keeps a polling caller from spinning.
    Sleep(10);
    return 0;
  }
  return done;
}

bool TDeviceEnd::Write(const std::uint8_t* data, std::size_t size) {
  DWORD done = 0;
  return Handle(FHandle) != INVALID_HANDLE_VALUE &&
         WriteFile(Handle(FHandle), data, static_cast<DWORD>(size), &done, nullptr) && done == size;
}

void TDeviceEnd::Close() {
  // The invalid value marks the end as closed, so the destructor may follow an explicit Close.
  if (Handle(FHandle) == INVALID_HANDLE_VALUE) return;
  CloseHandle(Handle(FHandle));
  FHandle = reinterpret_cast<std::uintptr_t>(INVALID_HANDLE_VALUE);
}

}  // namespace orv::test
