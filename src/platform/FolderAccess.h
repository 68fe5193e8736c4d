#pragma once
// Whether this user may create files in a folder: a copy of the program in
// the user's own folder, or one installed where only an administrator writes.
#include <string>

namespace orv {

// Tried, not read from the folder's rights: creates a file of its own name in
// `folder` and removes it again. False when the folder is missing. The name is
// UTF-8, as every narrow path here.
bool MayCreateFilesIn(const std::string& folder);

}  // namespace orv
