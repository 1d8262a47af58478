// A Blowfish cipher whose key schedule and chaining vectors the tests can read.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/block.h"

class InspectableBlowfish : public BlowfishCipher {
 public:
  using Bytes = std::vector<unsigned char>;

  // P, then S0 to S3.
  std::vector<uint32_t> Schedule() const {
    std::vector<uint32_t> words(P, P + 18);
    for (const auto& box : S) words.insert(words.end(), box, box + 256);
    return words;
  }
  // The tables in place, for looking at them without a copy.
  const uint32_t* Subkeys() const { return P; }
  const uint32_t* SBox(int box) const { return S[box]; }
  Bytes EncryptionVector() const { return Bytes(EVec, EVec + BlockLen); }
  Bytes DecryptionVector() const { return Bytes(DVec, DVec + BlockLen); }
};
