#pragma once
// One case of the campaign: a logger with its faults, the commands of the
// updater against it until one completes, then a command against a logger
// that got its memory and no faults. Everything a case does follows from its
// text, so that a failing case runs again alone, the same way.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CampaignImage.h"
#include "LoggerConfig.h"
#include "UpdateLoop.h"

namespace orv::campaign {

struct TCaseSpec {
  std::string scenario = "single";  // the part of the campaign it belongs to
  TImageKind image = TImageKind::Short;
  bool startInBl3 = false;
  std::vector<sim::TPowerCut> cuts;  // the first in the logger's first life, and so on
  double rate = 0;                   // each character, each direction: lost with it, else changed with it
  double flaky = 0;                  // each block write of the logger goes wrong with it
  std::uint64_t seed = 1;            // of the line's faults
  int maxRepeats = 3;

  bool operator==(const TCaseSpec&) const = default;
};

// "scenario=points image=short start=app cuts=17:in-answer:69,18:before+3
// rate=0 flaky=0 seed=1 repeats=3"; ParseCase reads it back.
std::string CaseText(const TCaseSpec& spec);
std::optional<TCaseSpec> ParseCase(const std::string& text);

struct TCaseResult {
  // The commands against the logger with the faults, in order: after each
  // that does not complete, power comes back if it was lost, and the user
  // tries again while power cuts are planned.
  std::vector<TLoopOutcome> commands;
  std::optional<TLoopOutcome> clean;  // the command after the faults
  std::uint32_t powerLosses = 0;      // the cuts that struck
  std::size_t wrongBytes = 0;         // in the flash after the commands that completed
  std::vector<std::string> broken;    // each promise broken, with what showed it
  bool crashed = false;               // the case's process died
  std::string output;                 // what the case's process wrote besides its result

  bool operator==(const TCaseResult&) const = default;
};

// The longest the case can take without a run that hangs.
std::chrono::milliseconds CaseLimit(const TCaseSpec& spec);

// Runs the case in this process. Writes the updater's report and the logger's
// conversation to standard error when `verbose`. After a hang the process must
// end without waiting for the worker (std::_Exit).
TCaseResult RunCase(const TCaseSpec& spec, bool verbose);

// The result as lines for the campaign's process, and back. ParseResult sets
// `crashed` when the lines end before the result does.
std::string ResultLines(const TCaseResult& result);
TCaseResult ParseResult(const std::string& output);

// The messages a clean update sends to a logger that starts in its
// application or in BL3, from the logger's record. Raises when it does not
// complete.
std::vector<sim::TReceivedMessage> CleanUpdateMessages(TImageKind image, bool startInBl3);

}  // namespace orv::campaign
