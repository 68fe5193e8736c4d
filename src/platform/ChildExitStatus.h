#pragma once
// A child's end as one exit status on both systems: a process that a signal
// ended on POSIX gives 128 + the signal's number, as a shell reports it; on
// Windows a process that a crash ended gives the same number for the same
// kind of crash, never its negative NTSTATUS. Built everywhere, so that the
// Windows rule is tested everywhere.
#include <cstdint>

namespace orv {

// The exit status for a Windows process's exit code.
int ExitStatusOfWindowsExitCode(std::uint32_t code);

}  // namespace orv
