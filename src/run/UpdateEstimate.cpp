#include "UpdateEstimate.h"

#include <algorithm>
#include <ratio>

#include "engine/ImageLines.h"
#include "engine/uCommNotify.h"
#include "engine/UpdateTiming.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"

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

TUpdateEstimate::TUpdateEstimate(std::int32_t source) {
  // The lines the worker writes: every 64-byte data record before the last
  // line, the vector block after all others.
  const TImageLines lines = ReadImageLines(source);
  FLastLine = std::max(lines.last, 0);
  for (std::size_t index = 0; index < lines.kinds.size(); ++index) {
    if (lines.kinds[index] == TLineKind::NotSent) continue;
    ++FBlocks;
    if (lines.kinds[index] == TLineKind::Block) FInOrderBlockLines.push_back(static_cast<std::int32_t>(index));
  }
}

std::chrono::milliseconds TUpdateEstimate::Remaining(std::int64_t blocksLeft, bool withProgrammingStart) const {
  const std::int64_t characters =
      (withProgrammingStart ? kProgrammingStartCharacters : 0) + blocksLeft * kBlockCharacters;
  return std::chrono::round<std::chrono::milliseconds>(LineTime(characters) + Tail());
}

std::chrono::milliseconds TUpdateEstimate::Total() const { return Remaining(FBlocks, true); }

std::chrono::milliseconds TUpdateEstimate::AfterImage() const { return Remaining(0, false); }

std::optional<std::chrono::milliseconds> TUpdateEstimate::RemainingAfter(std::int32_t code, std::int32_t value) const {
  if (code == ncProgress) return RemainingAt(value);
  if (code == ncImageWritten) return AfterImage();
  return std::nullopt;
}

std::chrono::milliseconds TUpdateEstimate::RemainingAt(std::int32_t percent) const {
  if (percent <= 0 || FLastLine == 0) return Total();
  if (percent >= 99) return AfterImage();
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

std::string WholeUpdateText(const TUpdateEstimate& estimate) {
  return "The update takes about " + FormatDuration(estimate.Total()) + " at 9600 baud.";
}

}  // namespace orv
