// Preloaded into Wine (LD_PRELOAD) by the Windows tests: a pseudo-terminal has
// no modem lines, so Wine's EscapeCommFunction(SETDTR) fails on a COM port
// mapped to one, and the updater rightly gives up on such a port. This library
// answers the modem-control ioctls on terminals that lack them as a port with
// modem lines would: DTR and RTS are remembered per descriptor, and the lines
// from the other side (CTS, DSR, carrier) read as on.
//
// It also keeps PurgeComm(PURGE_TXCLEAR) from reaching back in time. On a port,
// the bytes it discards are those the UART has not sent yet; on a
// pseudo-terminal, Wine's tcflush(TCOFLUSH) discards bytes already handed to
// the other side but not yet moved to its read queue by the kernel, so a frame
// written just before the next frame's purge could vanish on a busy machine.
// On a terminal without modem lines the output part of a flush is skipped.
//
// Every other call, and every port that has modem lines, goes to the C
// library unchanged.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <unordered_map>

namespace {

using TIoctl = int (*)(int, unsigned long, ...);

using TTcflush = int (*)(int, int);

TIoctl RealIoctl() {
  static const auto real = reinterpret_cast<TIoctl>(dlsym(RTLD_NEXT, "ioctl"));
  return real;
}

TTcflush RealTcflush() {
  static const auto real = reinterpret_cast<TTcflush>(dlsym(RTLD_NEXT, "tcflush"));
  return real;
}

bool LacksModemLines(int fd) {
  int bits = 0;
  return isatty(fd) && RealIoctl()(fd, TIOCMGET, &bits) != 0 && errno == ENOTTY;
}

std::mutex gMutex;
std::unordered_map<int, int> gLines;  // descriptor to its TIOCM_DTR | TIOCM_RTS bits

bool IsModemControl(unsigned long request) {
  return request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET;
}

int Emulate(int fd, unsigned long request, int* bits) {
  constexpr int kOwnLines = TIOCM_DTR | TIOCM_RTS;
  constexpr int kOtherSide = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
  std::lock_guard lock(gMutex);
  int& lines = gLines[fd];
  switch (request) {
    case TIOCMBIS: lines |= *bits & kOwnLines; break;
    case TIOCMBIC: lines &= ~*bits; break;
    case TIOCMSET: lines = *bits & kOwnLines; break;
    case TIOCMGET: *bits = lines | kOtherSide; break;
  }
  return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int result = RealIoctl()(fd, request, argument);
  if (result == 0 || !IsModemControl(request) || errno != ENOTTY || !isatty(fd) || argument == nullptr) return result;
  return Emulate(fd, request, static_cast<int*>(argument));
}

extern "C" int tcflush(int fd, int queue) {
  if (queue == TCIFLUSH || !LacksModemLines(fd)) return RealTcflush()(fd, queue);
  return queue == TCIOFLUSH ? RealTcflush()(fd, TCIFLUSH) : 0;
}
