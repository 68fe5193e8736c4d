#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading the INI files that QSettings writes on Linux: "key=value" lines, the
// program's own keys at top level or in the section [General].
namespace orv {

// The most a settings file can sensibly hold: it carries a few short keys. A
// larger file is not read, so that a huge file cannot grow the process.
inline constexpr std::size_t kMaxSettingsFileSize = 64 * 1024;

// A settings file as found at its place.
struct TSettingsFile {
  // Something is at the place, usable or not (a file, a directory, a FIFO, a
  // dangling link ...).
  bool present = false;
  // The whole text; nothing when the place holds no regular file, or one that
  // is larger than kMaxSettingsFileSize or cannot be read.
  std::optional<std::string> text;
};

// Reads `file` whole. Never blocks: a FIFO or a device at the place is
// present but not read.
TSettingsFile ReadSettingsFile(const std::filesystem::path& file);

// The value of `key` at top level or in [General] of the INI `text`; the last
// assignment counts. Whitespace around keys and values is dropped, a value in
// double quotes loses its quotes, and ';' or '#' begins a comment. Nothing when
// there is no such key.
std::optional<std::string> IniValue(std::string_view text, std::string_view key);

// `text` as a decimal integer, negative with a leading '-'; nothing when it is
// anything else (empty, other characters, out of range).
std::optional<std::int64_t> ParseInteger(std::string_view text);

}  // namespace orv
