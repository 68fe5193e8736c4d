#pragma once
// SHA-256 from the system's own cryptography: OpenSSL's libcrypto off Windows
// (Sha256OpenSsl.cpp), the CNG of bcrypt.dll on Windows (Sha256Win32.cpp);
// CMake picks the file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

using TSha256 = std::array<std::uint8_t, 32>;

// The SHA-256 of `data`. Throws std::runtime_error when the system cannot
// compute it.
TSha256 Sha256(std::string_view data);

// A digest in lower-case hexadecimal, two digits a byte.
inline std::string HexDigits(const TSha256& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace orv
