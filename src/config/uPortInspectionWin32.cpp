// Windows backend of the port inspection: a COM port is opened to see
// whether it opens, as an update would open it. Windows shows neither which
// program holds a port nor udev's rules, so the rest stays empty.
#include "engine/UpdateTiming.h"
#include "link/SerialPort.h"
#include "uPortInspection.h"

namespace orv {

TPortInspection InspectPort(const std::string& port) {
  TPortInspection inspection;
  inspection.port = port;
  inspection.opened = true;
  const TPortHandle handle = OpenComPort(port, kLineBaudRate);
  if (handle == kInvalidPortHandle) inspection.refusal = LastOpenFailure(port);
  CloseComPort(handle);
  return inspection;
}

TUsbDevicesInspection InspectUsbDevices() { return {}; }

}  // namespace orv
