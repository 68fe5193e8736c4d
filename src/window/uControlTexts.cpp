/*
 * Supplies the fixed wording of the main window's controls and composes the port box's hint.
 * Neither function keeps any state, and the table's texts are string literals, so the pointers
 * handed out stay valid as long as the program runs.
 */
#include "uControlTexts.h"

#include <algorithm>

namespace orv {

TControlTexts ControlTexts(TControl control) {
  switch (control) {
    case TControl::PortBox:
      return {"", "Serial port", "The serial port of the logger's adapter: pick one from the list or type its name"};
    case TControl::Update:
      return {"&Update", "Update", "Writes the firmware to the logger on the chosen port"};
    case TControl::File:
      return {"&File", "File", "Writes the firmware from a file that you choose to the logger"};
    case TControl::Close:
      return {"&Close", "Close", "Closes the program"};
    case TControl::Cancel:
      return {"&Cancel", "Cancel", "Stops the update at its next transfer; the logger is left in its bootloader"};
    case TControl::ReadInfoOnly:
      return {"&Read info only", "Read info only", "Only identifies the logger and chooses the image; writes nothing"};
    case TControl::FileVersionEntry:
      return {"File version", "File version", "Shows the version of a firmware file"};
    case TControl::ProgressBar:
      return {"", "Progress", "How much of the firmware is written"};
    case TControl::StateLine:
      return {"", "Logger state", "The logger's state and what to do, the time left and the repeats"};
    case TControl::StatusBar:
      return {"", "Status", "The last step of the update"};
  }
  // Reached only for a value without a case above. The texts are empty rather than null, so a
  // caller can use the pointers unchecked.
  return {"", "", ""};
}

std::string PortHint(const std::string& port, const std::vector<TSerialPortInfo>& ports) {
  // The name must match exactly, so a typed "com3" does not find a listed "COM3" and the hint is
  // the typed text alone.
  const auto listed =
      std::find_if(ports.begin(), ports.end(), [&](const TSerialPortInfo& info) { return info.name == port; });
  // The test for the end comes first, because `listed` may be read only when a port was found.
  if (listed == ports.end() || listed->description.empty()) return port;
  return port + "\n" + listed->description;
}

}  // namespace orv
