/*
 * Hashes through CNG: calls share one algorithm handle, but each makes its own hash object, feeds
 * it the data in parts, finishes it and destroys it. A failed step skips the later ones, and the
 * throw waits until the hash object is gone.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

#include "Sha256.h"

namespace orv {
namespace {

// The CNG algorithm handle, opened once and kept for the process's life.
BCRYPT_ALG_HANDLE Sha256Algorithm() {
  // Initialised once even when threads race here; a failed open is kept as null, so later calls
  // throw too.
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return BCRYPT_ALG_HANDLE{};
    return handle;
  }();
  return algorithm;
}

}  // namespace

TSha256 Sha256(std::string_view data) {
  const BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
  BCRYPT_HASH_HANDLE hash = nullptr;
  TSha256 digest{};
  bool hashed = algorithm != nullptr && BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  // BCryptHashData takes at most a ULONG's count at a time.
  for (std::size_t done = 0; hashed && done < data.size();) {
    // At most 1 GiB a round: 2.5 GiB go in as 1, 1 and 0.5 GiB.
    const auto part = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 1U << 30));
    hashed = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + done)), part, 0) >= 0;
    done += part;
  }
  hashed = hashed && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (!hashed) throw std::runtime_error("SHA-256 is not available");
  return digest;
}

}  // namespace orv
