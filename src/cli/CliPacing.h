#pragma once
// The pauses of the command line's runs. orv7-update links CliPacing.cpp: the
// updater with every pause of the update, the logger's boot time among them,
// the desktop program's pause before a repeat, and the bench's second between
// two questions to a port. The test suite links the
// same program with a pacing without pauses of its own, for the tests that are
// not about them; nothing that orv7-update reads at run time changes its pauses.
#include <chrono>

#include "engine/uCommThread.h"

namespace orv {

// How often a slot of the bench asks its port whether a logger is on.
inline constexpr std::chrono::milliseconds kBenchPollInterval{1000};

struct TCliPacing {
  TCommThreadClass workerClass;           // creates the worker of every run
  std::chrono::milliseconds repeatPause;  // before a repeat after a communication failure
  std::chrono::milliseconds pollInterval; // from one question of the bench to its port to the next
};

// The pacing that the program was linked with.
TCliPacing CliPacing();

}  // namespace orv
