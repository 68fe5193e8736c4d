#pragma once
#include <cstdint>
#include <string>

// The serial port that reaches the logger, and the operations the two message
// layers perform on it. One backend per operating system (SerialPortPosix.cpp,
// SerialPortWin32.cpp); CMake picks the file.
//
// Line configuration after a successful open: the given speed, 8 data bits, no
// parity, 1 stop bit, raw binary, no flow control of any kind, DTR on, RTS off.
// Time-outs: a read of N bytes returns as soon as N have arrived, or after
// N x 1 ms + 200 ms with whatever arrived (possibly nothing, which is no
// failure); there is no limit on the gap between two characters. A write of N
// bytes may take at most N x 1 ms.
namespace orv {

// The operating system's handle of an open port (a file descriptor or a HANDLE).
using TPortHandle = std::uintptr_t;

// All bits set: no port is open. What OpenComPort returns on failure.
inline constexpr TPortHandle kInvalidPortHandle = ~TPortHandle{0};

// Opens `portName` exclusively and configures it; returns the handle or
// kInvalidPortHandle. Nothing stays open when it fails; LastOpenFailure
// (OpenFailure.h) tells why. On POSIX a name without "/" is taken below /dev/.
TPortHandle OpenComPort(const std::string& portName, std::int32_t baudRate);

// Whether two port names reach the same port, as OpenComPort reads them. POSIX:
// the same file (a symbolic link, "..", a name without "/"), or, where a name
// reaches no file, the same path once links and ".." are resolved. Windows: the
// same COM port name in any case, with or without the "\\.\" prefix.
bool SamePort(const std::string& first, const std::string& second);

// The port that `portName` reaches now. POSIX: the file behind its links, as
// OpenComPort would open it (/dev/serial/by-path/... gives /dev/ttyUSB3, a
// name without "/" the file below /dev/); empty when it reaches no file.
// Windows: the name itself, which the open alone can tell.
std::string PortBehind(const std::string& portName);

// Closes the port and releases it for the next open.
void CloseComPort(TPortHandle port);

// Clears any error condition of the port so that the next write and read
// proceed ("ClearCommError"). False when the port reports a failure.
bool ComClearError(TPortHandle port);

// Throws away bytes received but not yet read ("PurgeComm"). Win32 also drops
// bytes not yet sent; POSIX lets them out (see SerialPortPosix.cpp).
bool ComPurge(TPortHandle port);

// Writes `count` bytes ("WriteFile"). False on a failure of the port; otherwise
// `written` is the number written, fewer than `count` only when the write
// time-out ran out. Blocks at most count x 1 ms.
bool ComWrite(TPortHandle port, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written);

// Reads up to `count` bytes into `buffer` ("ReadFile"). False on a failure of
// the port; otherwise `received` is the full count as soon as it has arrived,
// else what arrived before count x 1 ms + 200 ms. Never more than `count`.
bool ComRead(TPortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received);

}  // namespace orv
