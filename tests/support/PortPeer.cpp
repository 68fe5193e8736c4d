/*
 * Plays the scripted device on a thread of its own: it reads from the device end, counts the bytes
 * towards the current step and sends that step's reply once enough have come. The test's thread
 * sees the received bytes through a buffer under the mutex.
 */
#include "PortPeer.h"

namespace orv::test {

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

TPortPeer::~TPortPeer() { Stop(); }

// May run twice, as when the destructor follows Hangup: the thread is then no longer joinable. The
// join also waits for the delays of steps already due.
void TPortPeer::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  if (FThread.joinable()) FThread.join();
}

void TPortPeer::Play(std::vector<TPeerStep> script) {
  FThread = std::thread([this, s = std::move(script)]() mutable { Run(std::move(s)); });
}

void TPortPeer::Send(const TBytes& bytes) { FDevice.Write(bytes.data(), bytes.size()); }

void TPortPeer::Run(std::vector<TPeerStep> script) {
  std::size_t step = 0;
  std::size_t awaited = script.empty() ? 0 : script[0].expect;
  std::size_t sinceStep = 0;
  for (;;) {
    {
      std::lock_guard lock(FMutex);
      if (FStop) return;
    }
    // Surplus bytes count for the next step: with expects of 3 and 2, one read of 5 plays both,
    // leaving 2 and then 0.
    while (step < script.size() && sinceStep >= awaited) {
      const TPeerStep& current = script[step];
      std::this_thread::sleep_for(current.delay);
      if (current.gap.count() == 0) {
        Send(current.reply);
      } else {
        for (std::uint8_t byte : current.reply) {
          Send(TBytes{byte});
          std::this_thread::sleep_for(current.gap);
        }
      }
      sinceStep -= awaited;
      ++step;
      awaited = step < script.size() ? script[step].expect : 0;
    }
    std::uint8_t buffer[512];
    const std::size_t n = FDevice.Read(buffer, sizeof buffer);
    if (n == 0) continue;
    sinceStep += n;
    std::lock_guard lock(FMutex);
    FReceived.insert(FReceived.end(), buffer, buffer + n);
    FChanged.notify_all();
  }
}

TBytes TPortPeer::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  // After a timeout the caller gets what has come, which may be fewer than `count` bytes.
  FChanged.wait_for(lock, timeout, [&] { return FReceived.size() >= count; });
  return FReceived;
}

TBytes TPortPeer::Received() {
  std::lock_guard lock(FMutex);
  return FReceived;
}

void TPortPeer::Hangup() {
  Stop();
  FDevice.Close();
}

}  // namespace orv::test
