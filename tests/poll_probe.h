// What a platform's polls add to the pool, read back from the pool itself;
// the tests of the Linux and the Windows polls share it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "crypto/random.h"

namespace poll_probe {

using Bytes = std::vector<unsigned char>;

// Sources that add nothing, so that a pool can be built without using up
// what the system's sources add only once in a process.
class QuietSources : public EntropySources {
 public:
  void AddFastSources(RandomPool&) override {}
  void AddSlowSources(RandomPool&) override {}
  int32_t Now() override { return 0; }
};

inline Bytes PoolBytes() {
  const auto& state = RandomPool::State();
  return Bytes(state.pool, state.pool + RandomPool::RandomBytes);
}

// What `add` XORs into the pool, recovered from the pool before and after; it
// must add less than a pool's worth so that no mix intervenes.
template <typename Add>
Bytes Added(RandomPool& pool, Add add) {
  pool.Mix();
  const Bytes before = PoolBytes();
  const unsigned long mixes = RandomPool::MixCount();
  add();
  EXPECT_EQ(RandomPool::MixCount(), mixes) << "added a pool's worth or more";
  Bytes added(RandomPool::State().AddPos);
  for (std::size_t i = 0; i < added.size(); ++i) added[i] = before[i] ^ RandomPool::State().pool[i];
  return added;
}

// How many bytes `add` adds, however many mixes they cause: each mix comes
// before the 1025th byte since the last one.
template <typename Add>
std::size_t AddedCount(RandomPool& pool, Add add) {
  pool.Mix();
  const unsigned long mixes = RandomPool::MixCount();
  add();
  return (RandomPool::MixCount() - mixes) * RandomPool::RandomBytes + RandomPool::State().AddPos;
}

// The system's fast sources, called as FastPoll calls them.
inline void FastSources(RandomPool& pool) {
  std::lock_guard<std::mutex> lock(RandomPool::FastPollLock);
  SystemEntropySources().AddFastSources(pool);
}

inline Bytes AddedByFastSources(RandomPool& pool) {
  return Added(pool, [&] { FastSources(pool); });
}

// What the system's fast sources add in each of the first `count` polls of a
// pool built with quiet sources. Where it is to see what the first poll of a
// process adds, it runs in a process of its own.
inline std::vector<Bytes> FastPollsOfAQuietPool(int count) {
  QuietSources quiet;
  RandomPool::UseSources(&quiet);
  std::ofstream("seed").put('\0');
  std::vector<Bytes> polls;
  {
    RandomPool pool("seed");
    for (int i = 0; i < count; ++i) polls.push_back(AddedByFastSources(pool));
  }
  RandomPool::UseSources(nullptr);
  return polls;
}

// A pool built from a one-byte seed file with quiet sources, which the test
// then polls with the system's own.
class QuietPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    RandomPool::UseSources(&quiet_);
    std::ofstream("seed").put('\0');
    pool_ = std::make_unique<RandomPool>("seed");
  }

  void TearDown() override {
    pool_.reset();
    RandomPool::UseSources(nullptr);
  }

  RandomPool& pool() { return *pool_; }

 private:
  QuietSources quiet_;
  std::unique_ptr<RandomPool> pool_;
};

}  // namespace poll_probe
