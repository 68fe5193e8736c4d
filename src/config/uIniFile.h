#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading the INI files that QSettings writes on Linux: "key=value" lines, the
// program's own keys at top level or in the section [General].
namespace orv {

// The value of `key` at top level or in [General] of `file`; the last
// assignment counts. Whitespace around keys and values is dropped, a value in
// double quotes loses its quotes, and ';' or '#' begins a comment. Nothing when
// the file cannot be read or has no such key.
std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view key);

// `text` as a decimal integer, negative with a leading '-'; nothing when it is
// anything else (empty, other characters, out of range).
std::optional<std::int64_t> ParseInteger(std::string_view text);

}  // namespace orv
