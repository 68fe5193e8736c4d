/*
 * Both requests set the cancel flag and share one counter; they differ only in the count that ends
 * the program.
 */
#include "Interrupts.h"

#include "engine/uCommThread.h"

namespace orv {

std::atomic<int> gInterrupts{0};
std::atomic<bool> gHungUp{false};
namespace {

bool Interrupt(int interruptThatEnds) {
  gCancel = true;
  // With a limit of 2, the first call gives 1 >= 2, false; the second gives true.
  return ++gInterrupts >= interruptThatEnds;
}

}  // namespace

bool RequestInterrupt() { return Interrupt(2); }

bool RequestBenchInterrupt() { return Interrupt(3); }

void HangUp() { gHungUp = true; }

}  // namespace orv
