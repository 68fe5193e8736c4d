#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "LoggerConfig.h"
#include "LoggerCore.h"

namespace orv::sim {

class TAnswerFaults;
class TLineClock;
class TMessageFramer;

// One virtual Orv7WD logger on the master side of a pseudo-terminal, served by
// a thread of its own. The updater opens PortPath() as it would open a serial
// port. The logger keeps its state while the port side is closed and opened
// again, as a real logger does when the adapter's port is reopened.
//
// The pseudo-terminal is the adapter, and a logger can be taken off it and
// put on again, as on a production bench: the port stays while no logger is
// on and nothing answers.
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

  // Takes the logger off its adapter: what it was receiving or answering is
  // lost, and nothing answers until a logger is put on. The accessors below
  // go on telling of the logger taken off. Nothing happens when none is on.
  void TakeOff();
  // Puts a new logger on the adapter, as the settings make it: its mode,
  // flash, power and counters from the start. Nothing happens while one is on.
  void PutOn();
  // Whether a logger is on the adapter.
  bool On() const;

  TLoggerMode Mode() const;
  TLoggerCounters Counters() const;
  TFlash Flash() const;

  // Whether it has power: a power cut of its settings takes it away.
  bool Powered() const;
  // Brings power back after a cut (nothing happens while it has power); the
  // next cut of its settings, if any, then waits for its message.
  void PowerBack();
  // What survives a power loss; given to another logger's settings as
  // powerUpMemory, that logger starts as this one would after power came back.
  TNonVolatile NonVolatile() const;
  // What it received and did to its flash; empty unless keepRecord was set.
  TLoggerRecord Record() const;

 private:
  void Serve();
  // Takes one received byte. False when the logger is to stop.
  bool Receive(std::uint8_t byte, TMessageFramer& framer, TAnswerFaults& faults, TLineClock& txClock,
               std::chrono::steady_clock::time_point arrival);
  // These return false when the logger is to stop.
  bool Answer(const std::string& message, TAnswerFaults& faults, TLineClock& txClock);
  // `placement`: when the answer was made; it stops when that logger is gone.
  bool Transmit(const std::string& bytes, TLineClock& txClock, std::uint32_t placement);
  // Whether the logger on the adapter is still the one of `placement`.
  bool StillThere(std::uint32_t placement) const;
  bool SleepUntil(std::chrono::steady_clock::time_point deadline) const;
  void Trace(const std::string& text) const;

  const TVirtualLoggerConfig FConfig;
  const TTrace FTrace;
  int FMaster = -1;
  int FStopEvent = -1;  // readable once the logger is to stop
  std::string FPortPath;

  mutable std::mutex FMutex;
  std::optional<TLoggerCore> FCore;  // the logger on the adapter, or the last one; guarded by FMutex
  bool FOn = true;                   // guarded by FMutex
  // Counts every take-off and put-on, so that the serving thread sees a
  // change that came and went between two bytes. Guarded by FMutex.
  std::uint32_t FPlacement = 0;

  // The serving thread's own: the power-up it serves, and how many characters
  // of the message now coming in have arrived.
  std::uint32_t FLife = 1;
  std::uint32_t FComingIn = 0;
  std::uint32_t FServedPlacement = 0;

  std::thread FThread;  // last: starts when everything above is ready
};

}  // namespace orv::sim
