#pragma once
// Appending lines to a file that several processes share (the report log, the
// record): each line is written whole, under a lock on the file. One file per
// operating system (FileAppendPosix.cpp, FileAppendWin32.cpp).
#include <string>

namespace orv {

// Appends `text` and a line end to the file at `path`, creating the file when
// it does not exist; to an empty file, `firstLine` and a line end go first,
// under the same lock (a file's header). A regular file gets them whole or
// not at all: what a failed write left of them is cut off again. Returns an
// empty string, or the operating system's reason why it could not.
std::string AppendToFile(const std::string& path, const std::string& text, const std::string& firstLine = {});

// Whether the file at `path` can be appended to; creates it when it does not
// exist. Returns an empty string, or the operating system's reason.
std::string CanAppendToFile(const std::string& path);

}  // namespace orv
