#pragma once
// Firmware image headers and the identification tables of device classes,
// platforms and prints, with each platform's memory map.
#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv {

// The header of a firmware image. Plain value: copying copies the date text.
struct TBl3FileHeader {
  std::uint16_t orv_class = 0;     // device class of the logger model
  std::uint16_t orv_verH = 0;      // firmware version, major
  std::uint16_t orv_verL = 0;      // firmware version, minor (shown with two digits)
  std::uint16_t orv_platform = 0;  // platform code (-2 is held as 0xFFFE)
  std::uint16_t orv_print = 0;     // print code
  std::string orv_date;            // build date, display only
  std::uint16_t orv_bl = 0;        // bootloader generation: 2, 3, or 0xFFFF
  std::uint16_t orv_bl_ver = 0;    // bootloader version

  bool operator==(const TBl3FileHeader&) const = default;
};

// 0xFFFF: a code the tables do not know, or a header that no image filled.
inline constexpr std::uint16_t kUnknownCode = 0xFFFF;

// A header value that is not a decimal integer. The message names the text.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A firmware file that cannot be opened or read. The message names the file
// and the reason.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of a "key=value" line whose key (the text before the first "=",
// compared exactly) is `key`; otherwise empty.
std::string GetKeyValue(std::string_view line, std::string_view key);

// Reads the next eight lines of `reader` into `header` (bootloader, bootloader
// version, class, versionH, versionL, platform, print, date). Returns true;
// every failure is raised (EConvertError, EInOutError) and nothing is caught.
// Fields stored before a failing line keep their new values. The end of the
// input reads as empty lines.
bool ReadBl3FileHeader(std::istream& reader, TBl3FileHeader& header);

// Names from the tables, "?" for a code without a row.
std::string GetClassName(std::uint16_t code);
std::string GetPlatformName(std::uint16_t code);
std::string GetPrintName(std::uint16_t code);

// A firmware version as the report's texts, the overview, the record and the
// events write an image's or a logger's version: "1.52", the minor number
// with two digits at least.
std::string VersionText(unsigned major, unsigned minor);

// The version word that a logger answers with (the major number in its high
// byte) as text: "1.52".
std::string VersionText(std::uint16_t word);

// A logger model and its firmware version (VersionText): "Orv7WD V1.52".
std::string ClassVersionText(std::uint16_t orvClass, const std::string& version);

// The code itself when its table has a row for it, else 0xFFFF.
std::uint16_t CheckClass(std::uint16_t code);
std::uint16_t CheckPlatform(std::uint16_t code);
std::uint16_t CheckPrint(std::uint16_t code);

struct TMemoryRegion {
  bool present = false;
  std::int32_t first = 0;  // first byte address
  std::int32_t last = 0;   // last byte address, inclusive
};

struct TPlatformMemoryMap {
  std::array<TMemoryRegion, 7> regions{};
};

// Clears `map`, then fills the regions of `platform` where the table has a row.
void GetPlatformMemoryMap(std::uint16_t platform, TPlatformMemoryMap& map);

}  // namespace orv
