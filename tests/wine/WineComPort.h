#pragma once
// A COM port of a Wine prefix that leads to a pseudo-terminal: Wine opens
// COMn through the link dosdevices/comn, so a Windows program under test
// reaches a native device (the virtual logger, a relay) by that name.
#include <filesystem>
#include <string>

namespace orv::test {

class TWineComPort {
 public:
  // Links the first free COM number from 10 on to `devicePath`. Throws
  // std::runtime_error when the prefix has no dosdevices folder.
  TWineComPort(const std::filesystem::path& prefix, const std::string& devicePath);
  // Removes the link.
  ~TWineComPort();
  TWineComPort(const TWineComPort&) = delete;
  TWineComPort& operator=(const TWineComPort&) = delete;

  // The adapter is unplugged: the port is gone (an open of it finds no such
  // file), while its number stays taken until the destructor, so that no
  // test running beside this one gets it for a port of its own.
  void Unplug();

  // "COM10", as the Windows program names the port.
  const std::string& Name() const { return FName; }

 private:
  std::filesystem::path FLink;
  std::string FName;
};

}  // namespace orv::test
