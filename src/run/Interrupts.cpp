#include "Interrupts.h"

#include "engine/uCommThread.h"

namespace orv {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gInterrupts{0};
std::atomic<bool> gHungUp{false};
std::atomic<int> gInterruptThatEnds{2};

bool RequestInterrupt() {
  gInterrupted = true;
  gCancel = true;
  return ++gInterrupts >= gInterruptThatEnds;
}

void HangUp() { gHungUp = true; }

}  // namespace orv
