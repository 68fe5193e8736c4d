// Built without coverage feedback: how the answering thread's reads happen to
// split the bytes depends on timing, not on the input, and would only feed
// the fuzzer noise.
#include "FuzzPeer.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orv::fuzz {

TFuzzPeer::TFuzzPeer() {
  int slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&FMaster, &slave, name, &raw, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  // Only the link keeps the port side open, as it would a real adapter.
  close(slave);
  FPortName = name;
  FThread = std::thread([this] { Serve(); });
}

void TFuzzPeer::Begin(std::size_t requestLength, std::size_t replyLength, std::string_view replies) {
  std::lock_guard lock(FMutex);
  FRequestLength = requestLength;
  FReplyLength = replyLength;
  FReplies = replies.empty() ? std::string("0") : std::string(replies);
  FReplyPos = 0;
  FReceived = 0;
  FLastReply.clear();
}

bool TFuzzPeer::WaitReceived(std::size_t count) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::seconds(1), [&] { return FReceived >= count; }) &&
         FReceived == count;
}

std::string TFuzzPeer::LastReply() {
  std::lock_guard lock(FMutex);
  return FLastReply;
}

void TFuzzPeer::Serve() {
  char buffer[1024];
  for (;;) {
    pollfd pfd{FMaster, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    if (!(pfd.revents & POLLIN)) {
      // No port side open yet: the master reports a hang-up until the link opens it.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const ssize_t n = read(FMaster, buffer, sizeof buffer);
    if (n > 0) Take(static_cast<std::size_t>(n));
  }
}

void TFuzzPeer::Take(std::size_t count) {
  std::lock_guard lock(FMutex);
  for (std::size_t i = 0; i < count; ++i) {
    ++FReceived;
    if (FRequestLength == 0 || FReplyLength == 0 || FReceived % FRequestLength != 0) continue;
    FLastReply = NextReply();
    // Counted and answered under one lock: a waiter never sees a request
    // whose answer is still to come.
    for (std::size_t sent = 0; sent < FLastReply.size();) {
      const ssize_t n = write(FMaster, FLastReply.data() + sent, FLastReply.size() - sent);
      if (n <= 0) {
        std::perror("write to the link");
        std::abort();
      }
      sent += static_cast<std::size_t>(n);
    }
  }
  FChanged.notify_all();
}

std::string TFuzzPeer::NextReply() {
  std::string reply;
  reply.reserve(FReplyLength);
  while (reply.size() < FReplyLength) {
    reply += FReplies[FReplyPos];
    FReplyPos = (FReplyPos + 1) % FReplies.size();
  }
  return reply;
}

}  // namespace orv::fuzz
