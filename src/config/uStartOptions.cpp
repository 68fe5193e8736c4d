/*
 * Turns the mode and the command line's words into global settings: the engine's three check
 * flags, the file mode and the clear-memory flag. Each is computed afresh from the two inputs, so
 * nothing carries over from an earlier call. The help text is written by hand and has to follow
 * when the handling of a word changes.
 */
#include "uStartOptions.h"

#include "engine/uOptions.h"

namespace orv {

std::atomic<int> gFileMode{0};
std::atomic<bool> gClearMemory{false};

namespace {

// The whole value must be "-": "cc:-x" yields "-x", which does not count as off.
bool IsOff(const TArgs& args, const char* prefix) { return GetParamValue(args, prefix, "") == "-"; }

}  // namespace

bool ApplyStartOptions(bool serviceMode, const TArgs& args) {
  // In normal mode the bracket is false before the arguments are looked at, so the check stays on.
  gCheckClass = !(serviceMode && IsOff(args, "cc:"));
  gCheckModel = !(serviceMode && IsOff(args, "cf:"));
  gCheckUpdateId = !(serviceMode && IsOff(args, "ci:"));
  const bool platformCheckOffGiven = serviceMode && IsOff(args, "cp:");

  // "+" sets and "-" clears: one lookup serves both, as both would find the
  // same first matching argument.
  gClearMemory = GetParamValue(args, "mf:", "") == "+";

  // The default "-" makes a missing word equal to "f:-": service mode then gives 1, and "f:+"
  // gives 2.
  gFileMode = !serviceMode ? 0 : GetParamValue(args, "f:", "-") == "+" ? 2 : 1;
  return platformCheckOffGiven;
}

// The text goes in as given, with a line end added; further lines in it need their own
// indentation.
std::string StartOptionsUsage(std::string_view fileSupport) {
  return "  cc:-  the image's class need not equal the logger's update class; platform,\n"
         "        print and bootloader still have to match (normally another class\n"
         "        means no image for the logger, error 47)\n"
         "  cf:-  switch a logger of another model to its bootloader as well (normally\n"
         "        only an Orv7WD is, another model ends the run with error 40); when\n"
         "        no image fits it, it stays there until it is switched off and on\n"
         "  ci:-  do not check the logger's update id: a logger whose id is not the\n"
         "        free one (the report's \"Update Info FFFE\") may be updated too\n"
         "        (normally it gets no image, error 47)\n"
         "  cp:-  accepted, but changes nothing: the image's platform must always\n"
         "        equal the logger's, as it decides the memory map and the hardware\n"
         "        that the image fits\n"
         "  f:+   " + std::string(fileSupport) + "\n"
         "Every mode:\n"
         "  mf:+  this update clears the measurements (asks before it starts): the\n"
         "        question before the update warns that every measurement will be\n"
         "        gone, in place of the reminder to save them, and service mode asks\n"
         "        it too (an update from a firmware file asks nothing); what is\n"
         "        written to the logger stays the same\n"
         "  mf:-  the default: no such warning; normal mode reminds to save them\n"
         "Of several words with the same start (mf:- mf:+) the first one counts;\n"
         "capitals work as well (MF:+).\n";
}

}  // namespace orv
