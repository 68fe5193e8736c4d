#pragma once
// The updater without its pauses (the wake-up, between attempts, and the
// 500 ms and 4000 ms around the application start): what is left is the
// conversation on the line. For the benchmarks and for the tests whose subject
// is not the pauses; no program of ours creates it.
#include <cstdint>

#include "engine/uOrv7cCommThread.h"

namespace orv {

class TUpdaterWithoutPauses : public TOrv7cCommThread {
 public:
  using TOrv7cCommThread::TOrv7cCommThread;

 protected:
  void Pause(std::uint32_t) override {}
};

}  // namespace orv
