#include "uFWVersions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "TextLines.h"
#include "uFW_Orv7WD_V1_52_PF15_PR19_BL3_0.h"

namespace orv {

TBl3FileHeader gFileHeader;
std::vector<std::string> gFileLines;
std::atomic<std::int32_t> gSelectedImage{-1};

namespace {

constexpr std::int32_t kSourceFile = 0;
constexpr std::int32_t kSourceEmbedded = 1;

// Answers one request about an image with header `source` and record lines
// `lines`. A line index outside the image answers nothing: a wrong index from
// a caller must not become a read out of bounds.
template <typename TLines>
bool AnswerRequest(const TBl3FileHeader& source, const TLines& lines, std::int32_t request, std::int32_t index,
                   TBl3FileHeader& header, std::int32_t& lastLine, std::string& line) {
  switch (request) {
    case kImageRequestHeader:
      header = source;
      return true;
    case kImageRequestLastLine:
      lastLine = static_cast<std::int32_t>(std::ssize(lines)) - 1;
      return true;
    case kImageRequestLine:
      if (index < 0 || index >= std::ssize(lines)) return false;
      line = lines[static_cast<std::size_t>(index)];
      return true;
    default:
      return false;
  }
}

}  // namespace

std::int32_t GetImageCount() { return 1; }

bool GetImageData(std::int32_t source, std::int32_t request, std::int32_t index, TBl3FileHeader& header,
                  std::int32_t& lastLine, std::string& line) {
  header.orv_class = kUnknownCode;
  header.orv_platform = kUnknownCode;
  header.orv_print = kUnknownCode;
  lastLine = 0;
  line.clear();
  switch (source) {
    case kSourceFile:
      return AnswerRequest(gFileHeader, gFileLines, request, index, header, lastLine, line);
    case kSourceEmbedded:
      return AnswerRequest(gEmbeddedHeader, gEmbeddedLines, request, index, header, lastLine, line);
    default:
      return false;
  }
}

TBl3FileHeader GetImageHeader(std::int32_t source) {
  TBl3FileHeader header;
  std::int32_t lastLine = 0;
  std::string line;
  GetImageData(source, kImageRequestHeader, 0, header, lastLine, line);
  return header;
}

std::int32_t GetImageLastLine(std::int32_t source) {
  TBl3FileHeader header;
  std::int32_t lastLine = 0;
  std::string line;
  GetImageData(source, kImageRequestLastLine, 0, header, lastLine, line);
  return lastLine;
}

std::int32_t GetSelectedLastLine() { return GetImageLastLine(gSelectedImage.load()); }

std::string GetImageLine(std::int32_t source, std::int32_t index) {
  TBl3FileHeader header;
  std::int32_t lastLine = 0;
  std::string line;
  GetImageData(source, kImageRequestLine, index, header, lastLine, line);
  return line;
}

std::string GetSelectedLine(std::int32_t index) { return GetImageLine(gSelectedImage.load(), index); }

void ReadFirmware(std::istream& input, TBl3FileHeader& header, std::vector<std::string>& lines) {
  ReadBl3FileHeader(input, header);
  input.clear();
  if (!input.seekg(0)) throw EInOutError("the firmware file could not be read from its start again");
  lines.clear();
  // The header lines go because they contain "=", and so does any other
  // "key=value" line of the file; no other line is dropped.
  for (std::string line; ReadTextLine(input, line);) {
    if (line.find('=') == std::string::npos) lines.push_back(std::move(line));
  }
}

namespace {

EInOutError FileError(const std::string& path, int error) {
  return EInOutError("cannot read firmware file '" + path + "': " + std::strerror(error));
}

// Far more than any firmware file holds (the built-in image is about 230 KB).
constexpr std::uintmax_t kMaxFirmwareFileSize = 16U << 20;

// The whole content of the file at `path`, read in binary so that the line
// ends reach the line reader as they are. Only a regular file of plausible
// size is read: a device, a pipe or a huge file chosen by mistake would block
// the program or exhaust its memory.
std::string ReadWholeFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw EInOutError("cannot read firmware file '" + path + "': not a regular file");
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxFirmwareFileSize)
      throw EInOutError("cannot read firmware file '" + path + "': too large for a firmware file");
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw FileError(path, errno);
  std::string content;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, count);
  if (std::ferror(file.get())) throw FileError(path, errno);
  return content;
}

}  // namespace

void LoadFirmwareFile(const std::string& path) {
  gFileLines.clear();
  std::istringstream input(ReadWholeFile(path));
  ReadFirmware(input, gFileHeader, gFileLines);
}

void LoadFirmwareFileHeader(const std::string& path) {
  std::istringstream input(ReadWholeFile(path));
  ReadBl3FileHeader(input, gFileHeader);
}

}  // namespace orv
