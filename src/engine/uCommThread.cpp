#include "uCommThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "UpdateTiming.h"
#include "link/CommandFrame.h"
#include "link/Crc8.h"
#include "link/HexRecord.h"
#include "uExceptions1V0.h"
#include "uStopSignal.h"

namespace orv {

std::atomic<bool> gCancel{false};
TCommThreadClass gCommThreadClass = nullptr;

namespace {

constexpr int kAttempts = 5;
constexpr std::uint32_t kRetryPauseMs = 100;
constexpr std::uint32_t kWakeUpPauseMs = 100;

// The running workers, counted so that a program can wait for them before it
// ends.
class TWorkerRegistry {
 public:
  void Add() {
    std::lock_guard lock(FMutex);
    ++FRunning;
  }
  void Remove() {
    std::lock_guard lock(FMutex);
    --FRunning;
    FChanged.notify_all();
  }
  bool Any() const {
    std::lock_guard lock(FMutex);
    return FRunning > 0;
  }
  void WaitUntilNone() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FRunning == 0; });
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  int FRunning = 0;
};

TWorkerRegistry& Registry() {
  static TWorkerRegistry registry;
  return registry;
}

// Raised while EndAllWorkers waits for the workers: every pause ends at once.
TStopSignal& Ending() {
  static TStopSignal ending;
  return ending;
}

// Closes the port however the run ends, before the outcome is posted, so that
// the owner may open it again as soon as it sees the outcome.
class TPortGuard {
 public:
  explicit TPortGuard(TPortHandle& port) : FPort(port) {}
  ~TPortGuard() {
    CloseComPort(FPort);
    FPort = kInvalidPortHandle;
  }
  TPortGuard(const TPortGuard&) = delete;
  TPortGuard& operator=(const TPortGuard&) = delete;

 private:
  TPortHandle& FPort;
};

}  // namespace

TCommThread::TCommThread(TNotifyTargetPtr hWindow, std::int32_t cmd, std::string sPort)
    : FCmd(cmd), FhWindow(std::move(hWindow)), FsPort(std::move(sPort)) {}

void TCommThread::Start() {
  Registry().Add();
  try {
    std::thread([this] {
      Execute();
      delete this;
      Registry().Remove();
    }).detach();
  } catch (...) {
    Registry().Remove();
    delete this;
    throw;
  }
}

void TCommThread::EndAllWorkers() {
  gCancel = true;
  Ending().Raise();
  Registry().WaitUntilNone();
  Ending().Clear();
}

bool TCommThread::AnyWorkerRunning() { return Registry().Any(); }

void TCommThread::Pause(std::uint32_t ms) { Ending().WaitFor(std::chrono::milliseconds(ms)); }

// Posting is fire and forget: whether a notification arrived is never checked,
// and a target that fails loses that notification, nothing more. Above all its
// failure must not leave the worker's thread, which would end the program.
void TCommThread::Post(std::int32_t code, std::int32_t value) {
  if (!FhWindow) return;
  try {
    FhWindow->Post(code, value);
  } catch (...) {
  }
}

void TCommThread::Execute() {
  std::int32_t code = ncComplete;
  std::int32_t value = FCmd;
  try {
    RunOnOpenPort();
  } catch (const EOrv& e) {
    if (e.iException == ecNoAnswer) {
      code = ncRepeat;
    } else {
      code = ncFailed;
      value = e.iException;
    }
  } catch (...) {
    code = ncFailed;
    value = 0;
  }
  Post(code, value);
}

void TCommThread::RunOnOpenPort() {
  FhPort = OpenComPort(FsPort, kLineBaudRate);
  if (FhPort == kInvalidPortHandle) throw EOrv(ecPortNotReady, FsPort);
  TPortGuard guard(FhPort);
  ResetProgress();
  for (int frame = 0; frame < 2; ++frame) {
    SendCommand(false, kBlankFrameCode, 0, 0, 0, 0, 0, 0);
    Pause(kWakeUpPauseMs);
  }
  DoCommand();
}

