#include "AnswerFaults.h"

namespace orv::sim {

TAnswerFaults::TAnswerFaults(const TVirtualLoggerConfig& config)
    : FDrop(config.dropProbability),
      FCorrupt(config.corruptProbability),
      FNoise(config.noiseProbability),
      FNoiseBytes(config.noiseBytes),
      FRandom(config.seed) {}

std::string TAnswerFaults::Apply(std::string_view answer) {
  std::string wire;
  if (Chance(FNoise))
    for (std::uint32_t i = 0; i < FNoiseBytes; ++i) wire += RandomByte();
  for (char byte : answer) {
    if (Chance(FDrop)) continue;
    if (Chance(FCorrupt)) {
      // A changed byte differs from the one sent: XOR with anything but 0.
      char mask = 0;
      while (mask == 0) mask = RandomByte();
      byte = static_cast<char>(byte ^ mask);
    }
    wire += byte;
  }
  return wire;
}

// No draw for a chance of 0, so that a healthy line costs nothing.
bool TAnswerFaults::Chance(double probability) {
  if (probability <= 0) return false;
  return std::bernoulli_distribution(probability)(FRandom);
}

char TAnswerFaults::RandomByte() {
  return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(FRandom));
}

}  // namespace orv::sim
