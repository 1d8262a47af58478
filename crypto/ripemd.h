// RIPEMD-160: one-shot digests of whole buffers.
#pragma once

#include <cstdint>

class Ripemd160 {
 public:
  Ripemd160();
  ~Ripemd160();
  Ripemd160(const Ripemd160&) = delete;
  Ripemd160& operator=(const Ripemd160&) = delete;

  // Digest of one buffer; the result is this object's 20-byte buffer, valid
  // until the next Hash.
  unsigned char* Hash(const unsigned char* data, int length);
  int DigestLength();

 private:
  void InitState();
  void Finish(const unsigned char* rest, uint32_t lengthLow, uint32_t lengthHigh);
  static void Compress(uint32_t state[5], const uint32_t block[16]);

  unsigned char* md;
  uint32_t* MDbuffer;
};
