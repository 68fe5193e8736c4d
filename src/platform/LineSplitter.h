#pragma once
// The lines of a byte stream that arrives in pieces of any size, such as a
// child's standard output on a pipe. Both backends of TChildProcess read their
// pipes through it, each with its own read call.
#include <cstddef>
#include <string>

namespace orv {

class TLineSplitter {
 public:
  // The next line, without its "\n" and a "\r" before it; a last line without a
  // line end counts as a line. While no whole line is there, calls
  // `readSome(buffer, size)`, which blocks until it has put 1 to `size` bytes
  // into `buffer` and returns their count, or returns 0 once the stream has
  // ended (or failed). False when the stream has ended and every line has been
  // taken; false again on every later call.
  template <typename TReadSome>
  bool NextLine(std::string& line, TReadSome&& readSome) {
    while (!TakeLine(line)) {
      if (FEnded) return false;
      char buffer[4096];
      const std::size_t count = readSome(buffer, sizeof buffer);
      if (count == 0)
        FEnded = true;
      else
        FPending.append(buffer, count);
    }
    return true;
  }

 private:
  // Moves the first whole line, or once the stream has ended its rest, from
  // FPending into `line`; false when there is none.
  bool TakeLine(std::string& line);

  std::string FPending;
  bool FEnded = false;
};

}  // namespace orv
