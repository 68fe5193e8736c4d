#pragma once
#include <cstdint>

// The device-change broadcast on Windows (WM_DEVICECHANGE, 0x0219).
namespace orv {

// True when the broadcast says that a port arrived (DBT_DEVICEARRIVAL) or was
// removed (DBT_DEVICEREMOVECOMPLETE). `wParam` is the event code, `lParam` the
// message's pointer to its DEV_BROADCAST_HDR; the header is read only for those
// two events, as other events may carry no header.
bool IsPortChange(std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace orv
