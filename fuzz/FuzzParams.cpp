// Splits the input at NUL bytes into a command line (argument 0 the program)
// and looks up every option the program knows, with and without service mode
// (bit 0 of the first byte). Besides not crashing: a value is cut at 1000
// characters, the stored command line answers as the list it was made from,
// and normal mode ignores every service option.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "config/uParams.h"
#include "config/uStartOptions.h"
#include "engine/uOptions.h"

namespace {

using orv::fuzz::Require;

constexpr std::string_view kPrefixes[] = {"cc:", "cf:", "ci:", "cp:", "mf:", "f:"};
constexpr std::string_view kDefaults[] = {"", "-"};
constexpr std::size_t kMaxValueLength = 1000;

orv::TArgs SplitArguments(std::string_view text) {
  orv::TArgs args;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\0', start);
    args.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return args;
    start = end + 1;
  }
}

void CheckLookups(const orv::TArgs& args) {
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  orv::SetCommandLine(static_cast<int>(argv.size()), argv.data());

  for (const auto prefix : kPrefixes) {
    for (const auto def : kDefaults) {
      const std::string value = orv::GetParamValue(args, prefix, def);
      Require(value == def || (!value.empty() && value.size() <= kMaxValueLength),
              "a value found is not empty and at most 1000 characters");
      Require(orv::GetParamValue(prefix, def) == value, "the stored command line answers as its list");
    }
  }
}

void CheckStartOptions(bool serviceMode, const orv::TArgs& args) {
  const bool platformCheckOff = orv::ApplyStartOptions(serviceMode, args);
  if (serviceMode) {
    Require(orv::gFileMode == 1 || orv::gFileMode == 2, "service mode has file mode 1 or 2");
    return;
  }
  Require(!platformCheckOff && orv::gFileMode == 0 && orv::gCheckClass && orv::gCheckModel && orv::gCheckUpdateId,
          "normal mode ignores the service options");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool serviceMode = (data[0] & 1) != 0;
  const orv::TArgs args = SplitArguments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  CheckLookups(args);
  CheckStartOptions(serviceMode, args);
  return 0;
}
