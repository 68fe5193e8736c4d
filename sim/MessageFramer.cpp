/*
 * Collects received bytes in FPending and judges them anew after each one. Push acts on the
 * verdict of Examine, which picks the line or the frame check by the first byte; the bytes are
 * then delivered, dropped or left waiting. The length handed back counts only with a Complete
 * verdict.
 */
#include "MessageFramer.h"

#include "link/CommandFrame.h"
#include "link/Crc8.h"
#include "link/HexRecord.h"

namespace orv::sim {

void TMessageFramer::Push(std::uint8_t byte, std::vector<std::string>& complete) {
  FPending += static_cast<char>(byte);
  // Dropping a byte puts another in front, so the rest is examined again until NeedMore, which an
  // empty FPending gives too.
  for (;;) {
    std::size_t length = 0;
    switch (Examine(length)) {
      case TVerdict::NeedMore:
        return;
      case TVerdict::Garbage:
        FPending.erase(0, 1);
        break;
      case TVerdict::Complete:
        complete.push_back(FPending.substr(0, length));
        FPending.erase(0, length);
        break;
    }
  }
}

TMessageFramer::TVerdict TMessageFramer::Examine(std::size_t& length) const {
  if (FPending.empty()) return TVerdict::NeedMore;
  const auto first = static_cast<std::uint8_t>(FPending[0]);
  if (first == ':') return ExamineLine(length);
  if (first == 0 || (first & 0x80) != 0) return ExamineFrame(length);
  return TVerdict::Garbage;
}

// A line holds nothing but hex digits after its ':', so a line is given up as
// soon as anything else shows up in it.
TMessageFramer::TVerdict TMessageFramer::ExamineLine(std::size_t& length) const {
  std::uint8_t digit = 0;
  for (std::size_t i = 1; i < FPending.size() && i < static_cast<std::size_t>(kMaxRecordLine); ++i)
    if (!HexDigitToNibble(FPending[i], digit)) return TVerdict::Garbage;
  if (FPending.size() < 3) return TVerdict::NeedMore;
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  HexDigitToNibble(FPending[1], high);
  HexDigitToNibble(FPending[2], low);
  // The digits "10" give 1 * 16 + 0 = 16 data bytes.
  const int dataCount = high * 16 + low;
  // Tested before waiting for the rest, so that an impossible count does not hold up the bytes
  // behind it.
  if (dataCount > kMaxRecordData) return TVerdict::Garbage;
  length = static_cast<std::size_t>(RecordLineLength(dataCount));
  if (FPending.size() < length) return TVerdict::NeedMore;
  THexRecord record{};
  return DecodeRecordLine(std::string_view(FPending).substr(0, length), record) ? TVerdict::Complete
                                                                                 : TVerdict::Garbage;
}

TMessageFramer::TVerdict TMessageFramer::ExamineFrame(std::size_t& length) const {
  length = kFrameSize;
  if (FPending.size() < length) return TVerdict::NeedMore;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(FPending.data());
  // The last byte is the CRC of those before it.
  return Crc8(bytes, kFrameSize - 1) == bytes[kFrameSize - 1] ? TVerdict::Complete : TVerdict::Garbage;
}

}  // namespace orv::sim
