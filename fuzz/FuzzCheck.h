#pragma once
// What a fuzz target checks beyond "no crash": a broken promise of the code
// under test ends the run like a crash, so libFuzzer saves the input.
#include <cstdio>
#include <cstdlib>

namespace orv::fuzz {

inline void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace orv::fuzz
