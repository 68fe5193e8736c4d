#pragma once
// Line-by-line reading of firmware files, shared by the header reader and the
// file loader. Internal to the catalogue.
#include <istream>
#include <string>

namespace orv {

// Reads the next line of `reader` into `line`, without its line end: LF ends a
// line, and one CR before it (or before the end of the input) is dropped.
// Returns false with `line` empty at the end of the input. Raises EInOutError
// when the underlying stream fails.
bool ReadTextLine(std::istream& reader, std::string& line);

}  // namespace orv
