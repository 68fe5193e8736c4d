#pragma once
// The bench's question to a port: is a logger on it? One identify frame and
// nothing else, on the port that it keeps open between questions, so that a
// real adapter's modem lines do not change with every question.
#include <cstdint>
#include <string>

#include "LoggerState.h"
#include "link/SerialPort.h"

namespace orv {

struct TProbeAnswer {
  enum class TKind {
    Answered,    // a logger answered: its class and version
    Silent,      // the port is there, no logger answered
    NoAdapter,   // no such port (an adapter unplugged), or it went away
    CannotOpen,  // the port is there but cannot be opened: `why`
  };
  TKind kind = TKind::Silent;
  TLoggerAnswer logger;  // what the logger answered
  std::string why;

};

class TLoggerProbe {
 public:
  explicit TLoggerProbe(std::string port) : FPort(std::move(port)) {}
  ~TLoggerProbe() { Close(); }
  TLoggerProbe(const TLoggerProbe&) = delete;
  TLoggerProbe& operator=(const TLoggerProbe&) = delete;

  // Opens the port when it is not open, sends the identify frame once and
  // reads the answer. Blocks for at most the read time-out of a frame (208 ms).
  TProbeAnswer Ask();
  // Lets go of the port, for the update's process to open it.
  void Close();

  const std::string& Port() const { return FPort; }
  bool IsOpen() const { return FHandle != kInvalidPortHandle; }

 private:
  std::string FPort;
  TPortHandle FHandle = kInvalidPortHandle;
};

}  // namespace orv
