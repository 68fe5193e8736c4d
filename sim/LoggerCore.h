#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "HexRecord.h"
#include "LoggerConfig.h"

namespace orv::sim {

// The logger's firmware, without a line: its application, which speaks
// command frames, and its bootloader BL3, which speaks hex-record lines, over
// one flash. It takes whole messages (as TMessageFramer delivers them) and
// gives the answer to each. Not thread-safe; its owner serialises access.
class TLoggerCore {
 public:
  explicit TLoggerCore(const TVirtualLoggerConfig& config);

  // Counts `message` and returns what the logger answers: a frame, a line, or
  // nothing (empty).
  std::string Handle(std::string_view message);

  TLoggerMode Mode() const { return FMode; }
  const TLoggerCounters& Counters() const { return FCounters; }
  const TFlash& Flash() const { return FFlash; }

 private:
  // Every message of a kind that a fault can choose is counted, then passes
  // here: a power loss chosen at it strikes before the logger acts on it.
  void Heard(TMessageKind kind);
  // Whether the message of `kind` just counted is the one `at` names.
  bool Chosen(const std::optional<TMessageAt>& at, TMessageKind kind) const;
  // How many messages of `kind` have reached the logger so far.
  std::uint32_t Received(TMessageKind kind) const;
  std::string HandleFrame(std::string_view frame);
  std::string HandleLine(std::string_view line);
  std::string HandleCommand(std::uint8_t code, std::uint16_t address);
  std::string HandleDataBlock(std::uint16_t block, const THexRecord& record, std::string_view line);
  bool Bl3Answers() const;
  void EnterBl3();
  std::uint16_t UpdateInfoBlock() const;
  std::string InfoAnswer() const;
  std::string MemoryReadAnswer(std::uint16_t block) const;

  const TVirtualLoggerConfig FConfig;
  TLoggerMode FMode;
  std::uint16_t FAppClass;    // of the application that runs now
  std::uint32_t FBlocksInBl3 = 0;
  bool FSilent;               // dead for good: nothing is processed or answered
  std::optional<TMessageKind> FHeard;  // of the message being handled, if a fault can choose it
  TLoggerCounters FCounters;
  TFlash FFlash;
};

}  // namespace orv::sim
