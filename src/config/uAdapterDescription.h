#pragma once
#include <string>

// The description of a USB serial adapter in the port list, the same on every
// system: the rules of each system gather what it knows of the adapter into a
// TAdapterIdentity (uUdev.h, uWinPortRules.h), and this unit words it.
namespace orv {

// What the system knows of an adapter; empty where it knows nothing.
struct TAdapterIdentity {
  std::string maker;      // "FTDI"
  std::string model;      // "FT232R USB UART"
  std::string serial;     // the USB serial number: "A50285BI"
  std::string vendorId;   // four hex digits in small letters, as in sysfs: "0403"
  std::string productId;  // "6001"
};

// "FTDI FT232R USB UART, serial A50285BI, USB 0403:6001", leaving out what is
// unknown; empty when nothing is known.
std::string DescribeAdapter(const TAdapterIdentity& adapter);

}  // namespace orv
