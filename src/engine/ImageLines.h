#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv {

// The last line of every image.
inline constexpr std::string_view kEndRecord = ":00000001FF";

// What the worker does with a line of an image before its end record.
enum class TLineKind : std::uint8_t {
  NotSent,      // decoded and passed over: another length or type
  Block,        // a 64-byte data block, written in line order
  VectorBlock,  // the data block at the vector table's address, written last
};

// The lines of an image as the worker will treat them, read before anything
// is written: a line that does not decode must stop the update before the
// logger erases its application, not in the middle of the writing.
struct TImageLines {
  std::int32_t last = -1;                  // the index of the last line
  bool endsWithEndRecord = false;          // last is 1 or more and its line is exactly the end record
  std::vector<TLineKind> kinds;            // lines 0 .. up to the first unreadable one, before last
  std::optional<std::int32_t> unreadable;  // the first line before last that does not decode
};

// Reads image `source` (as gSelectedImage counts): its last line, and lines
// 0 to last - 1 decoded up to the first that does not decode. Uses a record of
// its own, never gHexRecord.
TImageLines ReadImageLines(std::int32_t source);

}  // namespace orv
