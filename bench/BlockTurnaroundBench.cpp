// How long one block takes from the moment the updater sends it until its
// echo is back, on an unpaced line: the updater's own cost per block plus the
// pseudo-terminal's and the logger's latency, with nothing of the line's rate
// in it. At 9600 baud a block and its echo need 2 x 139 characters x 10 bits,
// 289.6 ms, on the line; the turnaround on an unpaced line is what an update
// adds on top of that per block.
//   build-perf/bench/orv_bench --benchmark_filter=BM_BlockTurnaround
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchRuns.h"
#include "VirtualLogger.h"
#include "catalogue/uFWVersions.h"
#include "engine/UpdateTiming.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "engine/uExceptions1V0.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"

namespace orv {
namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

// The built-in image this bench writes.
constexpr std::int32_t kBuiltInImage = 1;

// An update of the built-in image through the worker's own transfer layer
// (SendCommand, SendLine: purge, write, read on the real serial port), the
// same messages in the same order as the updater's, with a time stamp before
// and after the exchange of every data block. The info and memory requests
// are left out (they select the image; this one is fixed), and so are the
// fixed pauses.
class TBlockTimingWorker : public TCommThread {
 public:
  TBlockTimingWorker(TNotifyTargetPtr target, const std::string& port, std::vector<double>& turnarounds)
      : TCommThread(std::move(target), 0, port), FTurnarounds(turnarounds) {}

 protected:
  void Pause(std::uint32_t) override {}

  void DoCommand() override {
    EnterBootloader();
    SendLine(CommandRecordLine(kBlProgrammingStart), kProgrammingStartAnswerLength, true);

    const std::int32_t last = GetImageLastLine(kBuiltInImage);
    std::string vectorLine;
    THexRecord record{};
    for (std::int32_t index = 0; index < last; ++index) {
      const std::string line = GetImageLine(kBuiltInImage, index);
      if (!DecodeRecordLine(line, record)) throw EOrv(ecLineUnreadable, index);
      if (record[kRecLength] != kBlockLength || record[kRecType] != kRecordTypeData) continue;
      if (MakeWord(record[kRecAddrHigh], record[kRecAddrLow]) == kVectorBlock) {
        vectorLine = line;
        continue;
      }
      TimedBlock(line, index);
    }
    if (!vectorLine.empty()) TimedBlock(vectorLine, last);

    SendLine(CommandRecordLine(kBlApplicationStart), 0, true);
  }

 private:
  std::uint16_t Identify() {
    SendCommand(true, kCmdIdentify, 0, 0, 0, 0, 0, 0);
    return MakeWord(FRxBuffer[2], FRxBuffer[3]);
  }

  void EnterBootloader() {
    if (Identify() == kClassBootloaderBl3) return;
    SendCommand(false, kCmdBootloaderEntry, 0x81, 0x00, kBootGuardFirst, kBootGuardSecond, 0x00, 0x00);
    if (Identify() != kClassBootloaderBl3) throw EOrv(ecNotAccepted, "still not in the bootloader");
  }

  void TimedBlock(const std::string& line, std::int32_t index) {
    const Clock::time_point sent = Clock::now();
    SendLine(line, kBlockLength, true);
    GetAnswer(FEcho);
    const Clock::time_point echoed = Clock::now();
    if (FEcho != line) throw EOrv(ecEchoMismatch, index);
    FTurnarounds.push_back(Micros(echoed - sent).count());
  }

  std::vector<double>& FTurnarounds;
  std::string FEcho;
};

// The value below which `share` of the sorted samples lie (nearest rank).
double Quantile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(share * static_cast<double>(sorted.size()));
  return sorted[std::min(rank, sorted.size() - 1)];
}

void SetQuantileCounters(benchmark::State& state, std::vector<double> samples, const std::string& name) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (const double sample : samples) sum += sample;
  state.counters[name + "_median_us"] = Quantile(samples, 0.5);
  state.counters[name + "_p99_us"] = Quantile(samples, 0.99);
  state.counters[name + "_max_us"] = samples.empty() ? 0 : samples.back();
  state.counters[name + "_mean_us"] = samples.empty() ? 0 : sum / static_cast<double>(samples.size());
  state.counters["blocks"] = static_cast<double>(samples.size());
}

// Send to echo of every data block of the built-in image, against the
// in-process virtual logger on a pseudo-terminal, unpaced. Each iteration is
// one whole update (about 1600 blocks); the counters are over all blocks of
// all iterations.
void BM_BlockTurnaroundUnpaced(benchmark::State& state) {
  sim::TVirtualLogger logger;
  std::vector<double> turnarounds;
  for (auto _ : state) {
    auto outcome = std::make_shared<TRunOutcome>();
    (new TBlockTimingWorker(outcome, logger.PortPath(), turnarounds))->Start();
    const std::int32_t code = outcome->Wait();
    WaitUntilNoWorkerRuns();
    if (code != ncComplete) {
      state.SkipWithError("update did not complete");
      return;
    }
  }
  SetQuantileCounters(state, turnarounds, "turnaround");
}
BENCHMARK(BM_BlockTurnaroundUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The updater itself, unchanged (only its fixed pauses left out), seen from
// the logger's side: the time from one data block's arrival to the next
// one's. That is the whole cycle of a block on an unpaced line: the echo out
// through the pseudo-terminal, the updater's read, check and next write, and
// the way back in.
void BM_BlockCycleOfTheUpdaterUnpaced(benchmark::State& state) {
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  bool counting = false;
  const std::string blockPrefix = "<- :40";  // a 64-byte record that reached the logger
  sim::TVirtualLogger logger({}, [&](const std::string& text) {
    if (text.compare(0, blockPrefix.size(), blockPrefix) != 0) return;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex);
    if (counting) arrivals.push_back(now);
  });
  std::vector<double> cycles;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      arrivals.clear();
      counting = true;
    }
    gSelectedImage = -1;
    const bool completed = RunUpdateWithoutPauses(logger.PortPath());
    std::lock_guard lock(mutex);
    counting = false;
    if (!completed) {
      state.SkipWithError("update did not complete");
      return;
    }
    for (std::size_t i = 1; i < arrivals.size(); ++i) cycles.push_back(Micros(arrivals[i] - arrivals[i - 1]).count());
  }
  SetQuantileCounters(state, cycles, "cycle");
}
BENCHMARK(BM_BlockCycleOfTheUpdaterUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace orv
