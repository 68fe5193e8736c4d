#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "link/SerialPort.h"
#include "uCommNotify.h"

namespace orv {

// The cancel request: set by the user interface, read by the link before every
// transfer attempt. A worker never writes it.
extern std::atomic<bool> gCancel;

// The worker of one update run. It owns the serial port for the run, wakes the
// logger with two blank frames, calls DoCommand, and turns the outcome into
// exactly one of the notifications ncComplete, ncFailed and ncRepeat, which is
// the last it posts. It runs on a detached thread of its own and deletes
// itself when its body returns; nobody waits for it or frees it.
class TCommThread {
 public:
  TCommThread(const TCommThread&) = delete;
  TCommThread& operator=(const TCommThread&) = delete;
  virtual ~TCommThread() = default;

  // Runs the thread body on its own thread. Called once, by the creator, after
  // construction has completed; from then on the worker belongs to its thread
  // and the creator keeps nothing of it.
  void Start();

  // For program exit: sets the cancel request, cuts every pause short and
  // blocks until no worker is left; then pauses last their full time again.
  // A run ends at its next transfer attempt, so this takes at most one read
  // time-out.
  static void EndAllWorkers();

  // Whether any worker's thread is still running.
  static bool AnyWorkerRunning();

 protected:
  TCommThread(TNotifyTargetPtr hWindow, std::int32_t cmd, std::string sPort);

  // The run's work, on the open port after the wake-up frames. Reports
  // failures by raising EOrv, progress by SetProgress and notifications.
  virtual void DoCommand() = 0;

  // Waits `ms` milliseconds, less when EndAllWorkers cuts it short. Tests
  // replace it to assert pauses without waiting for them.
  virtual void Pause(std::uint32_t ms);

  void Post(std::int32_t code, std::int32_t value);

  // Posts ncProgress when done x 99 / total (0 for total 0, clamped to 0-99)
  // differs from the last percentage posted.
  void SetProgress(std::int32_t done, std::int32_t total);
  void ResetProgress() { FnProgres = 0; }

  // One exchange of the frame in FTxBuffer; with an answer, it is read into
  // FRxBuffer and must pass its CRC. False for a failure a retry may cure;
  // raises EOrv ecSerialFailure when the port reports a failure.
  bool TransferFrame(bool withAnswer);

  // Builds a command frame (code 255: the blank frame) and exchanges it with
  // up to five attempts 100 ms apart. Returns true or raises EOrv
  // (ecCancelled, ecSerialFailure, ecNoAnswer).
  bool SendCommand(bool withAnswer, std::uint8_t code, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
                   std::uint8_t p4, std::uint8_t p5, std::uint8_t p6);

  // Sends `line` once; with answerLen above 0, reads an answer record of
  // answerLen data bytes that must have the full length and a valid checksum.
  bool TransferLine(const std::string& line, std::uint8_t answerLen);

  // TransferLine with up to five attempts 100 ms apart. After the last failed
  // attempt raises ecNoAnswer if raiseOnFail, else returns false.
  bool SendLine(const std::string& line, std::uint8_t answerLen, bool raiseOnFail);

  // The characters received by the last TransferLine.
  void GetAnswer(std::string& answer) const;

  std::int32_t FCmd;
  std::array<std::uint8_t, 1001> FTxBuffer{};
  // Large enough for the longest answer any 8-bit answer length can ask for
  // (2 x 255 + 11), so no device can make a read overrun it.
  std::array<std::uint8_t, 2 * 255 + 11> FRxBuffer{};
  std::int32_t FRxCnt = 0;
  TNotifyTargetPtr FhWindow;
  std::string FsPort;
  TPortHandle FhPort = kInvalidPortHandle;
  std::int32_t FnProgres = 0;

 private:
  void Execute();
  void RunOnOpenPort();
  // Runs `attempt` up to five times with the cancel check before each and
  // 100 ms between them; true as soon as one succeeds.
  template <class TAttempt>
  bool WithRetries(TAttempt attempt);
};

// Creates a worker and starts it. No pointer to the worker leaves this
// function: what the run does, its notifications tell.
using TCommThreadClass = void (*)(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort);

template <class TWorker>
void CreateCommThread(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort) {
  auto* worker = new TWorker(std::move(hWindow), cmd, sPort);
  worker->Start();
}

// The worker class through which the user interface creates workers; set at
// program start.
extern TCommThreadClass gCommThreadClass;

}  // namespace orv
