#pragma once
// The images the campaign writes: the built-in image, and a short one made
// from it and loaded as a firmware file, so that every moment of an update can
// be tried in reasonable time.
#include <cstdint>
#include <string>

#include "LoggerConfig.h"

namespace orv::campaign {

enum class TImageKind { Short, BuiltIn };

// Data blocks of the short image, its vector block included.
inline constexpr int kShortImageBlocks = 32;

const char* ImageName(TImageKind kind);

// Makes `kind` the image of the next commands as the desktop program's
// buttons do: "File" loads the short image's firmware file as image source 0,
// "Update" takes the built-in image. Returns what gSelectedImage must hold
// when a command starts. Raises what reading the firmware file raises.
std::int32_t UseImage(TImageKind kind);

// The text of the short image's firmware file: the built-in image's header
// lines and first data blocks with its vector block amid them, and the end
// record.
std::string ShortImageFile();

// What the flash holds once image `source` is programmed: its data blocks.
sim::TFlash ImageFlash(std::int32_t source);

}  // namespace orv::campaign
