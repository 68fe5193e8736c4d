#include "CliPacing.h"

#include "uitext/uNotifyText.h"
#include "engine/uOrv7cCommThread.h"

namespace orv {

TCliPacing CliPacing() {
  return {&CreateCommThread<TOrv7cCommThread>, std::chrono::milliseconds(kRepeatPauseMs), kBenchPollInterval};
}

}  // namespace orv
