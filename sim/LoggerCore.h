#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "LoggerConfig.h"
#include "link/HexRecord.h"

namespace orv::sim {

// The logger's firmware, without a line: its application, which speaks
// command frames, and its bootloader BL3, which speaks hex-record lines, over
// one flash. It takes whole messages (as TMessageFramer delivers them) and
// gives the answer to each. It also has a power supply: the power cuts of its
// settings strike at their messages, and what it is after power comes back
// follows from its non-volatile memory. Not thread-safe; its owner serialises
// access.
class TLoggerCore {
 public:
  explicit TLoggerCore(const TVirtualLoggerConfig& config);

  // Counts `message` and returns what the logger answers: a frame, a line, or
  // nothing (empty). Without power it only notes that the message came.
  std::string Handle(std::string_view message);

  // After Handle: how many characters of the answer go out before power is
  // lost in the middle of it; none when the whole answer goes out.
  std::optional<std::size_t> AnswerCut() const { return FAnswerCut; }
  // After how many characters of the message now coming in power is lost;
  // none when no cut strikes in its middle.
  std::optional<std::uint32_t> CutInComingMessage() const;
  // Notes how many characters of the last answer went out, for the record.
  void Answered(std::size_t characters);

  // Power is lost now: what is coming in is lost with it.
  void PowerOff();
  // Power comes back, if it was off: the logger starts as its non-volatile
  // memory says, in BL3 when a programming broke off, else in its application.
  void PowerBack();
  bool Powered() const { return FPowered; }
  // How many times power came on, the first time included.
  std::uint32_t Life() const { return FLife; }

  TLoggerMode Mode() const { return FMode; }
  const TLoggerCounters& Counters() const { return FCounters; }
  const TFlash& Flash() const { return FMemory.flash; }
  const TNonVolatile& NonVolatile() const { return FMemory; }
  const TLoggerRecord& Record() const { return FRecord; }

 private:
  // The cut that strikes in this life, if any is left.
  const TPowerCut* CutOfThisLife() const;
  // Whether this life's cut strikes at the message just counted in `phases`.
  bool CutStrikes(std::initializer_list<TPowerCutPhase> phases) const;
  // The mode and application of a logger whose power just came on.
  void StartFromMemory();
  // Keeps `message` in the record; `powered`: the logger took it in.
  void Note(std::string_view message, bool powered);
  // What an erase, or a block just written to the flash, does to the
  // non-volatile memory, and the record of it.
  void Written(TFlashChange::TKind kind, std::uint16_t block = 0);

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
  TNonVolatile FMemory;
  TLoggerMode FMode = TLoggerMode::Application;
  std::uint32_t FBlocksInBl3 = 0;
  bool FSilent;               // dead for good: nothing is processed or answered
  std::optional<TMessageKind> FHeard;  // of the message being handled, if a fault can choose it
  TLoggerCounters FCounters;

  bool FPowered = true;
  std::uint32_t FLife = 1;
  std::uint32_t FMessagesInLife = 0;   // that reached it with power since it came on
  std::uint32_t FMessagesWithout = 0;  // that reached it without power since it went off
  std::optional<std::size_t> FAnswerCut;
  TLoggerRecord FRecord;                // kept only when the settings ask for it
  std::mt19937_64 FRandom;              // of the flaky flash
};

}  // namespace orv::sim
