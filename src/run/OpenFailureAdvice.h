#pragma once
// What the user can do about a port that did not open, and its wording for
// each front end. The link says why the system refused the port
// (link/OpenFailure.h); this says what that means and what helps.
#include <string>

#include "link/OpenFailure.h"

namespace orv {

struct TOpenFailureAdvice {
  // The step that gets the port opened, where the user can take one.
  enum class TRemedy {
    None,               // none that the failure shows
    JoinGroup,          // join `group` with `joinCommand`; it counts from the next login on
    CloseOtherProgram,  // close the program that holds the port, then try again
    CheckCableAndName,  // check the cable and the port name against the adapters there are
  };
  // The port as it was given, not yet made printable.
  std::string port;
  TOpenFailure::TKind kind = TOpenFailure::TKind::Other;
  // The system's own text of the error, without a full stop at the end.
  std::string systemText;
  TRemedy remedy = TRemedy::None;
  // JoinGroup: the group that owns the device and may use it, and the
  // command that makes the user a member; empty otherwise.
  std::string group;
  std::string joinCommand;
};

// The advice on `failure`, the failure of an open of `port` (LastOpenFailure,
// PortAccessDenied).
TOpenFailureAdvice AdviceOnOpenFailure(const std::string& port, const TOpenFailure& failure);

// Who reads the advice: where it points to the list of adapters, it names the
// command line's option or the window's port box.
enum class TAdviceReader { CommandLine, Window };

// "<port>: <system text>", what that means, and on a second line what to do
// where there is something to do. The port is made printable; no line end at
// the end.
std::string OpenFailureText(const TOpenFailureAdvice& advice, TAdviceReader reader);

}  // namespace orv
