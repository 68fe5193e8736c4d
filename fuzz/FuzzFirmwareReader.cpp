// Feeds arbitrary bytes to the firmware file reader as a whole file, and to
// the header reader alone as "File version" reads a file. Neither may crash or
// raise anything but the errors a caller expects; both must read the same
// header, and the body keeps only lines without "=".
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "catalogue/uFWVersions.h"

namespace {

using orv::fuzz::Require;

// Runs `read`; false when it raised one of the reader's errors.
template <class TRead>
bool Reads(TRead read) {
  try {
    read();
    return true;
  } catch (const orv::EConvertError&) {
  } catch (const orv::EInOutError&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);

  orv::TBl3FileHeader headerOnly;
  const bool headerRead = Reads([&] {
    std::istringstream input(content);
    orv::ReadBl3FileHeader(input, headerOnly);
  });

  orv::TBl3FileHeader header;
  std::vector<std::string> lines;
  const bool fileRead = Reads([&] {
    std::istringstream input(content);
    orv::ReadFirmware(input, header, lines);
  });

  Require(fileRead == headerRead, "a file reads exactly when its header does");
  Require(header == headerOnly, "the file loader reads the header as the header reader does");
  for (const auto& line : lines) {
    Require(line.find('=') == std::string::npos, "no body line holds a '='");
    Require(line.find('\n') == std::string::npos, "no body line holds a line end");
  }
  return 0;
}
