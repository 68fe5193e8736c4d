// What reading a block's echo costs the updater's thread in CPU time at the
// line rate, with the real serial code (ComWrite, ComRead) on a pseudo-
// terminal against a virtual logger paced at 9600 baud. A paced logger hands
// over each character when it has passed the line, as a UART does, so a read
// that waits for 139 characters wakes up for nearly every one of them.
//
// Argument 0: as the updater reads, ComRead at once after the block went out.
// Argument 1: the same ComRead after sleeping for the line time of the block
// and its echo (less two characters), so that the echo is nearly all there
// when the read starts: what a read that waits for the line would cost.
//
// The CPU column is the reading thread's CPU time per block; the counters give
// the wall time per block against the 289.6 ms of the line.
//   build-perf/bench/orv_bench --benchmark_filter=BM_EchoReadAtLineRate
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "BenchRuns.h"
#include "VirtualLogger.h"
#include "catalogue/uFWVersions.h"
#include "engine/UpdateTiming.h"
#include "link/BootloaderProtocol.h"
#include "link/HexRecord.h"
#include "link/SerialPort.h"

namespace orv {
namespace {

using bench::CommandRecordLine;

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBuiltInImage = 1;

// Sends `line` and reads an answer of `answerLength` characters; false when
// it did not all come.
bool Exchange(TPortHandle port, const std::string& line, std::uint32_t answerLength, std::string& answer,
              std::chrono::microseconds sleepFirst = {}) {
  std::uint32_t written = 0;
  if (!ComPurge(port)) return false;
  if (!ComWrite(port, reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::uint32_t>(line.size()),
                written) ||
      written != line.size())
    return false;
  if (sleepFirst.count() > 0) std::this_thread::sleep_for(sleepFirst);
  answer.assign(answerLength, '\0');
  std::uint32_t received = 0;
  if (!ComRead(port, reinterpret_cast<std::uint8_t*>(answer.data()), answerLength, received)) return false;
  return received == answerLength;
}

void BM_EchoReadAtLineRate(benchmark::State& state) {
  const bool waitForTheLine = state.range(0) != 0;
  sim::TVirtualLoggerConfig config;
  config.baud = kLineBaudRate;
  config.startInBl3 = true;
  sim::TVirtualLogger logger(config);
  const TPortHandle port = OpenComPort(logger.PortPath(), kLineBaudRate);
  if (port == kInvalidPortHandle) {
    state.SkipWithError("cannot open the logger's port");
    return;
  }
  std::string answer;
  if (!Exchange(port, CommandRecordLine(kBlProgrammingStart), RecordLineLength(kProgrammingStartAnswerLength),
                answer)) {
    CloseComPort(port);
    state.SkipWithError("no answer to the programming start");
    return;
  }

  const auto characterTime = std::chrono::microseconds(1'000'000 * kBitsPerCharacter / kLineBaudRate);
  const auto lineTime = 2 * kMaxRecordLine * characterTime;
  const auto sleepFirst = waitForTheLine ? lineTime - 2 * characterTime : std::chrono::microseconds{};
  std::int32_t index = 0;
  Clock::duration wall{};
  for (auto _ : state) {
    const std::string line = GetImageLine(kBuiltInImage, index++);
    const Clock::time_point start = Clock::now();
    if (!Exchange(port, line, kMaxRecordLine, answer, sleepFirst) || answer != line) {
      state.SkipWithError("no echo, or another one");
      break;
    }
    wall += Clock::now() - start;
  }
  CloseComPort(port);
  const double blocks = static_cast<double>(state.iterations());
  state.counters["wall_per_block_ms"] = std::chrono::duration<double, std::milli>(wall).count() / blocks;
  state.counters["line_per_block_ms"] = std::chrono::duration<double, std::milli>(lineTime).count();
}
BENCHMARK(BM_EchoReadAtLineRate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace
}  // namespace orv
