#pragma once
// A pseudo-terminal whose master side plays a scripted device, so that the
// real serial code can be tested over a real file descriptor.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& text);

// One step of the script: wait until `expect` more bytes have been received,
// then wait `delay` and send `reply`, `gap` between its characters.
struct TPeerStep {
  std::size_t expect = 0;
  TBytes reply;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds gap{0};
};

class TPtyPeer {
 public:
  TPtyPeer();
  ~TPtyPeer();
  TPtyPeer(const TPtyPeer&) = delete;
  TPtyPeer& operator=(const TPtyPeer&) = delete;

  // The path of the port that the code under test opens.
  const std::string& PortPath() const { return FPortPath; }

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

  int FMaster = -1;
  std::string FPortPath;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  TBytes FReceived;
  bool FStop = false;
};

}  // namespace orv::test
