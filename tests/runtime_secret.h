// Secrets for the tests that look for leftovers in memory: made at run time,
// so that no copy lies in the program's own data, and handed to the scanner
// of tests/memory_scan.h in masked form only.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

#include "tests/memory_scan.h"

namespace test_support {

// Printable characters of no fixed value, other ones at each call; the
// buffer is reserved first, so that no reallocation leaves a partial copy.
inline std::string RuntimeSecret(std::size_t length) {
  static unsigned state = 0x5EC2E7u ^ static_cast<unsigned>(getpid());
  std::string secret;
  secret.reserve(length);
  while (secret.size() < length) {
    state = state * 1103515245u + 12345u;
    secret.push_back(static_cast<char>('!' + (state >> 16) % 94));
  }
  return secret;
}

// The masked form of `size` bytes, made without a plain copy.
inline std::string MaskedBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string masked(size, '\0');
  for (std::size_t i = 0; i < size; ++i) masked[i] = static_cast<char>(bytes[i] ^ kSecretMask);
  return masked;
}

}  // namespace test_support
