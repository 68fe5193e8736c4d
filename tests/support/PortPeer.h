#pragma once
// The device's side of a serial line, playing a scripted device, so that the
// real serial code is tested over a real port: a pseudo-terminal off Windows,
// under Wine a COM port joined to the one under test (tests/wine).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& text);

// A name that opens but is no serial port ("/dev/null", "NUL").
extern const char* const kNotASerialPort;

// Why this platform's test line cannot show a case, or nothing when it can.
// Wine neither enforces exclusive opens nor refuses a speed, and a COM port
// joined by a relay cannot be unplugged.
enum class TLineLimit { ExclusiveOpen, SpeedRefused, Unplug };
const char* LineCannotShow(TLineLimit limit);

// The device's end of the line, one backend per platform: PortPeerPty.cpp,
// PortPeerComPair.cpp.
class TDeviceEnd {
 public:
  TDeviceEnd();  // throws std::runtime_error when no line can be had
  ~TDeviceEnd();
  TDeviceEnd(const TDeviceEnd&) = delete;
  TDeviceEnd& operator=(const TDeviceEnd&) = delete;

  // The name under which the code under test opens the other end.
  const std::string& PortName() const { return FPortName; }

  // Waits up to about 10 ms for bytes; returns how many were read (0: none).
  std::size_t Read(std::uint8_t* buffer, std::size_t size);
  // Writes all bytes; false when the line is gone.
  bool Write(const std::uint8_t* data, std::size_t size);
  // Lets go of the line, as an unplugged adapter would.
  void Close();

 private:
  std::uintptr_t FHandle;
  std::string FPortName;
};

// One step of the script: wait until `expect` more bytes have been received,
// then wait `delay` and send `reply`, `gap` between its characters.
struct TPeerStep {
  std::size_t expect = 0;
  TBytes reply;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds gap{0};
};

class TPortPeer {
 public:
  TPortPeer() = default;
  ~TPortPeer();
  TPortPeer(const TPortPeer&) = delete;
  TPortPeer& operator=(const TPortPeer&) = delete;

  // The name of the port that the code under test opens.
  const std::string& PortPath() const { return FDevice.PortName(); }

  // Starts playing the script; every byte received is recorded.
  void Play(std::vector<TPeerStep> script);

  // Sends bytes at once from the device side.
  void Send(const TBytes& bytes);

  // Blocks until `count` bytes have been received in total or `timeout` passed.
  TBytes WaitForReceived(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  TBytes Received();

  // Closes the device side, as an unplugged adapter would.
  void Hangup();

 private:
  void Run(std::vector<TPeerStep> script);
  void Stop();

  TDeviceEnd FDevice;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  TBytes FReceived;
  bool FStop = false;
};

}  // namespace orv::test
