// Win32 backend of the serial port: the Windows serial functions with a fully
// filled DCB and COMMTIMEOUTS (the port's previous settings are not read).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "AsciiFold.h"
#include "OpenFailureRecord.h"
#include "SerialPort.h"
#include "platform/WinText.h"

#include <string>
#include <string_view>

namespace orv {
namespace {

HANDLE Handle(TPortHandle port) { return reinterpret_cast<HANDLE>(port); }

// What tells COM ports apart: Windows takes their names in any case, and
// "\\.\COM3" is COM3 named in the device namespace.
std::string PortKey(std::string portName) {
  constexpr std::string_view kDeviceNamespace = "\\\\.\\";
  if (portName.starts_with(kDeviceNamespace)) portName.erase(0, kDeviceNamespace.size());
  for (char& ch : portName) ch = FoldAscii(ch);
  return portName;
}

// Binary mode, 8N1, every flag but fBinary off: no parity check, no flow
// control of any kind, DTR and RTS disabled while configuring.
DCB MakeDcb(std::int32_t baudRate) {
  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  dcb.DCBlength = sizeof(DCB);  // 28
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.wReserved = 0;
  dcb.XonLim = 0;
  dcb.XoffLim = 0;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = ' ';
  dcb.XoffChar = ' ';
  dcb.ErrorChar = ' ';
  dcb.EofChar = ' ';
  dcb.EvtChar = ' ';
  dcb.wReserved1 = 0;
  return dcb;
}

// A read of N bytes ends after N x 1 ms + 200 ms at the latest, with no limit on
// the gap between characters; a write of N bytes may take N x 1 ms.
COMMTIMEOUTS MakeTimeouts() {
  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = 1;
  timeouts.ReadTotalTimeoutConstant = 200;
  timeouts.WriteTotalTimeoutMultiplier = 1;
  timeouts.WriteTotalTimeoutConstant = 0;
  return timeouts;
}

constexpr DWORD kQueueSize = 1000;

}  // namespace

TOpenFailure::TKind OpenFailureKind(long systemError) {
  using TKind = TOpenFailure::TKind;
  switch (static_cast<DWORD>(systemError)) {
    // A COM port opens for one program at a time: a refused open means that
    // another program has it.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return TKind::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TKind::NotFound;
    // It opened, but the serial functions are not for it (SetCommState on
    // NUL: Windows answers ERROR_INVALID_FUNCTION, Wine ERROR_INVALID_HANDLE).
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
      return TKind::NotASerialPort;
    default:
      return TKind::Other;
  }
}

std::optional<TOpenFailure> PortAccessDenied(const std::string&) { return std::nullopt; }

TOpenFailure DescribeOpenFailure(const std::string&, long systemError) {
  TOpenFailure failure;
  failure.kind = OpenFailureKind(systemError);
  failure.systemText = SystemErrorText(static_cast<DWORD>(systemError));
  return failure;
}

TPortHandle OpenComPort(const std::string& portName, std::int32_t baudRate) {
  const std::wstring path = L"\\\\.\\" + WideFromUtf8(portName);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    RecordOpenFailure(portName, static_cast<long>(GetLastError()));
    return kInvalidPortHandle;
  }
  DCB dcb = MakeDcb(baudRate);
  COMMTIMEOUTS timeouts = MakeTimeouts();
  if (!SetCommState(handle, &dcb) || !SetupComm(handle, kQueueSize, kQueueSize) ||
      !SetCommTimeouts(handle, &timeouts) || !EscapeCommFunction(handle, SETDTR)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    RecordOpenFailure(portName, static_cast<long>(error));
    return kInvalidPortHandle;
  }
  ForgetOpenFailure(portName);
  return reinterpret_cast<TPortHandle>(handle);
}

void CloseComPort(TPortHandle port) {
  if (port != kInvalidPortHandle) CloseHandle(Handle(port));
}

bool SamePort(const std::string& first, const std::string& second) { return PortKey(first) == PortKey(second); }

std::string PortBehind(const std::string& portName) { return portName; }

bool ComClearError(TPortHandle port) {
  DWORD errors = 0;
  COMSTAT status;
  return ClearCommError(Handle(port), &errors, &status) != 0;
}

bool ComPurge(TPortHandle port) { return PurgeComm(Handle(port), PURGE_RXCLEAR | PURGE_TXCLEAR) != 0; }

bool ComWrite(TPortHandle port, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  DWORD done = 0;
  const BOOL ok = WriteFile(Handle(port), data, count, &done, nullptr);
  written = done;
  return ok != 0;
}

bool ComRead(TPortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) {
  DWORD done = 0;
  const BOOL ok = ReadFile(Handle(port), buffer, count, &done, nullptr);
  received = done;
  return ok != 0;
}

}  // namespace orv
