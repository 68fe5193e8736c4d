#pragma once
// The rules of a bench slot, apart from its thread, its port and its files:
// what the slot does after each question to its port, and which adapters are
// new slots.
#include <optional>
#include <string>
#include <vector>

#include "config/uComPorts.h"
#include "run/LoggerProbe.h"

namespace orv {

// A logger that has been updated counts as taken off once it has left this
// many questions in a row unanswered: one lost answer does not bring it a
// second update.
inline constexpr int kSilencesTakenOff = 2;

enum class TSlotState {
  NoAdapter,   // its adapter is not there
  CannotOpen,  // its port is there and cannot be opened
  Waiting,     // for a logger
  Updating,    // a logger, in a port process
  Passed,      // the logger was updated and is still on: take it off
  Failed,      // the logger's update failed and it is still on: take it off
  Skipped,     // the logger runs the image already (--skip-current) and is still on
};

// A short name for machines ("no-adapter", "waiting" ...).
const char* SlotStateName(TSlotState state);

// Whether the slot has a result for the logger on it, which is still on.
bool LoggerStillOn(TSlotState state);

enum class TSlotAction {
  Ask,     // ask again after the interval
  Update,  // update the logger that answered
  Skip,    // leave the logger that answered alone
};

struct TSlotStep {
  TSlotState state;
  int silences;  // questions left unanswered in a row by a logger still counted on
  TSlotAction action;

  bool operator==(const TSlotStep&) const = default;
};

// A slot's next step, from its state, the questions its logger has left
// unanswered, and what the last question brought. `takingLoggers`: a logger
// that answers may be updated (not after the first Ctrl-C); `leaveAlone`: the
// one that answered runs the image already and --skip-current was given;
// `anotherLogger`: the answer cannot come from the logger that the slot has a
// result for (MayBeTheSameLogger), so that one was taken off and another put
// on between two questions. Not for a slot that is updating: it asks nothing
// then.
TSlotStep NextSlotStep(TSlotState state, int silences, const TProbeAnswer& answer, bool takingLoggers,
                       bool leaveAlone, bool anotherLogger);

// The USB location of a slot's place "usb:1-2.4" (the prefix in any case);
// nothing for a place that is a device path.
std::optional<std::string> UsbLocationOfPlace(const std::string& where);

// The port of the adapter of `listed` at USB location `location` (in any
// case); empty when none is there.
std::string PortAtUsbLocation(const std::string& location, const std::vector<TSerialPortInfo>& listed);

// The adapters of `listed` that no slot of `slots` (port names) serves yet, by
// their names, in the order listed.
std::vector<std::string> NewAdapters(const std::vector<std::string>& slots, const std::vector<TSerialPortInfo>& listed);

}  // namespace orv
