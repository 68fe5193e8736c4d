#include "uVersion.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>

#include "TextLines.h"

namespace orv {

// ---------------------------------------------------------------------------
// Header reader

std::string GetKeyValue(std::string_view line, std::string_view key) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || line.substr(0, equals) != key) return {};
  return std::string(line.substr(equals + 1));
}

namespace {

// Decimal text to a signed 32-bit integer: spaces before the number, an
// optional sign, then digits to the end of the text and nothing else.
[[noreturn]] void RaiseNotAnInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToInt(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  if (pos == text.size()) RaiseNotAnInteger(text);
  // -2147483648 is in range, 2147483648 is not.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') RaiseNotAnInteger(text);
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > limit) RaiseNotAnInteger(text);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The value of the next line if its key is `key`; the end of the input reads
// as an empty line.
std::string ReadValue(std::istream& reader, std::string_view key) {
  std::string line;
  ReadTextLine(reader, line);
  return GetKeyValue(line, key);
}

// A numeric header field keeps the low 16 bits of its value: -2 is 0xFFFE.
std::uint16_t ReadNumber(std::istream& reader, std::string_view key) {
  return static_cast<std::uint16_t>(StrToInt(ReadValue(reader, key)));
}

std::uint16_t BootloaderGeneration(std::string_view value) {
  if (value == "2") return 2;
  if (value == "3") return 3;
  return kUnknownCode;
}

}  // namespace

bool ReadBl3FileHeader(std::istream& reader, TBl3FileHeader& header) {
  // Each field is stored as soon as its line is read, so a failure leaves the
  // fields before it filled.
  header.orv_bl = BootloaderGeneration(ReadValue(reader, "bootloader"));
  header.orv_bl_ver = ReadNumber(reader, "bootloader version");
  header.orv_class = ReadNumber(reader, "class");
  header.orv_verH = ReadNumber(reader, "versionH");
  header.orv_verL = ReadNumber(reader, "versionL");
  header.orv_platform = ReadNumber(reader, "platform");
  header.orv_print = ReadNumber(reader, "print");
  header.orv_date = ReadValue(reader, "date");
  return true;
}

// ---------------------------------------------------------------------------
// Identification tables

