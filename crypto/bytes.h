// 32-bit words stored in a fixed byte order, the same on every host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace bytes {

inline uint32_t LoadLittleEndian32(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  } else {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
}

inline void StoreLittleEndian32(unsigned char* p, uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &word, sizeof word);
  } else {
    p[0] = static_cast<unsigned char>(word);
    p[1] = static_cast<unsigned char>(word >> 8);
    p[2] = static_cast<unsigned char>(word >> 16);
    p[3] = static_cast<unsigned char>(word >> 24);
  }
}

inline uint32_t LoadBigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void StoreBigEndian32(unsigned char* p, uint32_t word) {
  p[0] = static_cast<unsigned char>(word >> 24);
  p[1] = static_cast<unsigned char>(word >> 16);
  p[2] = static_cast<unsigned char>(word >> 8);
  p[3] = static_cast<unsigned char>(word);
}

}  // namespace bytes
