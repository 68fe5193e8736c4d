#pragma once
#include <random>
#include <string>
#include <string_view>

#include "LoggerConfig.h"

namespace orv::sim {

// What the line makes of an answer: random noise before it, bytes lost or
// changed on the way, each with its configured chance. Seeded, so that the
// same seed and the same conversation give the same faults.
class TAnswerFaults {
 public:
  explicit TAnswerFaults(const TVirtualLoggerConfig& config);

  // The bytes that go out for `answer`.
  std::string Apply(std::string_view answer);

 private:
  bool Chance(double probability);
  char RandomByte();

  const double FDrop;
  const double FCorrupt;
  const double FNoise;
  const std::uint32_t FNoiseBytes;
  std::mt19937_64 FRandom;
};

}  // namespace orv::sim