namespace {

struct TCodeName {
  std::uint16_t code;
  std::string_view name;
};

// Device classes: code, name. 0x660D has no row.
constexpr TCodeName kClasses[] = {
    {0x6590, "Prototype"},
    {0x6601, "Orv7B"},
    {0x6602, "Orv53"},
    {0x6603, "Orv52A"},
    {0x6604, "Orv52B"},
    {0x6605, "Orv56"},
    {0x6606, "Orv55"},
    {0x6607, "Orv54"},
    {0x6608, "Orv57BS"},
    {0x6609, "Orv57SM"},
    {0x660A, "SD CARD"},
    {0x660B, "Orv58"},
    {0x660C, "Orv59"},
    {0x660E, "Orv61"},
    {0x660F, "Orv62"},
    {0x6610, "Orv63BS"},
    {0x6611, "Orv64BS"},
    {0x6612, "Orv64SM"},
    {0x6613, "Orv63SM"},
    {0x6614, "Orv64CS"},
    {0x6615, "Orv65"},
    {0x6616, "Orv66"},
    {0x6617, "Orv7WD"},
    {0x6618, "Orv67"},
    {0x6619, "Orv57WD"},
    {0x661A, "Orv74"},
    {0x661B, "Orv73"},
    {0x661C, "Orv72"},
    {0x661D, "Orv68"},
    {0x661E, "Orv69"},
    {0x661F, "Orv69BS"},
    {0x6620, "Orv71"},
    {0x6621, "Orv9WD"},
    {0x6622, "senZA2"},
    {0x6623, "senZA1"},
    {0x6624, "senZA3"},
    {0x6625, "OrvMULTI"},
    {0x6626, "Orv75"},
    {0x6627, "Orv76"},
    {0xC800, "BL"},
    {0xC801, "BL2"},
    {0xC802, "BL3"},
};

// Platforms: code, name. A firmware file writes 0xFFFE as -2.
constexpr TCodeName kPlatforms[] = {
    {0,      "F1612 A"},
    {1,      "F1612 B"},
    {2,      "F2617 B"},
    {3,      "F1611 SD"},
    {4,      "F1611 B"},
    {5,      "F1610 B"},
    {6,      "F1611 C"},
    {7,      "F2617 C"},
    {8,      "F5528 A"},
    {9,      "F1611 D"},
    {10,     "F2274 A"},
    {11,     "F5340 SD"},
    {12,     "F5328 A"},
    {13,     "F5419 A"},
    {14,     "F5438 A"},
    {15,     "F5438 WD"},
    {0xFFFE, "F1611 C-SP"},
};

// Prints: code, name.
constexpr TCodeName kPrints[] = {
    {0,  "A0"},
    {1,  "A1"},
    {2,  "A2"},
    {3,  "B3"},
    {4,  "C1"},
    {5,  "A3"},
    {6,  "A5"},
    {7,  "C2"},
    {8,  "D1"},
    {9,  "C3"},
    {10, "A6/A7/A8"},
    {11, "N1/2 Display"},
    {12, "A7/A8 (Orv58)"},
    {13, "PM0"},
    {14, "N1/2 DAC"},
    {15, "PB0"},
    {16, "E3"},
    {17, "B5"},
    {18, "A9"},
    {19, "A10"},
    {20, "C5"},
    {21, "C6"},
    {22, "AR9"},
    {23, "PM3"},
    {24, "A9 (Orv69)"},
    {25, "A9 (Orv69BS)"},
    {26, "A10 (Orv71)"},
    {27, "A10 (Orv71B)"},
    {28, "A10 (senZA1 v2)"},
};

constexpr std::string_view kUnknownName = "?";

std::string NameOf(std::span<const TCodeName> table, std::uint16_t code) {
  const auto row = std::ranges::find(table, code, &TCodeName::code);
  return std::string(row == table.end() ? kUnknownName : row->name);
}

std::uint16_t Check(std::span<const TCodeName> table, std::uint16_t code) {
  return std::ranges::find(table, code, &TCodeName::code) == table.end() ? kUnknownCode : code;
}

}  // namespace

std::string GetClassName(std::uint16_t code) { return NameOf(kClasses, code); }
std::string GetPlatformName(std::uint16_t code) { return NameOf(kPlatforms, code); }
std::string GetPrintName(std::uint16_t code) { return NameOf(kPrints, code); }

std::uint16_t CheckClass(std::uint16_t code) { return Check(kClasses, code); }
std::uint16_t CheckPlatform(std::uint16_t code) { return Check(kPlatforms, code); }
std::uint16_t CheckPrint(std::uint16_t code) { return Check(kPrints, code); }

// ---------------------------------------------------------------------------
// Memory maps

