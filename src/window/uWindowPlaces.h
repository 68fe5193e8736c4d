#pragma once
// Where the windows and the main window's controls go. Pure geometry, shared
// by every view: the places are those of the design, in design pixels at 120
// pixels per inch for the main window, and the views scale them to the
// screen.
#include <optional>

namespace orv {

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  bool operator==(const TRect&) const = default;
};

// The main window's controls, their places in its client area and which of
// them the mode shows.
struct TMainLayout {
  TRect Panel1{0, 0, 444, 201};
  TRect Bevel1{0, 0, 444, 10};
  TRect Label1{16, 18, 70, 17};
  TRect cbxPort{96, 14, 329, 24};
  TRect ProgressBar1{16, 57, 409, 33};
  TRect btnProg{50, 107, 141, 41};
  TRect btnFile{126, 107, 65, 41};
  TRect btnClose{250, 107, 139, 41};
  TRect btnCancel{250, 107, 139, 41};  // the place of btnClose, which it takes during a run
  TRect chkReadInfoOnly{32, 168, 145, 17};
  // Below the controls that the mode shows (LayoutByMode), five lines high:
  // at the Linux desktop's usual font (DejaVu Sans 9 pt, wider than the
  // design's) the longest advice with a repeat count takes five. The panel
  // grows to hold it.
  static constexpr int kStateLineRows = 5;
  TRect stateLine{16, 0, 409, kStateLineRows * 17};
  int statusBarHeight = 19;
  bool fileShown = false;          // btnFile and the "File version" entry
  bool readInfoOnlyShown = false;  // chkReadInfoOnly
  bool reportShown = false;        // the report window

  // The client area: the panel above the status bar.
  int ClientWidth() const { return Panel1.width; }
  int ClientHeight() const { return Panel1.height + statusBarHeight; }
  bool operator==(const TMainLayout&) const = default;
};

// The layout for `fileMode` (0 normal mode, 1 service mode, 2 service mode
// with files). With files, "Update" and "File" share the place of "Update",
// each half as wide as "Close", 8 pixels apart; else "Update" is as wide as
// "Close".
TMainLayout LayoutByMode(int fileMode);

// The main window's frame when first shown: centred on the work area. When
// the report window is to show below it, the pair is centred instead, and
// where the pair is higher than the work area the main window goes to its
// top: both fit wherever they can.
TRect FirstMainFrame(const TRect& mainFrame, std::optional<TRect> reportFrame, const TRect& workArea);

// The report window's height when it is first shown below `mainFrame`: its
// own, but where that reaches below the work area, only down to the work
// area's bottom edge, so that its newest lines and its scroll bar are on
// screen; never lower than `lowestHeight`.
int FirstReportHeight(const TRect& mainFrame, int reportHeight, const TRect& workArea, int lowestHeight);

// The report window's frame when the main window has moved: at the main
// window's left edge, right below its frame, with its own size; but never
// where its title bar (the top `titleBarHeight` of it) would be out of the
// work area's reach, so that the user can always take hold of it.
TRect DockedReportFrame(const TRect& mainFrame, const TRect& reportFrame, const TRect& workArea,
                        int titleBarHeight);

}  // namespace orv
