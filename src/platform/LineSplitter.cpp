/*
 * Takes lines off the front of the bytes that NextLine has gathered.
 */
#include "LineSplitter.h"

#include <utility>

namespace orv {

bool TLineSplitter::TakeLine(std::string& line) {
  const auto lineEnd = FPending.find('\n');
  if (lineEnd != std::string::npos) {
    line.assign(FPending, 0, lineEnd);
    FPending.erase(0, lineEnd + 1);
  } else if (FEnded && !FPending.empty()) {
    line = std::move(FPending);
    // A moved-from string has unspecified content; emptied, it makes the next call return false.
    FPending.clear();
  } else {
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace orv
