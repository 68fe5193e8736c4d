#include "Prediction.h"

#include <cmath>
#include <string>

#include "engine/uCommNotify.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"

namespace orv::campaign {
namespace {

constexpr int kAttempts = 5;

// What follows when `message` does not get through, or when its answer comes
// with only its first character changed.
struct TConsequence {
  int failure = 0;
  std::optional<int> firstCharacterChanged;
};

TConsequence ConsequenceOf(const std::string& message, bool answered) {
  if (message.size() == static_cast<std::size_t>(kFrameSize) && message[0] != ':') {
    const auto code = static_cast<std::uint8_t>(message[0]);
    if (code == (0x80 | kCmdIdentify)) return {ecNoAnswer, std::nullopt};
    // A lost entry command leaves the application running, which the next
    // identify finds.
    if (code == (0x80 | kCmdBootloaderEntry)) return {ecNotAccepted, std::nullopt};
    return {};
  }
  THexRecord record{};
  if (!DecodeRecordLine(message, record)) return {};
  // An echo is compared with its block.
  if (record[kRecType] == kRecordTypeData) return {ecNoAnswer, ecEchoMismatch};
  switch (record[kRecData]) {
    // These answers are decoded.
    case kBlInfoRequest:
    case kBlMemoryRead:
      return {ecInvalidAnswer, ecInvalidAnswer};
    // A lost application start leaves BL3 running, which the final identify
    // finds instead of the new application.
    case kBlApplicationStart:
      return {ecWrongClass, std::nullopt};
    // The programming start's answer is not looked at.
    default:
      return answered ? TConsequence{ecNoAnswer, 0} : TConsequence{};
  }
}

// What one run from a mode ends with.
struct TRunChances {
  double completed = 0;
  std::map<int, double> failed;
  double repeatToApplication = 0;  // ends with 30, the logger left in its application
  double repeatToBl3 = 0;          // ends with 30 or 44, the logger left in BL3
  double wrongEcho = 0;            // ends with 44
  double retries = 0;
};

// The chances of one attempt of an exchange.
struct TAttempt {
  double passes = 0;
  double endsRun = 0;  // with the exchange's firstCharacterChanged error
};

TAttempt AttemptChances(const TExchange& exchange, const TFaultChances& faults) {
  const double through = (1 - faults.loss) * (1 - faults.change);
  const auto characters = static_cast<double>(exchange.request + exchange.answer);
  TAttempt attempt{std::pow(through, characters), 0};
  if (exchange.firstCharacterChanged == ecEchoMismatch) {
    // A block written wrong comes back in its echo.
    attempt.endsRun = attempt.passes * faults.writeFail;
    attempt.passes -= attempt.endsRun;
  }
  if (exchange.answer > 0 && exchange.firstCharacterChanged) {
    const double firstAloneChanged = std::pow(through, characters - 1) * (1 - faults.loss) * faults.change;
    (*exchange.firstCharacterChanged == 0 ? attempt.passes : attempt.endsRun) += firstAloneChanged;
  }
  return attempt;
}

TRunChances RunChances(const std::vector<TExchange>& exchanges, const TFaultChances& faults) {
  TRunChances run;
  double reached = 1;  // chance that the run gets to the exchange
  for (const TExchange& exchange : exchanges) {
    if (exchange.failure == 0) continue;
    const TAttempt attempt = AttemptChances(exchange, faults);
    const double fails = 1 - attempt.passes - attempt.endsRun;
    // An answered exchange is tried again until its fifth attempt fails; an
    // exchange without an answer is sent once.
    const int attempts = exchange.answer > 0 ? kAttempts : 1;
    double tried = 0;  // expected attempts that are made
    for (int k = 0; k < attempts; ++k) tried += std::pow(fails, k);
    run.retries += reached * (tried - 1);
    const double endsFailed = reached * std::pow(fails, attempts);
    const double endsChanged = reached * tried * attempt.endsRun;
    if (exchange.failure == ecNoAnswer) {
      (exchange.inBl3 ? run.repeatToBl3 : run.repeatToApplication) += endsFailed;
    } else {
      run.failed[exchange.failure] += endsFailed;
    }
    if (exchange.firstCharacterChanged == ecEchoMismatch) {
      run.wrongEcho += endsChanged;
      run.repeatToBl3 += endsChanged;
    } else if (exchange.firstCharacterChanged) {
      run.failed[*exchange.firstCharacterChanged] += endsChanged;
    }
    reached -= endsFailed + endsChanged;
  }
  run.completed = reached;
  return run;
}

}  // namespace

std::vector<TExchange> ExchangesOf(const std::vector<sim::TReceivedMessage>& messages, bool startInBl3) {
  std::vector<TExchange> exchanges;
  bool inBl3 = startInBl3;
  for (const sim::TReceivedMessage& message : messages) {
    const TConsequence consequence = ConsequenceOf(message.text, message.answered > 0);
    exchanges.push_back(
        {message.text.size(), message.answered, consequence.failure, consequence.firstCharacterChanged, inBl3});
    if (consequence.failure == ecNotAccepted) inBl3 = true;
    if (consequence.failure == ecWrongClass) inBl3 = false;
  }
  return exchanges;
}

TPrediction Predict(const std::vector<TExchange>& fromApplication, const std::vector<TExchange>& fromBl3,
                    bool startInBl3, const TFaultChances& faults, int maxRepeats) {
  const TRunChances runs[2] = {RunChances(fromApplication, faults), RunChances(fromBl3, faults)};
  TPrediction prediction;
  // The chance that run r of the command starts in the application, in BL3.
  double start[2] = {startInBl3 ? 0.0 : 1.0, startInBl3 ? 1.0 : 0.0};
  for (int run = 0; run <= maxRepeats; ++run) {
    double next[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
      const TRunChances& chances = runs[mode];
      prediction.completed += start[mode] * chances.completed;
      prediction.retries += start[mode] * chances.retries;
      if (run < maxRepeats) prediction.wrongEchoes += start[mode] * chances.wrongEcho;
      for (const auto& [code, chance] : chances.failed) prediction.failed[code] += start[mode] * chance;
      next[0] += start[mode] * chances.repeatToApplication;
      next[1] += start[mode] * chances.repeatToBl3;
    }
    if (run == maxRepeats) {
      prediction.gaveUp = next[0] + next[1];
    } else {
      prediction.repeats += next[0] + next[1];
      start[0] = next[0];
      start[1] = next[1];
    }
  }
  return prediction;
}

}  // namespace orv::campaign
