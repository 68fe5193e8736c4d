#include "uNotificationHold.h"

#include <QCoreApplication>

#include "uGuiNotify.h"

namespace orv {

void TNotificationHold::Release() {
  // Posted, not handled here: whatever arrived meanwhile is handled from the
  // event loop, not from inside the code that opened the dialog.
  if (--FCount == 0) QCoreApplication::postEvent(&FWindow, new QEvent(kCmCommNotify));
}

}  // namespace orv
