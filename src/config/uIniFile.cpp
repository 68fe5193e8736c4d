#include "uIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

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

// True when the failed open of `file` found nothing at all there. A dangling
// link is something: whoever set it meant a file to be there.
bool NothingAt(const std::filesystem::path& file, int openError) {
  struct stat link {};
  return openError == ENOENT && lstat(file.c_str(), &link) != 0;
}

// Reads the open regular file `fd` into `text`, which has room for one byte
// more than a settings file may hold; false when reading fails or the file
// has grown past the bound since it was measured.
bool ReadWhole(int fd, std::string& text) {
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = read(fd, text.data() + size, text.size() - size);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    size += static_cast<std::size_t>(got);
  }
  text.resize(size);
  return size <= kMaxSettingsFileSize;
}

}  // namespace

TSettingsFile ReadSettingsFile(const std::filesystem::path& file) {
  std::string text(kMaxSettingsFileSize + 1, '\0');
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {.present = !NothingAt(file, errno), .text = std::nullopt};
  TSettingsFile found{.present = true, .text = std::nullopt};
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) <= kMaxSettingsFileSize && ReadWhole(fd, text)) {
    found.text = std::move(text);
  }
  close(fd);
  return found;
}

std::optional<std::string> IniValue(std::string_view text, std::string_view key) {
  std::optional<std::string> value;
  bool inGeneral = true;  // the lines before the first section header count as [General]
  while (!text.empty()) {
    const auto lineEnd = text.find('\n');
    const std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);

    const std::string_view entry = Trim(line.substr(0, line.find_first_of(";#")));
    if (entry.starts_with('[')) {
      inGeneral = entry.ends_with(']') && Trim(entry.substr(1, entry.size() - 2)) == "General";
      continue;
    }
    const auto equals = entry.find('=');
    if (inGeneral && equals != std::string_view::npos && Trim(entry.substr(0, equals)) == key) {
      value = std::string(Unquote(Trim(entry.substr(equals + 1))));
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
