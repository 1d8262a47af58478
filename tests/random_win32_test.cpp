#include "crypto/random_win32.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "crypto/random.h"
#include "platform/assertion.h"
#include "tests/poll_probe.h"

namespace {

using poll_probe::Added;
using poll_probe::AddedByFastSources;
using poll_probe::AddedCount;
using poll_probe::Bytes;
using Win32SourcesTest = poll_probe::QuietPoolTest;

// What a fast poll adds on this target, and the start-up record the first one
// of a process adds besides.
constexpr std::size_t kFastPollBytes = sizeof(void*) == 8 ? 240 : 216;
constexpr std::size_t kStartupInfoBytes = sizeof(void*) == 8 ? 104 : 68;
constexpr std::size_t kMemoryStatusBytes = sizeof(void*) == 8 ? 56 : 32;
constexpr std::size_t kSlowSystemRandomBytes = 64;

Bytes AsBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return Bytes(bytes, bytes + size);
}

Bytes BigEndian(uint32_t value) {
  return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + size);
}

// The start-up information is added once per process, so this runs in a
// process of its own, where the first fast poll adds it after step 24.
TEST(Win32FastSourcesTest, OnlyTheFirstPollOfAProcessAddsTheStartupInformation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::vector<Bytes> polls = poll_probe::FastPollsOfAQuietPool(3);
        const Bytes& first = polls[0];
        const Bytes& second = polls[1];
        const Bytes& third = polls[2];
        STARTUPINFOA startupInfo{};
        startupInfo.cb = sizeof startupInfo;
        GetStartupInfoA(&startupInfo);
        const std::size_t offset = kFastPollBytes - 24;  // before the counter and the 16 random bytes
        const bool startup =
            first.size() == kFastPollBytes + kStartupInfoBytes &&
            Slice(first, offset, kStartupInfoBytes) == AsBytes(&startupInfo, sizeof startupInfo);
        std::fprintf(stderr, "added %zu more, then %zu and %zu; start-up information %s\n",
                     first.size() - kFastPollBytes, second.size(), third.size(),
                     startup ? "in place" : "missing");
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "added " + std::to_string(kStartupInfoBytes) + " more, then " + std::to_string(kFastPollBytes) +
          " and " + std::to_string(kFastPollBytes) + "; start-up information in place");
}

TEST_F(Win32SourcesTest, FastPollsAddEachStepInItsPlace) {
  AddedByFastSources(pool());  // the process's first poll, if it is one, adds more
  const Bytes first = AddedByFastSources(pool());
  const Bytes second = AddedByFastSources(pool());
  ASSERT_EQ(first.size(), kFastPollBytes);
  ASSERT_EQ(second.size(), kFastPollBytes);

  FILETIME threadTimes[4];
  ASSERT_TRUE(
      GetThreadTimes(GetCurrentThread(), &threadTimes[0], &threadTimes[1], &threadTimes[2], &threadTimes[3]));
  FILETIME processTimes[4];
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &processTimes[0], &processTimes[1], &processTimes[2],
                              &processTimes[3]));
  const DWORD memoryStatusLength = kMemoryStatusBytes;
  const std::size_t memoryStatus = 88;
  const std::size_t threadTimesAt = memoryStatus + kMemoryStatusBytes;
  const struct {
    const char* step;
    std::size_t offset;
    Bytes expected;
  } steps[] = {
      {"5 process pseudo-handle", 16, BigEndian(0xFFFFFFFF)},
      {"6 process id", 20, BigEndian(GetCurrentProcessId())},
      {"7 thread pseudo-handle", 24, BigEndian(0xFFFFFFFE)},
      {"8 thread id", 28, BigEndian(GetCurrentThreadId())},
      {"10 desktop window", 36,
       BigEndian(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetDesktopWindow())))},
      {"21 memory status, its length first", memoryStatus, AsBytes(&memoryStatusLength, 4)},
      {"22 thread creation time", threadTimesAt, AsBytes(&threadTimes[0], 8)},
      {"23 process creation time", threadTimesAt + 32, AsBytes(&processTimes[0], 8)},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Slice(first, step.offset, step.expected.size()), step.expected) << step.step;
    EXPECT_EQ(Slice(second, step.offset, step.expected.size()), step.expected) << step.step;
  }
  // The counter moves on and the system's 16 random bytes are fresh each
  // time, so the same pool ends differently.
  EXPECT_NE(Slice(first, kFastPollBytes - 24, 8), Slice(second, kFastPollBytes - 24, 8));
  EXPECT_NE(Slice(first, kFastPollBytes - 16, 16), Slice(second, kFastPollBytes - 16, 16));
  EXPECT_NE(Slice(first, kFastPollBytes - 16, 16), Bytes(16));
}

// Under Wine the network statistics and the disk counters fail; the slow poll
// goes on to the performance data and the system's random bytes, and keeps the
// network library it loaded for later polls of the same pool.
TEST_F(Win32SourcesTest, SlowPollSurvivesFailingSourcesAndKeepsItsNetworkLibrary) {
  ASSERT_EQ(pool().NetApiModule, nullptr);
  const std::size_t added = AddedCount(pool(), [&] { SystemEntropySources().AddSlowSources(pool()); });
  EXPECT_GE(added, kSlowSystemRandomBytes);
  void* const library = pool().NetApiModule;
  EXPECT_NE(library, nullptr);
  EXPECT_EQ(library, GetModuleHandleA("NETAPI32.DLL"));

  // The lock is given back, and the same library serves the next poll.
  EXPECT_GE(AddedCount(pool(), [&] { SystemEntropySources().AddSlowSources(pool()); }),
            kSlowSystemRandomBytes);
  EXPECT_EQ(pool().NetApiModule, library);
}

