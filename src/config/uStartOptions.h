#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "uParams.h"

// The option settings chosen at start from the mode and the command line. The
// check flags they relax (gCheckClass, gCheckModel, gCheckUpdateId) belong to
// the engine (uOptions.h); this unit sets them.
namespace orv {

// 0 normal mode, 1 service mode, 2 service mode with file support ("File"
// button and "File version" entry).
extern std::atomic<int> gFileMode;
// Option "mf:+": the user is warned that the update clears the logger's
// measurements (status "F" and the question of the Update button); what is
// written to the logger is the same.
extern std::atomic<bool> gClearMemory;

// Looks up the options in `args` (argument 0 is the program and is not
// searched) and writes gFileMode, gClearMemory, gCheckClass, gCheckModel and
// gCheckUpdateId. Every one of them is written, so a second call starts again
// from the initial values. In normal mode only "mf:" is looked up; "cc:-",
// "cf:-", "ci:-" and "f:+" need service mode.
//
// Returns true when "cp:-" was given in service mode. That option is accepted
// but changes nothing: the platform must always match, because it decides the
// memory map the update reads and the image that fits the hardware. The caller
// may tell the user so.
bool ApplyStartOptions(bool serviceMode, const TArgs& args);

// The start options on a program's usage line.
inline constexpr const char* kStartOptionsSynopsis = "[cc:- cf:- ci:- cp:- mf:+ mf:- f:+]";

// The start options as every program's --help lists them, each with what it
// does: service mode's cc:-, cf:-, ci:-, cp:- and f:+ (`fileSupport` says what
// f:+ enables in the program), then "Every mode:" with mf:+ and mf:-, then
// which of several words counts.
std::string StartOptionsUsage(std::string_view fileSupport);

}  // namespace orv
