#pragma once
#include <string>
#include <vector>

#include "uAdapterDescription.h"

// The serial ports of USB serial adapters, for the port box and for the
// command line's choice of a port. One backend per operating system
// (uComPortsUdev.cpp, uComPortsWin32.cpp).
namespace orv {

struct TSerialPortInfo {
  std::string name;         // what the user types and OpenComPort takes: /dev/ttyUSB0, COM3
  std::string description;  // the adapter as the system knows it; may be empty
  // Where the adapter is plugged in, which stays when it comes back under
  // another name: the USB path on Linux ("1-2.4"), the location path of its
  // USB device on Windows; empty where the system does not tell.
  std::string location{};
  // What the system knows of the adapter, parts of which `description` words.
  TAdapterIdentity adapter{};
};

// Replaces the content of `list` by the ports of the USB serial adapters now
// attached, in the order the system lists them (not sorted). Empty when the
// system offers no list; never fails.
void ListComPorts(std::vector<TSerialPortInfo>& list);

}  // namespace orv
