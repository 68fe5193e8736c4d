#pragma once
// What a bad line or a flaky flash should do to a command, worked out from
// the sizes of the messages of a clean update and the rule that every
// exchange is tried five times: each character in each direction is lost or
// changed with a chance, and an attempt goes through only when all of its
// characters do; each block written goes wrong with a chance, and its echo
// shows it.
#include <map>
#include <optional>
#include <vector>

#include "LoggerConfig.h"

namespace orv::campaign {

// One message of a clean update and what follows when it does not get through.
struct TExchange {
  std::size_t request = 0;  // characters sent
  std::size_t answer = 0;   // characters of the answer; 0: none is waited for
  // The error the run ends with when the message does not get through (30:
  // repeated after a pause), or 0 when nothing depends on it (a wake-up frame).
  int failure = 0;
  // The line layer checks an answer line's checksum over what follows its
  // first character and leaves that character to the caller. What an answer
  // whose first character alone was changed leads to: 0 it is taken (nobody
  // looks at it), else the error that ends the run (44 for an echo compared
  // with its block, 46 for an answer decoded); none for frames, whose CRC
  // covers every byte, so that such an answer is tried again as any other.
  std::optional<int> firstCharacterChanged;
  bool inBl3 = false;  // where the logger is when the message comes

  bool operator==(const TExchange&) const = default;
};

// The exchanges of a clean update, from the logger's record of it.
std::vector<TExchange> ExchangesOf(const std::vector<sim::TReceivedMessage>& messages, bool startInBl3);

struct TPrediction {
  double completed = 0;                // chance that the command completes
  std::map<int, double> failed;        // chance that it ends with each error code
  double gaveUp = 0;                   // chance that its repeats run out
  double repeats = 0;                  // expected repeats in a command
  double wrongEchoes = 0;              // expected repeats after a wrong echo (44) in a command
  double retries = 0;                  // expected retries in a command
};

struct TFaultChances {
  double loss = 0;       // of each character, in each direction
  double change = 0;     // of each character not lost
  double writeFail = 0;  // of each block written
};

// For a command of at most `maxRepeats` repeats with the faults `faults`.
// `fromApplication` and `fromBl3` are the exchanges of a clean update from
// either mode; the command starts in the mode `startInBl3` names, and a repeat
// starts where its run left the logger.
TPrediction Predict(const std::vector<TExchange>& fromApplication, const std::vector<TExchange>& fromBl3,
                    bool startInBl3, const TFaultChances& faults, int maxRepeats);

}  // namespace orv::campaign
