#pragma once
// The desktop program's --help and --version, answered before any window is
// made, so that they work without a display.
#include <optional>
#include <string>
#include <string_view>

#include "config/uParams.h"

namespace orv {

// The desktop program's name, as its desktop entry, its boxes and --version
// give it.
inline constexpr const char* kGuiProgram = "orv7-update-gui";

// The answer to --help (or -h) or --version in `args` (argument 0 is the
// program), or nothing when neither is asked. `toolkitOptions`: what the
// window's toolkit adds to the options, a paragraph or nothing; an option
// there that bash completion is to offer has a line of its own, indented
// like --version.
std::optional<std::string> InformationAnswer(const TArgs& args, std::string_view toolkitOptions);

}  // namespace orv
