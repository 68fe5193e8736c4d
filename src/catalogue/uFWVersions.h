#pragma once
// The firmware images the tool can write: source 0 is the loaded firmware
// file, sources 1..GetImageCount() the built-in images.
#include <atomic>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "uVersion.h"

namespace orv {

// The loaded firmware file: its header and its record lines (every line of
// the file that contains no "="). Written by the user interface before a run.
extern TBl3FileHeader gFileHeader;
extern std::vector<std::string> gFileLines;

// The image in use: -1 none chosen, 0 the loaded file, 1.. a built-in image.
// The worker writes it during a run while the window reads it.
extern std::atomic<std::int32_t> gSelectedImage;

inline constexpr std::int32_t kImageRequestHeader = 0;
inline constexpr std::int32_t kImageRequestLastLine = 1;
inline constexpr std::int32_t kImageRequestLine = 2;

// The number of built-in images (1).
std::int32_t GetImageCount();

// The one accessor behind all others. Presets class, platform and print of
// `header` to 0xFFFF, `lastLine` to 0, `line` to empty; then for source 0 or 1
// answers the request (header, last line index, or the line at `index`) and
// returns true. Any other source or request, or a line index outside
// 0..last, leaves the presets and returns false.
bool GetImageData(std::int32_t source, std::int32_t request, std::int32_t index, TBl3FileHeader& header,
                  std::int32_t& lastLine, std::string& line);

TBl3FileHeader GetImageHeader(std::int32_t source);
std::int32_t GetImageLastLine(std::int32_t source);
// The line at `index` of image `source`; empty where there is none.
std::string GetImageLine(std::int32_t source, std::int32_t index);
std::int32_t GetSelectedLastLine();
std::string GetSelectedLine(std::int32_t index);

// Reads a firmware file's header and body from `input` the way a file is
// loaded: the header with ReadBl3FileHeader, then, from the start again, every
// line that contains no "=". Raises what ReadBl3FileHeader raises.
void ReadFirmware(std::istream& input, TBl3FileHeader& header, std::vector<std::string>& lines);

// Loads the firmware file at `path` as image source 0: empties gFileLines,
// reads the header into gFileHeader and the body into gFileLines. Raises
// EInOutError naming the file and the reason when it cannot be opened or
// read, EConvertError when its header cannot be read. Leaves gSelectedImage
// to the caller.
void LoadFirmwareFile(const std::string& path);

// Reads only the header of the firmware file at `path` into gFileHeader, to
// show the file's version; gFileLines stay as they are. Raises as
// LoadFirmwareFile; fields read before a failing header line keep their new
// values.
void LoadFirmwareFileHeader(const std::string& path);

}  // namespace orv
