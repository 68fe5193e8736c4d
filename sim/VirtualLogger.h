#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "LoggerConfig.h"
#include "LoggerCore.h"

namespace orv::sim {

class TAnswerFaults;
class TLineClock;

// One virtual Orv7WD logger on the master side of a pseudo-terminal, served by
// a thread of its own. The updater opens PortPath() as it would open a serial
// port. The logger keeps its state while the port side is closed and opened
// again, as a real logger does when the adapter's port is reopened.
//
// The accessors may be called from any thread while the logger serves.
class TVirtualLogger {
 public:
  // Receives one line of text about what the logger receives and answers, on
  // the logger's thread.
  using TTrace = std::function<void(const std::string&)>;

  // Creates the pseudo-terminal and starts serving. Throws std::system_error
  // when no pseudo-terminal can be had.
  explicit TVirtualLogger(const TVirtualLoggerConfig& config = {}, TTrace trace = {});

  // Stops serving at once (an answer under way is cut off) and releases the
  // pseudo-terminal.
  ~TVirtualLogger();

  TVirtualLogger(const TVirtualLogger&) = delete;
  TVirtualLogger& operator=(const TVirtualLogger&) = delete;

  // The path of the port side, e.g. /dev/pts/7.
  const std::string& PortPath() const { return FPortPath; }

  TLoggerMode Mode() const;
  TLoggerCounters Counters() const;
  TFlash Flash() const;

 private:
  void Serve();
  // These return false when the logger is to stop.
  bool Answer(const std::string& message, TAnswerFaults& faults, TLineClock& txClock);
  bool Transmit(const std::string& bytes, TLineClock& txClock);
  bool SleepUntil(std::chrono::steady_clock::time_point deadline) const;
  void Trace(const std::string& text) const;

  const TVirtualLoggerConfig FConfig;
  const TTrace FTrace;
  int FMaster = -1;
  int FStopEvent = -1;  // readable once the logger is to stop
  std::string FPortPath;

  mutable std::mutex FMutex;
  TLoggerCore FCore;  // guarded by FMutex

  std::thread FThread;  // last: starts when everything above is ready
};

}  // namespace orv::sim