void TCommThread::SetProgress(std::int32_t done, std::int32_t total) {
  std::int64_t percent = 0;
  if (total != 0) percent = static_cast<std::int64_t>(done) * 99 / total;
  const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(percent, 0, 99));
  if (clamped == FnProgres) return;
  FnProgres = clamped;
  Post(ncProgress, clamped);
}

template <class TAttempt>
bool TCommThread::WithRetries(TAttempt attempt) {
  for (int tried = 1;; ++tried) {
    if (gCancel) throw EOrv(ecCancelled);
    if (attempt()) return true;
    if (tried == kAttempts) return false;
    Pause(kRetryPauseMs);
  }
}

bool TCommThread::TransferFrame(bool withAnswer) {
  if (!ComClearError(FhPort)) throw EOrv(ecSerialFailure, "ClearCommError");
  if (!ComPurge(FhPort)) throw EOrv(ecSerialFailure, "PurgeComm");
  std::uint32_t written = 0;
  if (!ComWrite(FhPort, FTxBuffer.data(), kFrameSize, written)) throw EOrv(ecSerialFailure, "WriteFile");
  if (written < kFrameSize) return false;
  if (!withAnswer) return true;
  std::uint32_t received = 0;
  if (!ComRead(FhPort, FRxBuffer.data(), kFrameSize, received)) throw EOrv(ecSerialFailure, "ReadFile");
  if (received < kFrameSize) return false;
  return Crc8(FRxBuffer.data(), kFrameSize - 1) == FRxBuffer[kFrameSize - 1];
}

bool TCommThread::SendCommand(bool withAnswer, std::uint8_t code, std::uint8_t p1, std::uint8_t p2,
                              std::uint8_t p3, std::uint8_t p4, std::uint8_t p5, std::uint8_t p6) {
  const TCommandFrame frame = MakeCommandFrame(code, {p1, p2, p3, p4, p5, p6});
  std::copy(frame.begin(), frame.end(), FTxBuffer.begin());
  if (!WithRetries([&] { return TransferFrame(withAnswer); })) throw EOrv(ecNoAnswer);
  return true;
}

bool TCommThread::TransferLine(const std::string& line, std::uint8_t answerLen) {
  FRxCnt = 0;
  if (!ComClearError(FhPort)) throw EOrv(ecSerialFailure, "ClearCommError");
  if (!ComPurge(FhPort)) throw EOrv(ecSerialFailure, "PurgeComm");
  const auto length = static_cast<std::uint32_t>(line.size());
  std::uint32_t written = 0;
  if (!ComWrite(FhPort, reinterpret_cast<const std::uint8_t*>(line.data()), length, written))
    throw EOrv(ecSerialFailure, "WriteFile");
  if (written < length) throw EOrv(ecSerialFailure, "WriteFile <> txCnt");
  if (answerLen == 0) return true;
  const auto wanted = static_cast<std::uint32_t>(RecordLineLength(answerLen));
  std::uint32_t received = 0;
  if (!ComRead(FhPort, FRxBuffer.data(), wanted, received)) throw EOrv(ecSerialFailure, "ReadFile");
  FRxCnt = static_cast<std::int32_t>(wanted);
  if (received < wanted) return false;
  // Accepted on length and checksum alone; callers that care about the content
  // decode it or compare it with the line sent.
  const std::string_view pairs(reinterpret_cast<const char*>(FRxBuffer.data()) + 1, wanted - 1);
  return HexLineChecksum(pairs, answerLen + 5) == 0;
}

bool TCommThread::SendLine(const std::string& line, std::uint8_t answerLen, bool raiseOnFail) {
  if (WithRetries([&] { return TransferLine(line, answerLen); })) return true;
  if (raiseOnFail) throw EOrv(ecNoAnswer);
  return false;
}

void TCommThread::GetAnswer(std::string& answer) const {
  // Only the low byte of the count is used, as the line layer's counts are 8-bit.
  const auto count = static_cast<std::size_t>(FRxCnt & 0xFF);
  answer.assign(reinterpret_cast<const char*>(FRxBuffer.data()), count);
}

}  // namespace orv
