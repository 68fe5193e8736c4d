// The receive side of the link, fed by a fuzzed logger: the real TCommThread
// link code on a real port opened on a pseudo-terminal (see FuzzPeer.h).
//
// Input: byte 0, bit 0 picks the exchange.
//   0: an identify frame (SendCommand); bytes 1.. are the answers, 8 bytes an
//      attempt.
//   1: the info request line (SendLine); byte 1 is the answer length asked
//      for (0-255 data bytes), bytes 2.. the answers, 2n + 11 characters an
//      attempt.
// Answers that run out start again from the beginning, so every read gets its
// full count and no attempt waits for a time-out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzPeer.h"
#include "engine/uCommThread.h"
#include "engine/uExceptions1V0.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"
#include "link/SerialPort.h"

namespace {

using orv::fuzz::Require;
using orv::fuzz::TFuzzPeer;

constexpr std::int32_t kBaudRate = 9600;
constexpr int kAttempts = 5;
const std::string kInfoRequest = ":0100000520DA";

// A worker that is never started: its link on a port that stays open from one
// input to the next, and pauses that are counted instead of waited for.
class TFuzzLink : public orv::TCommThread {
 public:
  explicit TFuzzLink(const std::string& port) : TCommThread(nullptr, 0, port) {
    FhPort = orv::OpenComPort(FsPort, kBaudRate);
    Require(FhPort != orv::kInvalidPortHandle, "the pseudo-terminal opens as a serial port");
  }

  // The number of attempts of the last exchange.
  int Attempts() const { return FPauses + 1; }

  // The identify exchange; false when no answer was accepted.
  bool Identify() {
    FPauses = 0;
    try {
      return SendCommand(true, orv::kCmdIdentify, 0, 0, 0, 0, 0, 0);
    } catch (const orv::EOrv& e) {
      if (e.iException != orv::ecNoAnswer) throw;
      return false;
    }
  }

  bool Line(const std::string& line, std::uint8_t answerLen) {
    FPauses = 0;
    return SendLine(line, answerLen, false);
  }

  std::string FrameReceived() const {
    return std::string(FRxBuffer.begin(), FRxBuffer.begin() + orv::kFrameSize);
  }

  std::string Answer() const {
    std::string answer;
    GetAnswer(answer);
    return answer;
  }

 protected:
  void DoCommand() override {}
  void Pause(std::uint32_t) override { ++FPauses; }

 private:
  int FPauses = 0;
};

struct TLine {
  TFuzzPeer peer;
  TFuzzLink link{peer.PortName()};
};

// Opened once: a fresh port for every input would cost more than the input.
// Never destroyed, as the answering thread runs until the process ends.
TLine& Line() {
  static TLine* line = new TLine;
  return *line;
}

void CheckAttempts(bool accepted, int attempts) {
  Require(attempts >= 1 && attempts <= kAttempts, "an exchange makes one to five attempts");
  Require(accepted || attempts == kAttempts, "an exchange gives up only after the fifth attempt");
}

void ExchangeFrame(TLine& line, std::string_view answers) {
  line.peer.Begin(orv::kFrameSize, orv::kFrameSize, answers);
  const bool accepted = line.link.Identify();
  CheckAttempts(accepted, line.link.Attempts());
  Require(line.peer.WaitReceived(std::size_t(line.link.Attempts()) * orv::kFrameSize),
          "every attempt sends one whole frame");
  if (accepted) Require(line.link.FrameReceived() == line.peer.LastReply(), "the frame kept is the last one sent");
}

// The two characters of the length byte `n`.
std::string LengthPair(std::uint8_t n) { return {orv::NibbleToHexDigit(n >> 4), orv::NibbleToHexDigit(n)}; }

void ExchangeLine(TLine& line, std::uint8_t answerLen, std::string_view answers) {
  const std::size_t wanted = answerLen == 0 ? 0 : std::size_t(orv::RecordLineLength(answerLen));
  line.peer.Begin(kInfoRequest.size(), wanted, answers);
  const bool accepted = line.link.Line(kInfoRequest, answerLen);
  CheckAttempts(accepted, line.link.Attempts());
  Require(line.peer.WaitReceived(std::size_t(line.link.Attempts()) * kInfoRequest.size()),
          "every attempt sends the whole line");
  const std::string answer = line.link.Answer();
  if (answerLen == 0) {
    Require(accepted && answer.empty(), "a line without answer is accepted at once and reads nothing");
    return;
  }
  if (!accepted) return;
  // The answer count is kept to its low byte, as the line layer's counts are 8-bit.
  Require(answer == line.peer.LastReply().substr(0, wanted & 0xFF), "the answer kept is the last one sent");
  // The link accepts on length and checksum; where the answer also starts
  // like a record of that length, the engine's decoder must take it too.
  if (answerLen <= orv::kMaxRecordData && answer[0] == ':' && answer.compare(1, 2, LengthPair(answerLen)) == 0) {
    orv::THexRecord record{};
    Require(orv::DecodeRecordLine(answer, record), "an answer the link accepts decodes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TLine& line = Line();
  if ((data[0] & 1) == 0) {
    ExchangeFrame(line, input.substr(1));
  } else {
    ExchangeLine(line, data[1], input.substr(2));
  }
  return 0;
}
