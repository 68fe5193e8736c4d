// The device's end of the test line off Windows: the master side of a
// pseudo-terminal whose port side the code under test opens.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "PortPeer.h"

namespace orv::test {

const char* const kNotASerialPort = "/dev/null";

const char* LineCannotShow(TLineLimit) { return nullptr; }

namespace {

int Fd(std::uintptr_t handle) { return static_cast<int>(static_cast<std::intptr_t>(handle)); }
constexpr std::uintptr_t kClosed = static_cast<std::uintptr_t>(-1);

}  // namespace

TDeviceEnd::TDeviceEnd() {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Only the code under test keeps the port side open.
  close(slave);
  FHandle = static_cast<std::uintptr_t>(master);
  FPortName = name;
}

TDeviceEnd::~TDeviceEnd() { Close(); }

std::size_t TDeviceEnd::Read(std::uint8_t* buffer, std::size_t size) {
  if (FHandle == kClosed) return 0;
  pollfd pfd{Fd(FHandle), POLLIN, 0};
  if (poll(&pfd, 1, 10) <= 0) return 0;
  if (!(pfd.revents & POLLIN)) {
    // No port side open yet (or any more): the master reports a hang-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
  }
  const ssize_t n = read(Fd(FHandle), buffer, size);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool TDeviceEnd::Write(const std::uint8_t* data, std::size_t size) {
  std::size_t sent = 0;
  while (FHandle != kClosed && sent < size) {
    const ssize_t n = write(Fd(FHandle), data + sent, size - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return sent == size;
}

void TDeviceEnd::Close() {
  if (FHandle == kClosed) return;
  close(Fd(FHandle));
  FHandle = kClosed;
}

}  // namespace orv::test
