/*
 * Supplies TOrv7cCommThread workers and both pauses; the initializers follow TCliPacing's field
 * order.
 */
#include "CliPacing.h"

#include "Bench.h"
#include "uNotifyText.h"
#include "uOrv7cCommThread.h"

namespace orv {

TCliPacing CliPacing() {
  return {&CreateCommThread<TOrv7cCommThread>, std::chrono::milliseconds(kRepeatPauseMs), kBenchPollInterval};
}

}  // namespace orv
