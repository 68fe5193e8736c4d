/*
 * Decides what a bench slot does next and matches USB adapters to slots, as functions that keep no
 * state. The caller passes in the slot's state and its count of silences, and carries both from
 * the returned step into the next call. That count is what keeps a finished logger from being
 * updated again after one lost answer.
 */
#include "SlotRules.h"

#include <algorithm>
#include <string_view>

#include "cli/CliOptions.h"
#include "link/AsciiFold.h"
#include "link/SerialPort.h"

namespace orv {

const char* SlotStateName(TSlotState state) {
  switch (state) {
    case TSlotState::NoAdapter: return "no-adapter";
    case TSlotState::CannotOpen: return "cannot-open";
    case TSlotState::Waiting: return "waiting";
    case TSlotState::Updating: return "updating";
    case TSlotState::Passed: return "passed";
    case TSlotState::Failed: return "failed";
    case TSlotState::Skipped: return "skipped";
  }
  return "";
}

bool LoggerStillOn(TSlotState state) {
  return state == TSlotState::Passed || state == TSlotState::Failed || state == TSlotState::Skipped;
}

TSlotStep NextSlotStep(TSlotState state, int silences, const TProbeAnswer& answer, bool takingLoggers,
                       bool leaveAlone, bool anotherLogger) {
  using TKind = TProbeAnswer::TKind;
  // An answer from a different logger voids the old result, so the slot treats it as a fresh
  // arrival below.
  const bool loggerOn = LoggerStillOn(state) && !(answer.kind == TKind::Answered && anotherLogger);
  // Comes before the check for a finished logger: with the adapter gone, its result is dropped at
  // once, without counting silences.
  if (answer.kind == TKind::NoAdapter) return {TSlotState::NoAdapter, 0, TSlotAction::Ask};
  if (loggerOn) {
    // A port that cannot be opened now tells nothing of the logger on it.
    if (answer.kind != TKind::Silent) return {state, 0, TSlotAction::Ask};
    // With a limit of 2, the first silence keeps the state and returns a count of 1; the second
    // makes 1 + 1 = 2 and frees the slot. Any answer in between sets the count back to 0.
    if (silences + 1 >= kSilencesTakenOff) return {TSlotState::Waiting, 0, TSlotAction::Ask};
    return {state, silences + 1, TSlotAction::Ask};
  }
  switch (answer.kind) {
    case TKind::Answered:
      if (!takingLoggers) return {TSlotState::Waiting, 0, TSlotAction::Ask};
      if (leaveAlone) return {TSlotState::Skipped, 0, TSlotAction::Skip};
      return {TSlotState::Updating, 0, TSlotAction::Update};
    case TKind::CannotOpen:
      return {TSlotState::CannotOpen, 0, TSlotAction::Ask};
    // Silence from a slot without a result ends here; NoAdapter has returned above.
    default:
      return {TSlotState::Waiting, 0, TSlotAction::Ask};
  }
}

std::optional<std::string> UsbLocationOfPlace(const std::string& where) {
  const std::string_view prefix = kUsbPlacePrefix;
  // Only the prefix is compared without regard to case; the rest is returned as written, so
  // "USB:1-2.4" gives "1-2.4".
  if (!StartsWithFolded<char>(where, prefix)) return std::nullopt;
  return where.substr(prefix.size());
}

std::string PortAtUsbLocation(const std::string& location, const std::vector<TSerialPortInfo>& listed) {
  const auto there = std::find_if(listed.begin(), listed.end(), [&](const TSerialPortInfo& adapter) {
    // An adapter with no known location is passed over, so an empty `location` cannot match it.
    return !adapter.location.empty() && EqualFolded<char>(adapter.location, location);
  });
  return there == listed.end() ? std::string() : there->name;
}

std::vector<std::string> NewAdapters(const std::vector<std::string>& slots,
                                     const std::vector<TSerialPortInfo>& listed) {
  std::vector<std::string> added;
  for (const TSerialPortInfo& adapter : listed) {
    const auto served = [&](const std::string& port) { return SamePort(port, adapter.name); };
    // Checking `added` too keeps an adapter that is listed twice from becoming two slots.
    if (std::none_of(slots.begin(), slots.end(), served) && std::none_of(added.begin(), added.end(), served))
      added.push_back(adapter.name);
  }
  return added;
}

}  // namespace orv
