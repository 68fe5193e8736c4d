#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

#include "Console.h"

namespace orv {
namespace {

static_assert(kExitInterruptedTwice == 128 + SIGINT);

TConsoleInterrupts gHandlers{};

void OnInterrupt(int) {
  if (gHandlers.interrupt()) EndAtOnce(kExitInterruptedTwice);
}

void OnHangUp(int) { gHandlers.hangUp(); }

}  // namespace

void InstallInterruptHandler(const TConsoleInterrupts& interrupts) {
  gHandlers = interrupts;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or a reader that went away (`| head`) must not stop a
  // run halfway and leave the logger erased: what cannot be written is
  // dropped, and the run goes on to its outcome. The bench, which would take
  // new loggers with nobody watching, stops taking them.
  struct sigaction hangUp {};
  hangUp.sa_handler = OnHangUp;
  sigemptyset(&hangUp.sa_mask);
  sigaction(SIGHUP, &hangUp, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool IsInteractiveInput() { return isatty(STDIN_FILENO) != 0; }

bool IsInteractiveError() { return isatty(STDERR_FILENO) != 0; }

bool ErrorTakesCursorMovement() {
  const char* term = std::getenv("TERM");
  return IsInteractiveError() && term != nullptr && std::string_view(term) != "dumb";
}

std::size_t ErrorColumns() {
  struct winsize size {};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void ShowUtf8OnConsole() {}

// _exit is safe in a signal handler.
void EndAtOnce(int status) { _exit(status); }

}  // namespace orv
