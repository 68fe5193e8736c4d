#pragma once
// SHA-256 from the system's own cryptography: OpenSSL's libcrypto off Windows
// (Sha256OpenSsl.cpp), the CNG of bcrypt.dll on Windows (Sha256Win32.cpp);
// CMake picks the file.
#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

using TSha256 = std::array<std::uint8_t, 32>;

// The SHA-256 of `data`. Throws std::runtime_error when the system cannot
// compute it.
TSha256 Sha256(std::string_view data);

}  // namespace orv
