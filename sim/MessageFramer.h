#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orv::sim {

// Cuts the bytes that reach the logger into messages. A ':' starts a hex-record
// line, whose length follows from its length field; a zero byte or one with
// bit 7 set starts an 8-byte command frame. Anything that cannot begin a
// message is thrown away, and so is the first byte of a line or frame that
// proves damaged (bad digits, checksum or CRC): the bytes after it are looked
// at again, so that a message behind garbage is still found.
class TMessageFramer {
 public:
  // Adds one received byte; appends every message it completes to `complete`.
  // A line is delivered only when it decodes, a frame only when its CRC holds.
  void Push(std::uint8_t byte, std::vector<std::string>& complete);

  // Whether bytes of an unfinished message are waiting.
  bool HasPartial() const { return !FPending.empty(); }

  // Forgets an unfinished message (after silence on the line, or when the
  // port side went away).
  void DropPartial() { FPending.clear(); }

 private:
  enum class TVerdict { NeedMore, Garbage, Complete };

  TVerdict Examine(std::size_t& length) const;
  TVerdict ExamineLine(std::size_t& length) const;
  TVerdict ExamineFrame(std::size_t& length) const;

  std::string FPending;
};

}  // namespace orv::sim
