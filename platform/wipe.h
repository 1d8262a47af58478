// Overwriting secrets with zeros in a way the compiler cannot drop.
#pragma once

#include <cstddef>

namespace platform {

// Volatile writes survive even when the compiler can see that nothing reads
// the bytes again.
inline void Wipe(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  while (size-- != 0) *bytes++ = 0;
}

}  // namespace platform
