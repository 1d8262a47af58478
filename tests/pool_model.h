// A second, plain model of the random pool, kept apart from crypto/random.cpp
// so that tests can predict a pool's output instead of trusting it.
//
// It assumes sources that add fixed bytes (none unless fastAdds/slowAdds say
// otherwise) and a clock that stands still, so no slow poll falls due by the
// 300-second rule. To predict what a new pool hands out and leaves behind:
//
//   pool_model::Pool model(RandomPool::State());  // just before the pool is built
//   model.Construct(&seedFileContent);            // nullptr when there is no seed file
//   pool_model::Bytes expected = model.Draw(128); // the pool's next 128 GetByte results
//   pool_model::Bytes seed = model.Destroy();     // the 512 bytes written at destruction
//
// with RandomPool::UseSources given sources that add what the model adds and
// whose Now() never changes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/md5.h"
#include "crypto/random.h"

namespace pool_model {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kPoolBytes = 1024;
inline constexpr std::size_t kSeedWritten = 512;

// Stirs `pool` (1024 bytes) in place and leaves the new key in `mixKey` (16
// bytes): two cipher-feedback passes of the MD5 block function over 16-byte
// segments, keyed by a block of MixKey and 48 zero bytes; the key is renewed
// from the first 16 pool bytes between the passes and the chaining value runs
// on from one pass into the next.
inline void Mix(unsigned char* pool, unsigned char* mixKey) {
  uint32_t chain[4];
  for (int j = 0; j < 4; ++j) {
    chain[j] = 0;
    for (int k = 0; k < 4; ++k) chain[j] = chain[j] << 8 | pool[4 * j + k];
  }
  for (int pass = 0; pass < 2; ++pass) {
    unsigned char block[64] = {};
    std::copy(mixKey, mixKey + 16, block);
    for (std::size_t segment = 0; segment < kPoolBytes / 16; ++segment) {
      Md5Hash::Transform(chain, block);
      unsigned char* bytes = pool + 16 * segment;
      for (int k = 0; k < 16; ++k) bytes[k] ^= static_cast<unsigned char>(chain[k / 4] >> (24 - 8 * (k % 4)));
      for (int j = 0; j < 4; ++j)
        chain[j] = uint32_t{bytes[4 * j]} << 24 | uint32_t{bytes[4 * j + 1]} << 16 |
                   uint32_t{bytes[4 * j + 2]} << 8 | uint32_t{bytes[4 * j + 3]};
    }
    if (pass == 0) std::copy(pool, pool + 16, mixKey);
  }
}

// The process-wide pool as the model sees it, with the pool's operations.
struct Pool {
  std::array<unsigned char, kPoolBytes> pool{};
  uint32_t addPos = 0;
  uint32_t nextByte = 16;
  std::array<unsigned char, 16> mixKey{};
  Bytes fastAdds;  // what each fast poll's sources add
  Bytes slowAdds;  // what each slow poll's sources add

  Pool() = default;
  explicit Pool(const RandomPool::SharedState& state) : addPos(state.AddPos), nextByte(state.NextByte) {
    std::copy(state.pool, state.pool + kPoolBytes, pool.begin());
    std::copy(state.MixKey, state.MixKey + 16, mixKey.begin());
  }

  void Mix() {
    pool_model::Mix(pool.data(), mixKey.data());
    addPos = 0;
    nextByte = 16;
  }

  void AddByte(unsigned char byte) {
    if (addPos >= kPoolBytes) Mix();
    pool[addPos++] ^= byte;
  }

  void AddBytes(const Bytes& bytes) {
    for (unsigned char byte : bytes) AddByte(byte);
  }

  void FastPoll() {
    Mix();
    AddBytes(fastAdds);
    Mix();
  }

  void SlowPoll() {
    AddBytes(slowAdds);
    FastPoll();
  }

  unsigned char GetByte() {
    if (nextByte >= kPoolBytes) FastPoll();
    return pool[nextByte++];
  }

  Bytes Draw(std::size_t count) {
    Bytes drawn(count);
    for (unsigned char& byte : drawn) byte = GetByte();
    return drawn;
  }

  // A pool's constructor, given the whole content of its seed file or null
  // when that does not open. MixKey is left as the previous pool left it.
  void Construct(const Bytes* seedFile) {
    pool.fill(0);
    addPos = 0;
    nextByte = 16;
    if (seedFile != nullptr)
      AddBytes(Bytes(seedFile->begin(), seedFile->begin() + std::min(seedFile->size(), kPoolBytes)));
    else
      SlowPoll();
    FastPoll();
  }

  // A pool's destructor: the content it writes to the seed file, the first
  // byte drawn last in the file.
  Bytes Destroy() {
    FastPoll();
    Bytes file(kSeedWritten);
    for (std::size_t i = 0; i < kSeedWritten; ++i) file[kSeedWritten - 1 - i] = GetByte();
    FastPoll();
    return file;
  }
};

}  // namespace pool_model
