#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orv {

// The exception of the engine and the link: an error code (see uCommNotify.h)
// and a detail text for logs. Only the code travels to the window.
class EOrv : public std::runtime_error {
 public:
  explicit EOrv(std::int32_t code) : EOrv(code, std::string{}) {}
  EOrv(std::int32_t code, const std::string& sMsg) : std::runtime_error(sMsg), iException(code) {}
  EOrv(std::int32_t code, std::int32_t iInfo) : EOrv(code, std::to_string(iInfo)) {}

  std::int32_t iException;
};

}  // namespace orv
