#include "uIniFile.h"

#include <charconv>
#include <fstream>

namespace orv {
namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string_view Unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view key) {
  std::ifstream in(file);
  std::optional<std::string> value;
  bool inGeneral = true;  // the lines before the first section header count as [General]
  for (std::string line; std::getline(in, line);) {
    std::string_view text = Trim(std::string_view(line).substr(0, line.find_first_of(";#")));
    if (text.starts_with('[')) {
      inGeneral = text.ends_with(']') && Trim(text.substr(1, text.size() - 2)) == "General";
      continue;
    }
    const auto equals = text.find('=');
    if (inGeneral && equals != std::string_view::npos && Trim(text.substr(0, equals)) == key) {
      value = std::string(Unquote(Trim(text.substr(equals + 1))));
    }
  }
  return value;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace orv
