#include "crypto/random.h"

#include <cstring>

#include "crypto/bytes.h"
#include "crypto/md5.h"
#include "platform/assertion.h"
#include "platform/files.h"
#include "platform/wipe.h"

namespace {

constexpr unsigned kSegmentBytes = 16;
constexpr unsigned kSeedFileBytes = 512;
constexpr int32_t kSlowPollInterval = 300;

RandomPool::SharedState shared{};
EntropySources* installedSources = nullptr;
unsigned long mixes = 0;

EntropySources& Sources() { return installedSources != nullptr ? *installedSources : SystemEntropySources(); }

// One pass of the MD5 block function in cipher-feedback mode over the whole
// pool; each segment's ciphertext chains into the next.
void EncipherPool(Md5Hash& hash, uint32_t* iv, const unsigned char* keyBlock) {
  for (unsigned segment = 0; segment < RandomPool::RandomBytes; segment += kSegmentBytes) {
    hash.Transform(iv, keyBlock);
    for (unsigned j = 0; j < 4; ++j) {
      unsigned char* word = shared.pool + segment + 4 * j;
      const uint32_t cipher = bytes::LoadBigEndian32(word) ^ iv[j];
      bytes::StoreBigEndian32(word, cipher);
      iv[j] = cipher;
    }
  }
}

}  // namespace

// Constant-initialised and kept for the whole process rather than created by
// the first pool and deleted by the last: no pool can then find them missing.
std::mutex RandomPool::FastPollLock;
std::mutex RandomPool::SlowPollLock;

EntropySources::~EntropySources() = default;

RandomPool::RandomPool(const char* seedPath) : SeedPath(seedPath != nullptr ? seedPath : DefaultSeedPath()) {
  // MixKey stays: a later pool of the process starts from the key the last one left.
  std::memset(shared.pool, 0, sizeof shared.pool);
  shared.AddPos = 0;
  shared.NextByte = kSegmentBytes;
  shared.LastSlowPoll = Sources().Now();
  ++shared.InstanceCount;

  unsigned char* buf = platform::GuardedNew<unsigned char>(RandomBytes);
  FATAL_ASSERT(buf);
  std::size_t length = 0;
  const bool seeded = platform::ReadFileStart(SeedPath.c_str(), buf, RandomBytes, length);
  if (seeded) AddBytes(buf, static_cast<unsigned int>(length));
  platform::Wipe(buf, RandomBytes);
  delete[] buf;
  if (!seeded) SlowPoll();
  FastPoll();
}

RandomPool::~RandomPool() {
  unsigned char* buf = platform::GuardedNew<unsigned char>(kSeedFileBytes);
  FATAL_ASSERT(buf);
  FastPoll();
  for (unsigned i = kSeedFileBytes; i-- > 0;) buf[i] = GetByte();
  FastPoll();
  // Written beside the old file and renamed over it: a crash or a full disk
  // leaves the previous seed whole rather than an empty or torn one. It is
  // shared as the key files beside it are.
  platform::ReplaceFileContent(SeedPath.c_str(), buf, kSeedFileBytes, platform::FileAccess::FolderShared);
  platform::Wipe(buf, kSeedFileBytes);
  delete[] buf;
  --shared.InstanceCount;
}

unsigned char RandomPool::GetByte() {
  if (shared.NextByte >= RandomBytes) FastPoll();
  if (shared.NextByte >= RandomBytes) platform::AssertionFailed("NextByte < RandomBytes", __FILE__, __LINE__);
  return shared.pool[shared.NextByte++];
}

void RandomPool::GetBytes(unsigned char* buffer, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i) buffer[i] = GetByte();
}

void RandomPool::AddByte(unsigned char byte) {
  if (shared.AddPos >= RandomBytes) {
    shared.AddPos = 0;
    Mix();
  }
  shared.pool[shared.AddPos++] ^= byte;
}

void RandomPool::AddBytes(const void* data, unsigned int length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (unsigned int i = 0; i < length; ++i) AddByte(bytes[i]);
}

void RandomPool::AddWord32(uint32_t value) {
  AddByte(static_cast<unsigned char>(value >> 24));
  AddByte(static_cast<unsigned char>(value >> 16));
  AddByte(static_cast<unsigned char>(value >> 8));
  AddByte(static_cast<unsigned char>(value));
}

void RandomPool::Mix() {
  uint32_t* iv = platform::GuardedNew<uint32_t>(4);
  FATAL_ASSERT(iv);
  Md5Hash* hash = platform::GuardedNewObject<Md5Hash>();
  FATAL_ASSERT(hash);
  for (unsigned j = 0; j < 4; ++j) iv[j] = bytes::LoadBigEndian32(shared.pool + 4 * j);
  // Only the first 16 bytes of the block are key; the rest stays zero.
  unsigned char keyBlock[64] = {};
  std::memcpy(keyBlock, shared.MixKey, sizeof shared.MixKey);
  EncipherPool(*hash, iv, keyBlock);
  std::memcpy(shared.MixKey, shared.pool, sizeof shared.MixKey);
  std::memcpy(keyBlock, shared.MixKey, sizeof shared.MixKey);
  EncipherPool(*hash, iv, keyBlock);
  platform::Wipe(iv, 4 * sizeof *iv);
  platform::Wipe(keyBlock, sizeof keyBlock);
  delete[] iv;
  delete hash;
  shared.AddPos = 0;
  shared.NextByte = kSegmentBytes;
  ++mixes;
}

void RandomPool::FastPoll() {
  EntropySources& sources = Sources();
  // Computed in 32 bits, as the times are kept, and compared signed, so that a
  // clock set back does not count as time passed.
  const auto elapsed =
      static_cast<int32_t>(static_cast<uint32_t>(sources.Now()) - static_cast<uint32_t>(shared.LastSlowPoll));
  if (elapsed > kSlowPollInterval) SlowPoll();
  Mix();
  {
    std::lock_guard<std::mutex> lock(FastPollLock);
    sources.AddFastSources(*this);
  }
  Mix();
}

void RandomPool::SlowPoll() {
  EntropySources& sources = Sources();
  sources.AddSlowSources(*this);
  shared.LastSlowPoll = sources.Now();
  FastPoll();
}

void RandomPool::UseSources(EntropySources* sources) { installedSources = sources; }

const RandomPool::SharedState& RandomPool::State() { return shared; }

unsigned long RandomPool::MixCount() { return mixes; }
