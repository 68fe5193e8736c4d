#include "CliPacing.h"

#include "engine/uOrv7cCommThread.h"
#include "uitext/uNotifyText.h"

namespace orv {

TCliPacing CliPacing() {
  return {&CreateCommThread<TOrv7cCommThread>, std::chrono::milliseconds(kRepeatPauseMs), kBenchPollInterval};
}

}  // namespace orv
