#pragma once
// The logger's end of a pseudo-terminal for the link fuzz target. It answers
// every request as soon as the request is complete, so the link's reads get
// their full count at once and never sit out a read time-out; the link's
// purge before each request cannot swallow an answer that comes only after it.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orv::fuzz {

class TFuzzPeer {
 public:
  // Opens the pseudo-terminal and starts answering; aborts when no
  // pseudo-terminal can be had. Lives until the process ends.
  TFuzzPeer();
  TFuzzPeer(const TFuzzPeer&) = delete;
  TFuzzPeer& operator=(const TFuzzPeer&) = delete;

  // The port side, for OpenComPort.
  const std::string& PortName() const { return FPortName; }

  // Starts an exchange: every `requestLength` bytes received are answered
  // with the next `replyLength` bytes of `replies`, which starts again from
  // its beginning when used up ("0" stands in for empty replies). A
  // replyLength of 0 answers nothing.
  void Begin(std::size_t requestLength, std::size_t replyLength, std::string_view replies);

  // Blocks until `count` bytes have been received since Begin; false when
  // they have not after a second.
  bool WaitReceived(std::size_t count);

  // The last answer sent since Begin (empty when none).
  std::string LastReply();

 private:
  void Serve();
  // Counts `count` more bytes received (what they say does not matter) and
  // answers every request they complete.
  void Take(std::size_t count);
  std::string NextReply();

  int FMaster = -1;
  std::string FPortName;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FRequestLength = 0;
  std::size_t FReplyLength = 0;
  std::string FReplies;
  std::size_t FReplyPos = 0;
  std::size_t FReceived = 0;
  std::string FLastReply;
  std::thread FThread;
};

}  // namespace orv::fuzz
