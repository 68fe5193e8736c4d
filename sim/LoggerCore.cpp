#include "LoggerCore.h"

#include <algorithm>
#include <array>
#include <span>

#include "catalogue/uVersion.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/Crc8.h"

namespace orv::sim {
namespace {

constexpr std::uint16_t kBl3Version = 0x0300;  // what BL3 reports as its version: 3.0

// Unprogrammed flash reads as all ones.
constexpr std::uint8_t kErased = 0xFF;

std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

using TFrameBody = std::array<std::uint8_t, kFrameSize - 1>;

// A command frame: `body`, then its CRC.
std::string Frame(const TFrameBody& body) {
  std::string frame(body.begin(), body.end());
  frame += static_cast<char>(Crc8(body.data(), kFrameSize - 1));
  return frame;
}

std::string IdentifyAnswer(std::uint16_t deviceClass, std::uint16_t version) {
  return Frame({0x80 | kCmdIdentify, 0, High(deviceClass), Low(deviceClass), High(version), Low(version), 0});
}

// The one bootloader-entry frame the application obeys: its fixed parameters
// and the guard, byte for byte.
const std::string& ObeyedEntryFrame() {
  static const std::string frame =
      Frame({0x80 | kCmdBootloaderEntry, 0x81, 0x00, kBootGuardFirst, kBootGuardSecond, 0x00, 0x00});
  return frame;
}

// Changes character `position` of an answer, a line or a frame, and makes its
// check (a line's checksum, a frame's CRC) hold again unless the character
// belongs to it. In a line a hex digit becomes the next digit, so that the line
// is still made of hex digits; any other character, or a frame's byte, has its
// lowest bit flipped. A position beyond the answer changes nothing.
void ChangeCharacter(std::string& answer, std::size_t position) {
  if (position >= answer.size()) return;
  const bool isFrame = answer.size() == static_cast<std::size_t>(kFrameSize);
  std::uint8_t digit = 0;
  if (!isFrame && HexDigitToNibble(answer[position], digit)) {
    answer[position] = NibbleToHexDigit(static_cast<std::uint8_t>(digit + 1));
  } else {
    answer[position] = static_cast<char>(answer[position] ^ 0x01);
  }
  const std::size_t checkAt = answer.size() - (isFrame ? 1 : 2);
  if (position >= checkAt) return;
  if (isFrame) {
    answer[checkAt] = static_cast<char>(Crc8(reinterpret_cast<const std::uint8_t*>(answer.data()), checkAt));
    return;
  }
  // The checksum covers the pairs between the ':' and itself.
  const std::uint8_t checksum = HexLineChecksum(std::string_view(answer).substr(1, checkAt - 1),
                                                static_cast<int>((checkAt - 1) / 2));
  answer[checkAt] = NibbleToHexDigit(checksum >> 4);
  answer[checkAt + 1] = NibbleToHexDigit(checksum);
}

// A type-0 answer record at `address` carrying `data`.
std::string AnswerLine(std::uint16_t address, std::span<const std::uint8_t> data) {
  THexRecord record{};
  record[kRecLength] = static_cast<std::uint8_t>(data.size());
  record[kRecAddrHigh] = High(address);
  record[kRecAddrLow] = Low(address);
  record[kRecType] = kRecordTypeData;
  std::copy(data.begin(), data.end(), record.begin() + kRecData);
  std::string line;
  EncodeRecordLine(record, line);
  return line;
}

}  // namespace

TLoggerCore::TLoggerCore(const TVirtualLoggerConfig& config)
    : FConfig(config),
      // A logger that starts in BL3 without a memory of its own is one whose
      // programming broke off.
      FMemory(config.powerUpMemory.value_or(TNonVolatile{{}, config.startInBl3})),
      FSilent(config.silentFromStart),
      // A stream of its own, so that a flaky flash leaves the line's faults as
      // they were for the same seed.
      FRandom(config.seed ^ 0xC2B2AE3D27D4EB4FULL) {
  StartFromMemory();
}

std::string TLoggerCore::Handle(std::string_view message) {
  if (message.empty()) return {};
  FHeard.reset();
  FAnswerCut.reset();
  if (!FPowered) {
    Note(message, false);
    const TPowerCut* cut = CutOfThisLife();
    if (cut && cut->backAfter && ++FMessagesWithout >= *cut->backAfter) PowerBack();
    return {};
  }
  ++FMessagesInLife;
  if (CutStrikes({TPowerCutPhase::BeforeMessage, TPowerCutPhase::InMessage})) {
    Note(message, false);
    PowerOff();
    return {};
  }
  Note(message, true);
  std::string answer = message[0] == ':' ? HandleLine(message) : HandleFrame(message);
  if (FHeard && Chosen(FConfig.changedAnswerTo, *FHeard)) ChangeCharacter(answer, FConfig.changedCharacter);
  if (CutStrikes({TPowerCutPhase::InAnswer, TPowerCutPhase::AfterMessage})) {
    if (CutOfThisLife()->phase == TPowerCutPhase::InAnswer) FAnswerCut = CutOfThisLife()->character;
    PowerOff();
  }
  return answer;
}

std::optional<std::uint32_t> TLoggerCore::CutInComingMessage() const {
  const TPowerCut* cut = CutOfThisLife();
  if (!FPowered || !cut || cut->phase != TPowerCutPhase::InMessage || cut->message != FMessagesInLife + 1)
    return std::nullopt;
  return cut->character;
}

void TLoggerCore::Answered(std::size_t characters) {
  if (FConfig.keepRecord && !FRecord.messages.empty())
    FRecord.messages.back().answered = static_cast<std::uint32_t>(characters);
}

void TLoggerCore::PowerOff() {
  if (!FPowered) return;
  FPowered = false;
  FMessagesWithout = 0;
  if (FConfig.keepRecord) ++FRecord.powerLosses;
  const TPowerCut* cut = CutOfThisLife();
  if (cut && cut->backAfter == 0U) PowerBack();
}

void TLoggerCore::PowerBack() {
  if (FPowered) return;
  FPowered = true;
  ++FLife;
  FMessagesInLife = 0;
  StartFromMemory();
}

const TPowerCut* TLoggerCore::CutOfThisLife() const {
  return FLife <= FConfig.powerCuts.size() ? &FConfig.powerCuts[FLife - 1] : nullptr;
}

bool TLoggerCore::CutStrikes(std::initializer_list<TPowerCutPhase> phases) const {
  const TPowerCut* cut = CutOfThisLife();
  return cut && cut->message == FMessagesInLife &&
         std::find(phases.begin(), phases.end(), cut->phase) != phases.end();
}

void TLoggerCore::StartFromMemory() {
  FMode = FMemory.programmingOpen ? TLoggerMode::Bl3 : TLoggerMode::Application;
  FBlocksInBl3 = 0;
}

void TLoggerCore::Note(std::string_view message, bool powered) {
  if (FConfig.keepRecord) FRecord.messages.push_back({std::string(message), FLife, powered, 0});
}

void TLoggerCore::Written(TFlashChange::TKind kind, std::uint16_t block) {
  if (kind == TFlashChange::TKind::Erase) {
    FMemory.flash.clear();
    FMemory.programmingOpen = true;
  } else if (block == kVectorBlock) {
    FMemory.programmingOpen = false;
  }
  if (!FConfig.keepRecord) return;
  TFlashChange change{kind, block, {}};
  if (kind == TFlashChange::TKind::Write) change.data = FMemory.flash.at(block);
  FRecord.flash.push_back(change);
}

void TLoggerCore::Heard(TMessageKind kind) {
  FHeard = kind;
  if (Chosen(FConfig.silentFromMessage, kind)) FSilent = true;
}

bool TLoggerCore::Chosen(const std::optional<TMessageAt>& at, TMessageKind kind) const {
  return at && at->kind == kind && Received(kind) == at->nth;
}

std::uint32_t TLoggerCore::Received(TMessageKind kind) const {
  const auto count = [&] {
    switch (kind) {
      case TMessageKind::Identify: return FCounters.identifyFrames;
      case TMessageKind::BootloaderEntry: return FCounters.entryFramesRight + FCounters.entryFramesWrong;
      case TMessageKind::InfoRequest: return FCounters.infoRequests;
      case TMessageKind::MemoryRead: return FCounters.memoryReads;
      case TMessageKind::ProgrammingStart: return FCounters.programmingStarts;
      case TMessageKind::ApplicationStart: return FCounters.applicationStarts;
    }
    return 0;
  }();
  return static_cast<std::uint32_t>(count);
}

std::string TLoggerCore::HandleFrame(std::string_view frame) {
  if (frame.size() != kFrameSize) return {};
  const auto byte = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
  if (std::all_of(frame.begin(), frame.end(), [](char c) { return c == 0; })) {
    ++FCounters.blankFrames;
    return {};
  }
  if (byte(0) == (0x80 | kCmdIdentify)) {
    ++FCounters.identifyFrames;
    Heard(TMessageKind::Identify);
    if (FSilent) return {};
    if (FMode == TLoggerMode::Bl3) return IdentifyAnswer(kClassBootloaderBl3, kBl3Version);
    // The flash changes only in BL3: the application that runs is the image's
    // that was programmed, or the one the logger came with.
    return FMemory.flash.contains(kVectorBlock) ? IdentifyAnswer(FConfig.restartClass, FConfig.restartVersion)
                                                : IdentifyAnswer(FConfig.appClass, FConfig.appVersion);
  }
  if (byte(0) == (0x80 | kCmdBootloaderEntry)) {
    // The application checks every byte, the guard above all, before it
    // leaves for its bootloader.
    const bool right = frame == ObeyedEntryFrame();
    ++(right ? FCounters.entryFramesRight : FCounters.entryFramesWrong);
    Heard(TMessageKind::BootloaderEntry);
    if (!FSilent && right && FMode == TLoggerMode::Application && !FConfig.ignoreBootloaderEntry) EnterBl3();
  }
  return {};
}

std::string TLoggerCore::HandleLine(std::string_view line) {
  THexRecord record{};
  if (!DecodeRecordLine(line, record)) return {};
  const std::uint16_t address = MakeWord(record[kRecAddrHigh], record[kRecAddrLow]);
  const std::uint8_t type = record[kRecType];
  const std::uint8_t length = record[kRecLength];
  if (type == kRecordTypeCommand && length == 1) return HandleCommand(record[kRecData], address);
  if (type == kRecordTypeData && length == kBlockSize) return HandleDataBlock(address, record, line);
  return {};
}

std::string TLoggerCore::HandleCommand(std::uint8_t code, std::uint16_t address) {
  switch (code) {
    case kBlInfoRequest:
      ++FCounters.infoRequests;
      Heard(TMessageKind::InfoRequest);
      return Bl3Answers() ? InfoAnswer() : std::string();
    case kBlMemoryRead:
      ++FCounters.memoryReads;
      Heard(TMessageKind::MemoryRead);
      FCounters.memoryReadBlocks.push_back(address);
      return Bl3Answers() ? MemoryReadAnswer(address) : std::string();
    case kBlProgrammingStart: {
      ++FCounters.programmingStarts;
      Heard(TMessageKind::ProgrammingStart);
      if (!Bl3Answers()) return {};
      // The bootloader erases the application's flash before it is written anew.
      Written(TFlashChange::TKind::Erase);
      const std::uint8_t ready[] = {0};
      return AnswerLine(0, ready);
    }
    case kBlApplicationStart:
      ++FCounters.applicationStarts;
      Heard(TMessageKind::ApplicationStart);
      // No answer. Without a vector block there is no application to start.
      if (Bl3Answers() && FMemory.flash.contains(kVectorBlock)) {
        FMode = TLoggerMode::Application;
      }
      return {};
    default:
      return {};
  }
}

std::string TLoggerCore::HandleDataBlock(std::uint16_t block, const THexRecord& record, std::string_view line) {
  ++FCounters.dataBlocks;
  if (!Bl3Answers()) return {};
  const std::uint32_t index = FBlocksInBl3++;
  if (FConfig.silentFromBlock && index >= *FConfig.silentFromBlock) {
    FSilent = true;
    return {};
  }
  TFlashBlock& flash = FMemory.flash[block];
  std::copy_n(record.begin() + kRecData, kBlockSize, flash.begin());
  const bool wrongEcho =
      (FConfig.wrongEchoAtBlock && index == *FConfig.wrongEchoAtBlock) || FConfig.badFlashBlock == block;
  // No draw for a healthy flash, so that it costs nothing.
  const bool flaky = FConfig.writeFailProbability > 0 &&
                     std::bernoulli_distribution(FConfig.writeFailProbability)(FRandom);
  // Without a character to change in the echo, the write itself goes wrong,
  // as it always does on a flaky flash: the flash, and the echo read back
  // from it, differ from what was sent in one bit.
  const bool writeWentWrong = flaky || (wrongEcho && !FConfig.wrongEchoCharacter);
  if (writeWentWrong) flash[0] ^= 0x01;
  Written(TFlashChange::TKind::Write, block);
  if (writeWentWrong) return AnswerLine(block, flash);
  if (!wrongEcho) return std::string(line);
  // The write went right; the echo is what differs.
  std::string echo(line);
  ChangeCharacter(echo, *FConfig.wrongEchoCharacter);
  return echo;
}

bool TLoggerCore::Bl3Answers() const { return !FSilent && FMode == TLoggerMode::Bl3; }

void TLoggerCore::EnterBl3() {
  FMode = TLoggerMode::Bl3;
  FBlocksInBl3 = 0;
}

// The block that holds the update class and update id: the first block of
// region 0 of the platform's memory map; platform 14 shares the map of 15.
std::uint16_t TLoggerCore::UpdateInfoBlock() const {
  TPlatformMemoryMap map;
  GetPlatformMemoryMap(FConfig.platform == 14 ? 15 : FConfig.platform, map);
  return static_cast<std::uint16_t>(map.regions[0].first / static_cast<std::int32_t>(kBlockSize));
}

std::string TLoggerCore::InfoAnswer() const {
  // Big-endian, unlike the memory read answer.
  const std::uint8_t data[] = {High(FConfig.platform), Low(FConfig.platform), High(FConfig.print),
                               Low(FConfig.print),    High(FConfig.infoWord), Low(FConfig.infoWord)};
  return AnswerLine(0, data);
}

std::string TLoggerCore::MemoryReadAnswer(std::uint16_t block) const {
  TFlashBlock data;
  data.fill(kErased);
  if (block == UpdateInfoBlock()) {
    // Little-endian, unlike the info answer.
    data[0] = Low(FConfig.updateClass);
    data[1] = High(FConfig.updateClass);
    data[2] = Low(FConfig.updateId);
    data[3] = High(FConfig.updateId);
  } else if (const auto it = FMemory.flash.find(block); it != FMemory.flash.end()) {
    data = it->second;
  }
  return AnswerLine(block, data);
}

}  // namespace orv::sim
