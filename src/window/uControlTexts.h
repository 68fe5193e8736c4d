#pragma once
// What both views give the main window's controls beyond their texts: the
// Alt shortcut that each caption marks with "&", the name and the
// description that screen readers read, the file dialog's filters and the
// key that moves the focus to the report window and back. One table, so
// that the Qt and the Win32 window name everything alike.
#include <string>
#include <vector>

#include "config/uComPorts.h"
#include "uMainView.h"

namespace orv {

struct TControlTexts {
  // The caption with its shortcut marked, as both toolkits take it ("&Update":
  // Alt+U); the same text without the "&" is what the window shows. Empty
  // for a control without a caption of its own.
  const char* caption;
  const char* accessibleName;
  const char* accessibleDescription;
};

TControlTexts ControlTexts(TControl control);

// The port box's hint: the port's whole name (the box may cut it) and, where
// the system lists it, its adapter's description on a line of its own.
std::string PortHint(const std::string& port, const std::vector<TSerialPortInfo>& ports);

// The label before the port box, with its shortcut: Alt+P moves the focus to
// the box.
inline constexpr const char* kPortLabelCaption = "Com&port:";

// The file dialog's filters, firmware files first: a name for the user and
// the patterns, separated by ";".
struct TFileFilter {
  const char* name;
  const char* patterns;
};
inline constexpr TFileFilter kFileFilters[] = {
    {"Firmware files", "*.txt;*.hex"},
    {"All files", "*"},
};

// In service mode, where the report window shows, F6 moves the focus from the
// main window to the report and back, as between the panes of a window.
inline constexpr const char* kReportFocusKey = "F6";

}  // namespace orv
