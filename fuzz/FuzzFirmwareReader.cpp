// Feeds arbitrary bytes to the firmware file reader as a whole file: header
// conversion and the line split must never crash, only raise the errors a
// caller expects.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "uFWVersions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  orv::TBl3FileHeader header;
  std::vector<std::string> lines;
  try {
    orv::ReadFirmware(input, header, lines);
  } catch (const orv::EConvertError&) {
  } catch (const orv::EInOutError&) {
  }
  return 0;
}
