#include "UsbPath.h"

namespace orv {

// The port list of Windows names no USB location; finding it would take the
// setup API's device tree, which the command line does not use.
std::string UsbPathOfPort(const std::string&) { return {}; }

}  // namespace orv
