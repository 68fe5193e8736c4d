#pragma once
// What the campaign believes: the virtual logger's flash and its record of
// what it received and wrote, never the updater's own report.
#include <optional>
#include <string>
#include <vector>

#include "LoggerConfig.h"

namespace orv::campaign {

// How far `flash` is from `image`: bytes that differ, a block missing
// counting all its bytes, a block the image does not have counting all of
// its own.
std::size_t WrongBytes(const sim::TFlash& flash, const sim::TFlash& image);

// Replays the logger's flash changes: each time the vector block was written,
// every other block of `image` must have been written since the last erase,
// and with the image's data. Returns what broke that first, or nothing.
std::optional<std::string> VectorBlockTooEarly(const std::vector<sim::TFlashChange>& changes,
                                               const sim::TFlash& image);

}  // namespace orv::campaign
