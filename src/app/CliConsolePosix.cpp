#include <unistd.h>

#include <csignal>

#include "CliConsole.h"
#include "CliUpdate.h"

namespace orv {
namespace {

// A shell reports a program killed by SIGINT as 128 + SIGINT; the second
// Ctrl-C ends the program with the same status.
static_assert(kExitInterruptedTwice == 128 + SIGINT);

void OnInterrupt(int) {
  if (RequestInterrupt()) _exit(kExitInterruptedTwice);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool IsInteractiveInput() { return isatty(STDIN_FILENO) != 0; }

bool IsInteractiveError() { return isatty(STDERR_FILENO) != 0; }

}  // namespace orv
