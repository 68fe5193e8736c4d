#pragma once
// The windows' places (window/uWindowPlaces.h) in Qt's terms and back.
#include <QRect>

#include "window/uWindowPlaces.h"

namespace orv {

inline QRect ToQRect(const TRect& r) { return {r.left, r.top, r.width, r.height}; }
inline TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

}  // namespace orv
