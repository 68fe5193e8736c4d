/*
 * Fixes the worker factory and pauses at link time.
 */
#include "CliPacing.h"

#include "engine/uOrv7cCommThread.h"
#include "run/RunLoop.h"

namespace orv {

TCliPacing CliPacing() {
  // Swapped pauses would still compile.
  return {&CreateCommThread<TOrv7cCommThread>, kRepeatPause, kBenchPollInterval};
}

}  // namespace orv
