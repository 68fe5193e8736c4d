#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "uEndSignals.h"

namespace orv {
namespace {

constexpr std::array kEndSignals{SIGTERM, SIGINT};

// The socket pair's ends: the handler writes, the event loop reads. Plain
// ints, since a handler may touch nothing else.
int gWriteEnd = -1;
int gReadEnd = -1;
std::array<struct sigaction, kEndSignals.size()> gFormerActions{};

void OnEndSignal(int /*signal*/) {
  // write() is async-signal-safe; the errno of the code that was interrupted
  // must survive it. A full socket already holds a request that waits.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gWriteEnd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    // The program still runs; a signal then ends it as it would any program.
    std::perror("orv7-update-gui: no handling of SIGTERM and SIGINT");
    return;
  }
  gWriteEnd = ends[0];
  gReadEnd = ends[1];
  FNotifier = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TEndSignals::ReadSignals);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // A read or a wait that the signal interrupts goes on.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) sigaction(kEndSignals[i], &action, &gFormerActions[i]);
}

TEndSignals::~TEndSignals() {
  if (!FNotifier) return;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) sigaction(kEndSignals[i], &gFormerActions[i], nullptr);
  delete FNotifier;
  close(gReadEnd);
  close(gWriteEnd);
  gReadEnd = gWriteEnd = -1;
}

void TEndSignals::ReadSignals() {
  char bytes[16];
  ssize_t count;
  while ((count = read(gReadEnd, bytes, sizeof bytes)) > 0) {
    // A slot may end the program's windows; each signal is one request.
    for (ssize_t i = 0; i < count; ++i) emit Received();
  }
}

}  // namespace orv