TEST_F(Win32SourcesTest, SnapshotWalkAddsProcessesThreadsAndModules) {
  const std::size_t added = AddedCount(pool(), [&] { random_win32::SlowPollToolhelp(pool()); });
  // This process has at least one thread and module, and each record is
  // added whole.
  EXPECT_GE(added,
            sizeof(PROCESSENTRY32) + sizeof(THREADENTRY32) + sizeof(MODULEENTRY32) + kSlowSystemRandomBytes);
  // The functions found the first time serve again.
  EXPECT_GE(AddedCount(pool(), [&] { random_win32::SlowPollToolhelp(pool()); }),
            sizeof(PROCESSENTRY32) + kSlowSystemRandomBytes);
}

// A registry key of the test's own under HKEY_CURRENT_USER, removed after.
class RegistryKeyTest : public Win32SourcesTest {
 protected:
  void SetUp() override {
    Win32SourcesTest::SetUp();
    path_ = "Software\\Keskade random test " + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                              nullptr),
              ERROR_SUCCESS);
  }

  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    Win32SourcesTest::TearDown();
  }

  void Set(const char* name, DWORD type, const void* data, std::size_t size) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
              ERROR_SUCCESS);
  }

  void SetText(const char* name, const std::string& text) {
    Set(name, REG_SZ, text.c_str(), text.size() + 1);
  }

  HKEY key() const { return key_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  HKEY key_ = nullptr;
};

TEST_F(RegistryKeyTest, ProductTypeWinNtInAnyCaseIsAWorkstation) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"WinNT", 1},
      {"winnt", 1},
      {"WINNT", 1},
      {"wInNt", 1},
      {"ServerNT", 0},
      {"LanmanNT", 0},
      {"WinNTx", 0},
      {"", 0},
      {"a text of forty characters, too long...", 1},  // does not fit 32 bytes: the read fails
  };
  for (const auto& c : cases) {
    SetText("ProductType", c.text);
    EXPECT_EQ(random_win32::ReadProductType(HKEY_CURRENT_USER, path().c_str()), c.expected) << c.text;
  }
  // Stored without its terminator, the text still counts as WinNT.
  Set("ProductType", REG_SZ, "WinNT", 5);
  EXPECT_EQ(random_win32::ReadProductType(HKEY_CURRENT_USER, path().c_str()), 1);
}

TEST_F(RegistryKeyTest, ProductTypeWithoutValueOrKey) {
  EXPECT_EQ(random_win32::ReadProductType(HKEY_CURRENT_USER, path().c_str()), 1);
  EXPECT_EQ(random_win32::ReadProductType(HKEY_CURRENT_USER, (path() + "\\absent").c_str()), -1);
}

Bytes PerformanceData(std::size_t size, bool signed_) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  if (signed_) std::memcpy(data.data(), "P\0E\0R\0F\0", 8);
  return data;
}

void AddPerformanceData(RandomPool& pool, HKEY key, const char* name) {
  std::lock_guard<std::mutex> lock(RandomPool::SlowPollLock);
  random_win32::AddPerformanceData(pool, key, name);
}

TEST_F(RegistryKeyTest, PerformanceDataIsAddedOnlyWithItsSignature) {
  const Bytes small = PerformanceData(100, true);
  Set("small", REG_BINARY, small.data(), small.size());
  const Bytes unsigned_ = PerformanceData(100, false);
  Set("unsigned", REG_BINARY, unsigned_.data(), unsigned_.size());
  Set("short", REG_BINARY, "P\0E\0", 4);
  const struct {
    const char* name;
    Bytes expected;
  } cases[] = {
      {"small", small},
      {"unsigned", {}},
      {"short", {}},
      {"absent", {}},
  };
  for (const auto& c : cases) {
    const uint32_t size = random_win32::PerformanceDataSize();
    EXPECT_EQ(Added(pool(), [&] { AddPerformanceData(pool(), key(), c.name); }), c.expected) << c.name;
    EXPECT_EQ(random_win32::PerformanceDataSize(), size) << c.name;
  }
}

TEST_F(RegistryKeyTest, PerformanceDataGrowsTheBufferAndKeepsItsSize) {
  const uint32_t initial = random_win32::PerformanceDataSize();
  const Bytes data = PerformanceData(initial + 9000, true);  // three steps of 4096 more
  Set("large", REG_BINARY, data.data(), data.size());
  EXPECT_EQ(AddedCount(pool(), [&] { AddPerformanceData(pool(), key(), "large"); }), data.size());
  EXPECT_EQ(random_win32::PerformanceDataSize(), initial + 3 * 4096);
  // The next query starts at the grown size and needs no further step.
  EXPECT_EQ(AddedCount(pool(), [&] { AddPerformanceData(pool(), key(), "large"); }), data.size());
  EXPECT_EQ(random_win32::PerformanceDataSize(), initial + 3 * 4096);
}

// A record that cannot be allocated ends the process, naming it and the
// pool's source. Each case dies in a process of its own, where no fast poll
// has added the start-up information yet.
TEST_F(Win32SourcesTest, RecordsThatCannotBeAllocatedEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* record;
    unsigned long nth;
    void (*poll)(RandomPool& pool);
  } cases[] = {
      {"point", 1, poll_probe::FastSources},
      {"memoryStatus", 2, poll_probe::FastSources},
      {"startupInfo", 3, poll_probe::FastSources},
      {"hl32", 1, random_win32::SlowPollToolhelp},
      {"szValue", 1, [](RandomPool&) { random_win32::ReadProductType(HKEY_CURRENT_USER, "Software"); }},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(
        {
          pool().Mix();
          platform::FailGuardedAllocation(c.nth);
          c.poll(pool());
        },
        std::string("Assertion failed: ") + c.record + ", file random, line \\d+")
        << c.record;
  }
}

}  // namespace
