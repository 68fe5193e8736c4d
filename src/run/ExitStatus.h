#pragma once
// The exit statuses of the command line: the error code of the run that ended
// the update, or one of these.
namespace orv {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotConfirmed = 3;

// The exit status for a run that ended with error code `error`.
int ExitStatusForError(int error);

}  // namespace orv
