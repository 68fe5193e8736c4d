/*
 * Plays a scripted device on the master side of a pseudo-terminal, while the code under test opens
 * the other side by name. One thread polls the master, records what arrives and answers by the
 * script; the mutex guards the record and the stop flag. That thread must be joined before the
 * master is closed.
 */
#include "PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace orv::test {

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

TPtyPeer::TPtyPeer() {
  int slave = -1;
  char name[256] = {};
  termios raw{};
  // Raw mode stops the terminal from echoing the device's own bytes back, where they would be
  // recorded as received, and from translating line ends.
  cfmakeraw(&raw);
  if (openpty(&FMaster, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Only the code under test keeps the port side open.
  close(slave);
  FPortPath = name;
}

TPtyPeer::~TPtyPeer() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  if (FThread.joinable()) FThread.join();
  if (FMaster >= 0) close(FMaster);
}

void TPtyPeer::Play(std::vector<TPeerStep> script) {
  FThread = std::thread([this, s = std::move(script)]() mutable { Run(std::move(s)); });
}

void TPtyPeer::Send(const TBytes& bytes) {
  std::size_t sent = 0;
  // A write may take only part of the bytes, so the rest is offered again; an error ends the
  // sending.
  while (sent < bytes.size()) {
    const ssize_t n = write(FMaster, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void TPtyPeer::Run(std::vector<TPeerStep> script) {
  std::size_t step = 0;
  std::size_t awaited = script.empty() ? 0 : script[0].expect;
  std::size_t sinceStep = 0;
  for (;;) {
    {
      std::lock_guard lock(FMutex);
      if (FStop) return;
    }
    // A step that expects 0 bytes plays right after the one before it, or before any read when it
    // is the first. Past the last step, bytes are only recorded.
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
    // The 10 ms limit lets the loop look at the stop flag even on a silent line.
    pollfd pfd{FMaster, POLLIN, 0};
    const int ready = poll(&pfd, 1, 10);
    if (ready <= 0) continue;
    // A hang-up makes poll return at once, so without the sleep this loop would spin.
    if (!(pfd.revents & POLLIN)) {
      // No port side open yet (or any more): the master reports a hang-up.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    std::uint8_t buffer[512];
    const ssize_t n = read(FMaster, buffer, sizeof buffer);
    if (n <= 0) continue;
    sinceStep += static_cast<std::size_t>(n);
    std::lock_guard lock(FMutex);
    FReceived.insert(FReceived.end(), buffer, buffer + n);
    FChanged.notify_all();
  }
}

TBytes TPtyPeer::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  // `count` is a total since the start: with 3 bytes recorded, waiting for 2 more takes 5.
  FChanged.wait_for(lock, timeout, [&] { return FReceived.size() >= count; });
  return FReceived;
}

TBytes TPtyPeer::Received() {
  std::lock_guard lock(FMutex);
  return FReceived;
}

void TPtyPeer::Hangup() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  if (FThread.joinable()) FThread.join();
  close(FMaster);
  // Tells the destructor that the descriptor is closed already, as its number may by then belong
  // to another file.
  FMaster = -1;
}

}  // namespace orv::test
