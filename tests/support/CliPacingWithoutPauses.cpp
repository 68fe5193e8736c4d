// The pacing of the test suite's build of orv7-update: the updater without its
// pauses, a repeat at once, and a bench that asks its ports again after a
// tenth of its second.
#include "UpdaterWithoutPauses.h"
#include "cli/CliPacing.h"

namespace orv {

TCliPacing CliPacing() {
  return {&CreateCommThread<TUpdaterWithoutPauses>, std::chrono::milliseconds(0), kBenchPollInterval / 10};
}

}  // namespace orv
