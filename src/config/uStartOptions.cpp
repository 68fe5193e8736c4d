#include "uStartOptions.h"

#include "engine/uOptions.h"

namespace orv {

std::atomic<int> gFileMode{0};
std::atomic<bool> gClearMemory{false};

namespace {

bool IsOff(const TArgs& args, const char* prefix) { return GetParamValue(args, prefix, "") == "-"; }

}  // namespace

bool ApplyStartOptions(bool serviceMode, const TArgs& args) {
  gCheckClass = !(serviceMode && IsOff(args, "cc:"));
  gCheckModel = !(serviceMode && IsOff(args, "cf:"));
  gCheckUpdateId = !(serviceMode && IsOff(args, "ci:"));
  const bool platformCheckOffGiven = serviceMode && IsOff(args, "cp:");

  // "+" sets and "-" clears: one lookup serves both, as both would find the
  // same first matching argument.
  gClearMemory = GetParamValue(args, "mf:", "") == "+";

  gFileMode = !serviceMode ? 0 : GetParamValue(args, "f:", "-") == "+" ? 2 : 1;
  return platformCheckOffGiven;
}

std::string StartOptionsUsage(std::string_view fileSupport) {
  return "  cc:-  the image's class need not equal the logger's update class\n"
         "  cf:-  switch a logger of another model to its bootloader as well\n"
         "  ci:-  do not check the logger's update id\n"
         "  f:+   " + std::string(fileSupport) + "\n"
         "Every mode:\n"
         "  mf:+  this update clears the measurements (asks before it starts)\n";
}

}  // namespace orv
