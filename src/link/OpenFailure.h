#pragma once
// Why OpenComPort could not open a port, as the system gave it. What the user
// can do about it is the run layer's (run/OpenFailureAdvice.h).
//
// The backend keeps the system's error code of a failed open under the port
// name it was given, and a successful open of that name drops it. The record is
// the process's, behind a lock, not the opening thread's: the worker thread
// opens the port and posts error 10, and the thread that tells the user (the
// command line's main thread) asks afterwards; the posting orders the record
// before the question.
//
// What is reported is the error that stopped that very open. Opening the port
// once more to find out would meet whatever holds by then (an adapter plugged
// in meanwhile, a program that has let go of the port) and would toggle the
// modem lines of a real adapter a second time.
#include <optional>
#include <string>

namespace orv {

struct TOpenFailure {
  enum class TKind {
    PermissionDenied,  // the user may not use the device (POSIX only, see OpenFailureKind)
    Busy,              // another program holds the port
    NotFound,          // no such port: unplugged, or a wrong name
    NotASerialPort,    // it opened but is no serial line (/dev/null, a regular file)
    Other,             // any other refusal, a speed the driver refuses among them
  };
  TKind kind = TKind::Other;
  // The system's own text of the error (strerror, FormatMessage), without a
  // full stop or line break at the end.
  std::string systemText;
  // PermissionDenied: the group that owns the device, when joining it is what
  // gives access (the group may read and write it, it is not root's, and this
  // process is not a member yet); empty otherwise.
  std::string group;
};

// Why the last OpenComPort(portName, ...) in this process failed; nothing when
// it succeeded or there was none. Any thread may ask.
std::optional<TOpenFailure> LastOpenFailure(const std::string& portName);

// Whether this process lacks the right to open the port, found without
// opening it (a port list must not toggle a real adapter's modem lines): the
// PermissionDenied failure that an open would meet, with the group to join.
// Nothing on Windows, which has no such rights on COM ports.
std::optional<TOpenFailure> PortAccessDenied(const std::string& portName);

// The kind of an open's system error: errno off Windows, GetLastError() on
// Windows. Windows opens a COM port for one program only and has no groups on
// devices: there ERROR_ACCESS_DENIED, like ERROR_SHARING_VIOLATION, means that
// another program has the port open, so PermissionDenied never arises.
TOpenFailure::TKind OpenFailureKind(long systemError);

}  // namespace orv
