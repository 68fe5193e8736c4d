#include "uWindowPlaces.h"

#include <algorithm>

namespace orv {
namespace {

// Room between the Update and File buttons when they share one place.
constexpr int kSplitGap = 8;
// Room between the state line and the controls above and below it.
constexpr int kStateLineGap = 8;
// How much of a window that is pushed back into reach stays visible sideways.
constexpr int kMinVisibleWidth = 100;

// `start` moved, as little as possible, so that [start, start + length)
// lies within [low, high); where it cannot, it starts at `low`.
int KeptWithin(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

}  // namespace

TMainLayout LayoutByMode(int fileMode) {
  TMainLayout layout;
  layout.fileShown = fileMode == 2;
  layout.readInfoOnlyShown = fileMode > 0;
  layout.reportShown = fileMode > 0;
  if (layout.fileShown) {
    const int half = layout.btnClose.width / 2;
    layout.btnProg.width = half;
    layout.btnFile.width = half;
    layout.btnFile.left = layout.btnProg.left + layout.btnProg.width + kSplitGap;
  } else {
    layout.btnProg.width = layout.btnClose.width;
  }
  const int above = layout.readInfoOnlyShown ? layout.chkReadInfoOnly.Bottom() : layout.btnClose.Bottom();
  layout.stateLine.top = above + kStateLineGap;
  layout.Panel1.height = layout.stateLine.Bottom() + kStateLineGap;
  return layout;
}

TRect FirstMainFrame(const TRect& mainFrame, std::optional<TRect> reportFrame, const TRect& workArea) {
  const int pairHeight = mainFrame.height + (reportFrame ? reportFrame->height : 0);
  TRect frame = mainFrame;
  frame.left = workArea.left + (workArea.width - mainFrame.width) / 2;
  frame.top = KeptWithin(workArea.top + (workArea.height - pairHeight) / 2, pairHeight, workArea.top,
                         workArea.Bottom());
  return frame;
}

int FirstReportHeight(const TRect& mainFrame, int reportHeight, const TRect& workArea, int lowestHeight) {
  return std::min(reportHeight, std::max(lowestHeight, workArea.Bottom() - mainFrame.Bottom()));
}

TRect DockedReportFrame(const TRect& mainFrame, const TRect& reportFrame, const TRect& workArea,
                        int titleBarHeight) {
  TRect frame = reportFrame;
  frame.left = mainFrame.left;
  frame.top = mainFrame.Bottom();
  frame.top = KeptWithin(frame.top, titleBarHeight, workArea.top, workArea.Bottom());
  const int visible = std::min(kMinVisibleWidth, frame.width);
  frame.left = std::max(workArea.left - frame.width + visible, std::min(frame.left, workArea.Right() - visible));
  return frame;
}

}  // namespace orv
