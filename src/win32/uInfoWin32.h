#pragma once
// The overview of the firmware images on Windows ("Overview", TfrmInfo): a
// modal list in details view, one row per image under the six column
// headers, with an "OK" button below it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "window/uMainView.h"

namespace orv::win32 {

// The ids by which the overview's controls are found.
enum TInfoControlId : int {
  idListView1 = 300,
  idButton1 = IDOK,  // "OK": Enter presses it, and it closes the list with the result OK
};

// Shows the overview over `owner` and returns when the user has closed it.
// Its columns fit their widest text, header included, plus 5 pixels; its
// client area is as wide as the columns plus 30; it opens at the overview's
// left and top with its outer height. The focus starts on "OK".
void ShowOverviewModal(HWND owner, const TOverview& overview);

}  // namespace orv::win32
