#pragma once
#include <string>
#include <string_view>
#include <vector>

// Command-line options: one argument each, the prefix directly followed by its
// value ("mf:+", "cc:-").
namespace orv {

// The program's arguments as given to main(), argument 0 (the program) first.
using TArgs = std::vector<std::string>;

// Keeps a copy of main()'s arguments for the lookups below. Call it once at
// start, before any other thread runs.
void SetCommandLine(int argc, const char* const* argv);

// The arguments handed over by SetCommandLine (empty before it).
const TArgs& CommandLine();

// The value of the first argument after argument 0 that is longer than
// `prefix` and begins with it (letters A-Z matched without regard to case):
// the rest of that argument, at most 1000 characters. `def` when none matches.
std::string GetParamValue(const TArgs& args, std::string_view prefix, std::string_view def);

// The same over the arguments handed over by SetCommandLine.
std::string GetParamValue(std::string_view prefix, std::string_view def);

}  // namespace orv