namespace {

struct TMemoryMapRow {
  std::uint16_t platform;
  TPlatformMemoryMap map;
};

// A region present on the platform, byte addresses inclusive.
constexpr TMemoryRegion R(std::int32_t first, std::int32_t last) { return {true, first, last}; }
constexpr TMemoryRegion kNo{};  // not present

// Platform, then regions 0 to 6. The engine reads region 0 only (the block with
// the update class and update id); the others are carried as data.
// clang-format off
constexpr TMemoryMapRow kMemoryMaps[] = {
    {0,      {{kNo,               R(0x1000, 0x107F), R(0x1080, 0x10FF), kNo,               kNo,               R(0x2500, 0xF7FF), kNo}}},                  // F1612 A
    {1,      {{R(0x1000, 0x107F), R(0x1080, 0x10FF), R(0x2600, 0x27FF), kNo,               kNo,               R(0x2800, 0xF7FF), kNo}}},                  // F1612 B
    {2,      {{R(0x1000, 0x103F), R(0x1040, 0x10BF), R(0x3200, 0x33FF), R(0x3100, 0x31FF), kNo,               R(0x3400, 0xF7FF), kNo}}},                  // F2617 B
    {3,      {{kNo,               R(0x1000, 0x107F), R(0x1080, 0x10FF), kNo,               kNo,               R(0x8000, 0xF7FF), kNo}}},                  // F1611 SD
    {4,      {{R(0x1000, 0x107F), R(0x1080, 0x10FF), R(0x4200, 0x43FF), kNo,               kNo,               R(0x4400, 0xF7FF), kNo}}},                  // F1611 B
    {5,      {{R(0x1000, 0x107F), R(0x1080, 0x10FF), R(0x8200, 0x83FF), kNo,               kNo,               R(0x8400, 0xF7FF), kNo}}},                  // F1610 B
    {6,      {{R(0x1000, 0x107F), R(0x1080, 0x10FF), R(0x4200, 0x43FF), R(0x4000, 0x41FF), R(0x4400, 0x45FF), R(0x4600, 0xF7FF), kNo}}},                  // F1611 C
    {7,      {{R(0x1000, 0x103F), R(0x1040, 0x10BF), R(0x3200, 0x33FF), R(0x3100, 0x31FF), kNo,               R(0x3A00, 0xF7FF), R(0x10000, 0x19FFF)}}},  // F2617 C
    {8,      {{R(0x1900, 0x197F), R(0x1880, 0x18FF), R(0x1800, 0x187F), kNo,               kNo,               R(0x4400, 0xF7FF), R(0x10000, 0x243FF)}}},  // F5528 A
    {9,      {{R(0x1000, 0x10FF), R(0x4000, 0x41FF), R(0x4200, 0x43FF), R(0x4400, 0x45FF), R(0x4600, 0x49FF), R(0x4A00, 0xF7FF), kNo}}},                  // F1611 D
    {10,     {{R(0x1000, 0x103F), kNo,               R(0x1040, 0x107F), R(0x1080, 0x10BF), kNo,               R(0x8000, 0xF7FF), kNo}}},                  // F2274 A
    {11,     {{R(0x1900, 0x197F), R(0x1880, 0x18FF), R(0x1800, 0x187F), kNo,               kNo,               R(0x4400, 0xF7FF), R(0x10000, 0x143FF)}}},  // F5340 SD
    {12,     {{R(0x1800, 0x187F), R(0x4400, 0x45FF), R(0x4600, 0x47FF), kNo,               kNo,               R(0x4A00, 0xF7FF), R(0x10000, 0x243FF)}}},  // F5328 A
    {13,     {{R(0x1800, 0x187F), kNo,               R(0x5C00, 0x83FF), kNo,               kNo,               R(0x5C00, 0xF7FF), R(0x10000, 0x25BFF)}}},  // F5419 A
    {14,     {{R(0x1800, 0x187F), kNo,               R(0x5C00, 0x7FFF), kNo,               kNo,               R(0x5C00, 0xF7FF), R(0x10000, 0x45BFF)}}},  // F5438 A
    {15,     {{R(0x1800, 0x187F), R(0x5C00, 0x63FF), kNo,               kNo,               kNo,               R(0x8000, 0xF7FF), R(0x10000, 0x42BFF)}}},  // F5438 WD
    {0xFFFE, {{R(0x1000, 0x107F), R(0x1080, 0x10FF), R(0x4200, 0x43FF), R(0x4000, 0x41FF), R(0x4400, 0x45FF), R(0x4000, 0xF7FF), kNo}}},                  // F1611 C-SP
};
// clang-format on

}  // namespace

void GetPlatformMemoryMap(std::uint16_t platform, TPlatformMemoryMap& map) {
  const auto row = std::ranges::find(kMemoryMaps, platform, &TMemoryMapRow::platform);
  map = row == std::end(kMemoryMaps) ? TPlatformMemoryMap{} : row->map;
}

std::string VersionText(unsigned major, unsigned minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", major, minor);
  return text;
}

std::string VersionText(std::uint16_t word) { return VersionText(word >> 8u, word & 0xFFu); }

std::string ClassVersionText(std::uint16_t orvClass, const std::string& version) {
  return GetClassName(orvClass) + " V" + version;
}

}  // namespace orv
