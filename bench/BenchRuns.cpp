/*
 * Runs an update worker to its end on behalf of a benchmark, which blocks on the posted outcome
 * and then on the worker's thread, and builds command records.
 */
#include "BenchRuns.h"

#include <chrono>
#include <memory>
#include <thread>

#include "engine/uCommThread.h"
#include "link/BootloaderProtocol.h"
#include "link/HexRecord.h"

namespace orv::bench {

void TRunOutcome::Post(std::int32_t code, std::int32_t) {
  if (code != ncComplete && code != ncFailed && code != ncRepeat) return;
  std::lock_guard lock(FMutex);
  FCode = code;
  FDone.notify_all();
}

std::int32_t TRunOutcome::Wait() {
  std::unique_lock lock(FMutex);
  // An outcome posted before this wait still counts; FCode is never reset to -1, so each run needs
  // a fresh object.
  FDone.wait(lock, [&] { return FCode >= 0; });
  return FCode;
}

void WaitUntilNoWorkerRuns() {
  while (TCommThread::AnyWorkerRunning()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool RunUpdateWithoutPauses(const std::string& port) {
  auto outcome = std::make_shared<TRunOutcome>();
  CreateCommThread<TUpdaterWithoutPauses>(outcome, 0, port);
  const std::int32_t code = outcome->Wait();
  WaitUntilNoWorkerRuns();
  return code == ncComplete;
}

std::string CommandRecordLine(std::uint8_t code) {
  // Length 1, two zero address bytes, type, code: encoded, 2 x 1 + 11 = 13 characters.
  const std::uint8_t record[] = {1, 0, 0, kRecordTypeCommand, code};
  std::string line;
  EncodeRecordLine(record, line);
  return line;
}

}  // namespace orv::bench
