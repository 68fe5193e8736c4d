#include "TextLines.h"

#include "uVersion.h"

namespace orv {

bool ReadTextLine(std::istream& reader, std::string& line) {
  // std::getline leaves `line` as it was when there is nothing left to read.
  line.clear();
  const bool read = static_cast<bool>(std::getline(reader, line));
  if (reader.bad()) throw EInOutError("the firmware file could not be read");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read;
}

}  // namespace orv
