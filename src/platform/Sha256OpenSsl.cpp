/*
 * Hashes in one call to libcrypto's EVP interface; a failure or a length other than 32 bytes
 * throws.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "Sha256.h"

namespace orv {

TSha256 Sha256(std::string_view data) {
  TSha256 digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

}  // namespace orv
