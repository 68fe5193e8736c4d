// The pacing of the test suite's build of orv7-update: the updater without its
// pauses, and a repeat at once.
#include "CliPacing.h"
#include "UpdaterWithoutPauses.h"

namespace orv {

TCliPacing CliPacing() { return {&CreateCommThread<TUpdaterWithoutPauses>, std::chrono::milliseconds(0)}; }

}  // namespace orv
