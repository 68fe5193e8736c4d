// Win32 backend of the serial port: the Windows serial functions with a fully
// filled DCB and COMMTIMEOUTS (the port's previous settings are not read).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "SerialPort.h"

namespace orv {
namespace {

HANDLE Handle(TPortHandle port) { return reinterpret_cast<HANDLE>(port); }

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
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

TPortHandle OpenComPort(const std::string& portName, std::int32_t baudRate) {
  const std::wstring path = L"\\\\.\\" + Widen(portName);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalidPortHandle;
  DCB dcb = MakeDcb(baudRate);
  COMMTIMEOUTS timeouts = MakeTimeouts();
  if (!SetCommState(handle, &dcb) || !SetupComm(handle, kQueueSize, kQueueSize) ||
      !SetCommTimeouts(handle, &timeouts) || !EscapeCommFunction(handle, SETDTR)) {
    CloseHandle(handle);
    return kInvalidPortHandle;
  }
  return reinterpret_cast<TPortHandle>(handle);
}

void CloseComPort(TPortHandle port) {
  if (port != kInvalidPortHandle) CloseHandle(Handle(port));
}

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
