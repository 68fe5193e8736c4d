// orv-com-pair PREFIX: two pseudo-terminals joined back to back and mapped as
// two COM ports of the Wine prefix, so that a Windows test program holds both
// ends of one serial line. Prints "COMa COMb" on its first line, relays every
// byte unchanged in both directions until SIGTERM or SIGINT, then removes the
// two ports.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <iostream>
#include <optional>

#include "WineComPort.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

// One pseudo-terminal in raw mode. Its port side stays open here too, so the
// master never reports a hang-up while the Windows side closes and reopens
// the port between tests; this end never reads from it.
struct TPty {
  int master = -1;
  int port = -1;
  std::string path;
};

std::optional<TPty> OpenRawPty() {
  TPty pty;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&pty.master, &pty.port, name, &raw, nullptr) != 0) return std::nullopt;
  pty.path = name;
  return pty;
}

// Moves what is waiting on `from` to `to`; false when `from` is gone.
bool Relay(int from, int to) {
  std::array<char, 4096> buffer;
  const ssize_t n = read(from, buffer.data(), buffer.size());
  if (n <= 0) return false;
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = write(to, buffer.data() + sent, static_cast<std::size_t>(n - sent));
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orv-com-pair WINEPREFIX\n";
    return 2;
  }
  const auto a = OpenRawPty();
  const auto b = OpenRawPty();
  if (!a || !b) {
    std::cerr << "orv-com-pair: no pseudo-terminal to be had\n";
    return 1;
  }
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  try {
    const orv::test::TWineComPort portA(argv[1], a->path);
    const orv::test::TWineComPort portB(argv[1], b->path);
    std::cout << portA.Name() << ' ' << portB.Name() << std::endl;
    std::array<pollfd, 2> fds{{{a->master, POLLIN, 0}, {b->master, POLLIN, 0}}};
    while (!gStop) {
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if ((fds[0].revents & POLLIN) && !Relay(a->master, b->master)) break;
      if ((fds[1].revents & POLLIN) && !Relay(b->master, a->master)) break;
    }
  } catch (const std::exception& e) {
    std::cerr << "orv-com-pair: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
