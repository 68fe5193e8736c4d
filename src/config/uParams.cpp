/*
 * Keeps one process-wide copy of the arguments and finds an option's value in it, or in a list the
 * caller passes, by a scan that stops at the first match.
 */
#include "uParams.h"

#include <cstddef>

#include "link/AsciiFold.h"

namespace orv {
namespace {

constexpr std::size_t kMaxValueLength = 1000;

TArgs& StoredArgs() {
  static TArgs args;
  return args;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) { StoredArgs().assign(argv, argv + argc); }

const TArgs& CommandLine() { return StoredArgs(); }

std::string GetParamValue(const TArgs& args, std::string_view prefix, std::string_view def) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A bare prefix is passed over: "mf: mf:+" gives "+".
    if (arg.size() > prefix.size() && StartsWithFolded<char>(arg, prefix)) {
      return std::string(arg.substr(prefix.size(), kMaxValueLength));
    }
  }
  return std::string(def);
}

std::string GetParamValue(std::string_view prefix, std::string_view def) {
  return GetParamValue(CommandLine(), prefix, def);
}

}  // namespace orv
