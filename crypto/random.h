// The process-wide random pool: system measurements XORed into 1024 bytes,
// stirred with the MD5 block function, handed out between stirrings, and
// carried from one run to the next by a seed file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class RandomPool;

// Where the polls' measurements and the time come from. The platform's own
// polls are the default; tests put theirs in place.
class EntropySources {
 public:
  virtual ~EntropySources();
  // Add the cheap measurements; the caller holds FastPollLock.
  virtual void AddFastSources(RandomPool& pool) = 0;
  // Add the large system tables; takes SlowPollLock itself.
  virtual void AddSlowSources(RandomPool& pool) = 0;
  // Calendar time in whole seconds.
  virtual int32_t Now() = 0;
};

EntropySources& SystemEntropySources();

// The seed file's path when a pool is given none; each platform has its own.
const char* DefaultSeedPath();

class RandomPool {
 public:
  static constexpr unsigned RandomBytes = 1024;

  // The state every pool of the process shares; all zero at process start.
  struct SharedState {
    unsigned char pool[RandomBytes];
    uint32_t AddPos;
    uint32_t NextByte;
    unsigned char MixKey[16];
    int32_t LastSlowPoll;
    int32_t InstanceCount;
  };

  explicit RandomPool(const char* seedPath = nullptr);
  ~RandomPool();
  RandomPool(const RandomPool&) = delete;
  RandomPool& operator=(const RandomPool&) = delete;

  unsigned char GetByte();
  void GetBytes(unsigned char* buffer, unsigned int count);

  void AddByte(unsigned char byte);
  void AddBytes(const void* data, unsigned int length);
  void AddWord32(uint32_t value);  // most significant byte first
  void Mix();
  void FastPoll();
  void SlowPoll();

  static std::mutex FastPollLock;
  static std::mutex SlowPollLock;

  // Test seams: the sources the polls use (null: the system's), and a view of
  // the shared state.
  static void UseSources(EntropySources* sources);
  static const SharedState& State();
  // Test seam: how many times Mix has run in this process.
  static unsigned long MixCount();

  // The network-statistics library once a slow poll of this pool has loaded
  // it (Windows); it stays loaded for the rest of the process.
  void* NetApiModule = nullptr;
  std::string SeedPath;
};
