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

}  // namespace orv
