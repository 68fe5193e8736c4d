#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The time the rest of an update takes at the line rate, from the moment the
// programming begins: the programming-start exchange, every 64-byte data block
// of the image sent and echoed (10 bits a character at 9600 baud), the fixed
// pauses around the application start, the application start and the final
// identify.
//
// Every exchange is taken as its characters one after the other: the logger
// answers a message once it has all of it, and the worker sends the next one
// once it has the whole answer. The application start is sent without an
// answer at the start of the boot pause, so its characters pass the line
// during that pause. No read of a run that goes well waits out its time-out.
// What it leaves out: the logger's and the adapter's turnaround between a
// message and its answer, and repeats after a failure.
class TUpdateEstimate {
 public:
  // `source` as gSelectedImage holds it: 0 the loaded file, 1.. a built-in
  // image. Reads the image's lines once; an image that the worker refuses
  // (no lines, a line that does not decode) is counted as far as it goes.
  explicit TUpdateEstimate(std::int32_t source);

  // From ncUpdateBegins to the end of the run.
  std::chrono::milliseconds Total() const;

  // What is left once the worker posted ncProgress `percent`: the blocks
  // after the line that reached that percentage (the vector block always
  // among them). Percent 0 is never posted; it stands for the start, as
  // Total. From 99 on, and for values the worker never posts, the nearest:
  // 99 is AfterImage.
  std::chrono::milliseconds RemainingAt(std::int32_t percent) const;

  // What is left once every block is written (ncImageWritten): the pauses
  // around the application start, the application start and the identify.
  std::chrono::milliseconds AfterImage() const;

  // What is left after the worker's notification `code` with `value`: after
  // a progress (RemainingAt) and once the image is written (AfterImage);
  // nothing for any other notification.
  std::optional<std::chrono::milliseconds> RemainingAfter(std::int32_t code, std::int32_t value) const;

  // The data blocks the run writes, the vector block among them.
  std::int32_t Blocks() const { return FBlocks; }

 private:
  std::chrono::milliseconds Remaining(std::int64_t blocksLeft, bool withProgrammingStart) const;

  std::int32_t FLastLine = 0;
  std::int32_t FBlocks = 0;
  // Line indexes of the blocks written in line order, rising; the vector
  // block, held back to the end, is not among them.
  std::vector<std::int32_t> FInOrderBlockLines;
};

// A duration for messages, to the second below an hour and to the minute from
// an hour on, leaving out a zero last unit: "45 s", "7 min 50 s", "8 min",
// "1 h 2 min", "2 h". Below half a second (and anything negative): "0 s".
std::string FormatDuration(std::chrono::milliseconds duration);

// What a front end says when the programming begins: "The update takes about
// 7 min 49 s at 9600 baud."
std::string WholeUpdateText(const TUpdateEstimate& estimate);

}  // namespace orv
