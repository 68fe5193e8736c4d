// How close an update comes to the limit of the serial line, and what the
// link's own work costs. Run: build/bench/orv_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <thread>

#include "BenchRuns.h"
#include "VirtualLogger.h"
#include "catalogue/uFWVersions.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "link/Crc8.h"
#include "link/HexRecord.h"
#include "run/UpdateEstimate.h"

namespace orv {
namespace {

using namespace bench;

// Characters on the line for one update of `blocks` data blocks (the vector
// block among them), both directions: frames and requests with their answers,
// and 139 characters out and back for every block.
double LineCharacters(int blocks) {
  constexpr int kFrames = 2 * 8 + 16 + 8 + 16 + 16;  // wake-up, identify, entry, identify, final identify
  constexpr int kRequests = (13 + 23) + (13 + 139) + (13 + 15) + 13;  // info, memory, programming start, start
  return kFrames + kRequests + blocks * 2.0 * kMaxRecordLine;
}

constexpr std::int32_t kVectorBlockLine = 473;

// The built-in image's first data blocks and its vector block, `blocks` in
// all, as a loaded file, so that a paced run stays short.
void SelectPartOfTheBuiltInImage(int blocks) {
  gFileHeader = GetImageHeader(1);
  gFileLines.clear();
  for (std::int32_t index = 0; index < blocks - 1; ++index) gFileLines.push_back(GetImageLine(1, index));
  gFileLines.push_back(GetImageLine(1, kVectorBlockLine));
  gFileLines.push_back(":00000001FF");
}

// The whole built-in image against an unpaced logger: the updater's own cost.
void BM_WholeImageUnpaced(benchmark::State& state) {
  sim::TVirtualLogger logger;
  for (auto _ : state) {
    gSelectedImage = -1;
    if (!RunUpdateWithoutPauses(logger.PortPath())) state.SkipWithError("update did not complete");
  }
  state.counters["blocks_per_s"] =
      benchmark::Counter(static_cast<double>(GetImageLastLine(1)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeImageUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime();

// A short image against a logger paced at the line rate: the ratio of the
// time taken to the time the characters need on the line (1.0 is the limit).
void BM_PartOfTheImageAtLineRate(benchmark::State& state) {
  const int blocks = 40;
  const auto baud = static_cast<std::uint32_t>(state.range(0));
  sim::TVirtualLoggerConfig config;
  config.baud = baud;
  sim::TVirtualLogger logger(config);
  SelectPartOfTheBuiltInImage(blocks);
  for (auto _ : state) {
    gSelectedImage = 0;
    if (!RunUpdateWithoutPauses(logger.PortPath())) state.SkipWithError("update did not complete");
  }
  const double lineSeconds = LineCharacters(blocks) * 10.0 / baud;
  state.counters["line_limit_ratio"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * lineSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartOfTheImageAtLineRate)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// When the notifications of a run came, from ncUpdateBegins to the outcome.
class TTimedRun : public TNotifyTarget {
 public:
  using Clock = std::chrono::steady_clock;

  void Post(std::int32_t code, std::int32_t value) override {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(FMutex);
    if (code == ncUpdateBegins) {
      begins = now;
      source = gSelectedImage;
    } else if (code == ncProgress) {
      progress[value] = now;
    } else if (code == ncImageWritten) {
      imageWritten = now;
    } else if (code == ncComplete || code == ncFailed || code == ncRepeat) {
      end = now;
      outcome = code;
      FDone.notify_all();
    }
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return outcome >= 0; });
  }

  // Written under the mutex until the outcome; read after Wait.
  Clock::time_point begins{};
  Clock::time_point end{};
  Clock::time_point imageWritten{};
  std::int32_t source = -1;
  std::int32_t outcome = -1;
  std::map<std::int32_t, Clock::time_point> progress;

 private:
  std::mutex FMutex;
  std::condition_variable FDone;
};

// The estimate of TUpdateEstimate against a measured update: the real worker
// with its real pauses, the real serial code on a pseudo-terminal, the logger
// paced at 9600 baud. Argument 0: the whole built-in image (about 8 minutes);
// N: its first N - 1 blocks and the vector block as a loaded file. Counters:
// the estimate and the measured time from ncUpdateBegins to the outcome, the
// error in per cent of the measurement, the time per exchange beyond the
// line (turnaround_ms: the logger's and the pseudo-terminal's latency), and
// the worst error of the remaining time at the percentages posted.
//   build-bench/bench/orv_bench --benchmark_filter=BM_UpdateAgainstTheEstimate/0
void BM_UpdateAgainstTheEstimate(benchmark::State& state) {
  const auto blocks = static_cast<int>(state.range(0));
  sim::TVirtualLoggerConfig config;
  config.baud = 9600;
  sim::TVirtualLogger logger(config);
  if (blocks > 0) SelectPartOfTheBuiltInImage(blocks);
  std::shared_ptr<TTimedRun> run;
  for (auto _ : state) {
    gSelectedImage = blocks > 0 ? 0 : -1;
    run = std::make_shared<TTimedRun>();
    CreateCommThread<TOrv7cCommThread>(run, 0, logger.PortPath());
    run->Wait();
    WaitUntilNoWorkerRuns();
    if (run->outcome != ncComplete) state.SkipWithError("update did not complete");
  }
  if (!run || run->outcome != ncComplete) return;

  using Seconds = std::chrono::duration<double>;
  const TUpdateEstimate estimate(run->source);
  const double estimated = Seconds(estimate.Total()).count();
  const double measured = Seconds(run->end - run->begins).count();
  double worstRemaining = 0;
  auto compare = [&](std::chrono::milliseconds estimated, TTimedRun::Clock::time_point at) {
    const double error = Seconds(estimated).count() - Seconds(run->end - at).count();
    if (std::abs(error) > std::abs(worstRemaining)) worstRemaining = error;
  };
  for (const auto& [percent, at] : run->progress) compare(estimate.RemainingAt(percent), at);
  compare(estimate.AfterImage(), run->imageWritten);
  // The programming start, every block, the final identify.
  const double exchanges = estimate.Blocks() + 2.0;
  state.counters["estimate_s"] = estimated;
  state.counters["measured_s"] = measured;
  state.counters["error_pct"] = (estimated - measured) / measured * 100;
  state.counters["turnaround_ms"] = (measured - estimated) / exchanges * 1000;
  state.counters["remaining_worst_s"] = worstRemaining;
}
BENCHMARK(BM_UpdateAgainstTheEstimate)->Arg(0)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_Crc8OfAFrame(benchmark::State& state) {
  const std::uint8_t frame[7] = {0x81, 0, 0x66, 0x17, 0x01, 0x34, 0};
  for (auto _ : state) benchmark::DoNotOptimize(Crc8(frame, 7));
}
BENCHMARK(BM_Crc8OfAFrame);

void BM_DecodeABlock(benchmark::State& state) {
  const std::string line = GetImageLine(1, 0);
  THexRecord record{};
  for (auto _ : state) benchmark::DoNotOptimize(DecodeRecordLine(line, record));
}
BENCHMARK(BM_DecodeABlock);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
