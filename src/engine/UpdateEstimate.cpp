#include "UpdateEstimate.h"

#include <algorithm>
#include <ratio>

#include "BootloaderProtocol.h"
#include "CommandFrame.h"
#include "HexRecord.h"
#include "UpdateTiming.h"
#include "uFWVersions.h"

namespace orv {
namespace {

// Times are summed in bit times of the line and the pauses' milliseconds, a
// common unit that holds both exactly, and rounded once at the end.
using TBitTimes = std::chrono::duration<std::int64_t, std::ratio<1, kLineBaudRate>>;
using TExact = std::common_type_t<TBitTimes, std::chrono::milliseconds>;

constexpr TExact LineTime(std::int64_t characters) { return TBitTimes(characters * kBitsPerCharacter); }

// A one-byte command record, as the worker sends the bootloader's commands.
constexpr std::int64_t kCommandRecordCharacters = RecordLineLength(1);
constexpr std::int64_t kProgrammingStartCharacters =
    kCommandRecordCharacters + RecordLineLength(kProgrammingStartAnswerLength);
// A block and its echo.
constexpr std::int64_t kBlockCharacters = 2 * RecordLineLength(kBlockLength);
constexpr std::int64_t kIdentifyCharacters = 2 * kFrameSize;

// After the last echo: the pause, the application start (its characters go
// out during the boot pause, which the identify waits for), the identify.
constexpr TExact Tail() {
  const TExact boot = std::max<TExact>(std::chrono::milliseconds(kPauseForApplicationBootMs),
                                       LineTime(kCommandRecordCharacters));
  return std::chrono::milliseconds(kPauseBeforeApplicationStartMs) + boot + LineTime(kIdentifyCharacters);
}

}  // namespace

TUpdateEstimate::TUpdateEstimate(std::int32_t source) : FLastLine(std::max(GetImageLastLine(source), 0)) {
  // The lines the worker writes: every 64-byte data record before the last
  // line, the vector block after all others. Decoded into a record of our own:
  // the worker may be using gHexRecord meanwhile.
  THexRecord record{};
  for (std::int32_t index = 0; index < FLastLine; ++index) {
    if (!DecodeRecordLine(GetImageLine(source, index), record)) continue;
    if (record[kRecLength] != kBlockLength || record[kRecType] != kRecordTypeData) continue;
    ++FBlocks;
    if (MakeWord(record[kRecAddrHigh], record[kRecAddrLow]) != kVectorBlock) FInOrderBlockLines.push_back(index);
  }
}

std::chrono::milliseconds TUpdateEstimate::Remaining(std::int64_t blocksLeft, bool withProgrammingStart) const {
  const std::int64_t characters =
      (withProgrammingStart ? kProgrammingStartCharacters : 0) + blocksLeft * kBlockCharacters;
  return std::chrono::round<std::chrono::milliseconds>(LineTime(characters) + Tail());
}

std::chrono::milliseconds TUpdateEstimate::Total() const { return Remaining(FBlocks, true); }

std::chrono::milliseconds TUpdateEstimate::RemainingAt(std::int32_t percent) const {
  if (percent <= 0 || FLastLine == 0) return Total();
  if (percent >= 99) return Remaining(0, false);
  // The worker posts index x 99 / last (rounded down) after line `index`:
  // percent p first shows after line ceil(p x last / 99).
  const std::int64_t line = (static_cast<std::int64_t>(percent) * FLastLine + 98) / 99;
  const auto written = std::upper_bound(FInOrderBlockLines.begin(), FInOrderBlockLines.end(), line) -
                       FInOrderBlockLines.begin();
  return Remaining(FBlocks - written, false);
}

std::string FormatDuration(std::chrono::milliseconds duration) {
  using namespace std::chrono;
  const std::int64_t secondsTotal = std::max<std::int64_t>(round<seconds>(duration).count(), 0);
  // The larger unit and the smaller one; the smaller is left out when 0.
  std::int64_t large = 0;
  std::int64_t small = secondsTotal;
  const char* largeUnit = nullptr;
  const char* smallUnit = " s";
  if (secondsTotal >= 3600) {
    const std::int64_t minutesTotal = (secondsTotal + 30) / 60;
    large = minutesTotal / 60;
    small = minutesTotal % 60;
    largeUnit = " h";
    smallUnit = " min";
  } else if (secondsTotal >= 60) {
    large = secondsTotal / 60;
    small = secondsTotal % 60;
    largeUnit = " min";
  }
  std::string text;
  if (largeUnit != nullptr) {
    text.append(std::to_string(large)).append(largeUnit);
    if (small == 0) return text;
    text.append(" ");
  }
  return text.append(std::to_string(small)).append(smallUnit);
}

}  // namespace orv
