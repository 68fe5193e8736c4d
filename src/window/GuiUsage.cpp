/*
 * Composes the texts that answer --help and --version and returns them without showing them, so
 * the caller decides where they go.
 */
#include "GuiUsage.h"

#include "config/uServiceMode.h"
#include "config/uStartOptions.h"

namespace orv {
namespace {

std::string GuiUsage() {
  // Line breaks and quotes inside the raw strings are part of the text, and a closing parenthesis
  // directly before a quote ends one.
  return R"(Usage: orv7-update-gui [options] )" + std::string(kStartOptionsSynopsis) + R"(

Updates the firmware of an Orv7WD data logger connected through a USB serial
adapter, in a window: type or choose the port in the "Comport:" box, press
"Update" and answer "Yes". The bar and the window's title show the progress, a
box the outcome. "Info" > "Firmware" lists the firmware images the program
carries. orv7-update does the same from the command line.

Options:
  -h, --help            show this text
      --version         show the program's version
Service mode only (normal mode ignores them):
)" + StartOptionsUsage(R"(enable firmware files (the "File" button and "Info" > "File version"))") +
         R"(With mf:+ the window starts with "F" in its status bar.
)";
}

}  // namespace

std::optional<std::string> InformationAnswer(const TArgs& args, std::string_view toolkitOptions) {
  // The first match decides: "--version --help" answers with the version. Other arguments are
  // passed over without a complaint.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::string answer = GuiUsage();
      // The usage text ends its own last line, so this line break leaves a blank line between the
      // two.
      if (!toolkitOptions.empty()) answer.append("\n").append(toolkitOptions);
      return answer + "\n" + ServiceModeHelp();
    }
    if (args[i] == "--version") return std::string(kGuiProgram) + ' ' + ORV_VERSION + '\n';
  }
  return std::nullopt;
}

}  // namespace orv
