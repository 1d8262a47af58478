#include "crypto/random_posix.h"

#include <gtest/gtest.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/random.h"
#include "tests/poll_probe.h"

namespace {

using poll_probe::Added;
using poll_probe::AddedByFastSources;
using poll_probe::Bytes;
using poll_probe::QuietSources;
using SystemSourcesTest = poll_probe::QuietPoolTest;

uint32_t Word(const Bytes& bytes, std::size_t offset) {
  return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
         uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]};
}

// The start-up information is added once per process, so this runs in a
// process of its own: the first fast poll there adds 68 bytes more.
TEST(SystemFastSourcesTest, OnlyTheFirstPollOfAProcessAddsTheStartupInformation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::vector<Bytes> polls = poll_probe::FastPollsOfAQuietPool(3);
        const Bytes& first = polls[0];
        const Bytes& second = polls[1];
        const Bytes& third = polls[2];
        // Step 25 lies after the 192 bytes of steps 1 to 24 and begins with
        // the kernel's AT_RANDOM bytes.
        const auto* atRandom = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
        const bool startup = first.size() >= 208 && std::equal(atRandom, atRandom + 16, first.begin() + 192);
        std::fprintf(stderr, "added %zu, %zu, %zu; start-up information %s\n", first.size(), second.size(),
                     third.size(), startup ? "at 192" : "missing");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "added 284, 216, 216; start-up information at 192");
}

TEST_F(SystemSourcesTest, FastPollsAddIdsAndChangingFigures) {
  AddedByFastSources(pool());  // the process's first poll, if it is one, adds more
  const Bytes first = AddedByFastSources(pool());
  const Bytes second = AddedByFastSources(pool());
  ASSERT_EQ(first.size(), 216u);
  ASSERT_EQ(second.size(), 216u);
  // Steps 6 and 8, whole words most significant byte first.
  EXPECT_EQ(Word(first, 20), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(Word(first, 28), static_cast<uint32_t>(gettid()));
  EXPECT_EQ(Word(first, 20), Word(second, 20));
  // The counter (step 26) moves on, and the kernel's 16 bytes (the last
  // step) are fresh each time: the same pool ends differently.
  EXPECT_NE(Bytes(first.begin() + 192, first.begin() + 200),
            Bytes(second.begin() + 192, second.begin() + 200));
  EXPECT_NE(Bytes(first.begin() + 200, first.end()), Bytes(second.begin() + 200, second.end()));
  EXPECT_NE(first, second);
}

TEST_F(SystemSourcesTest, SlowPollAddsTheKernelsTables) {
  pool().Mix();
  const unsigned long mixes = RandomPool::MixCount();
  SystemEntropySources().AddSlowSources(pool());
  const unsigned long added =
      (RandomPool::MixCount() - mixes) * RandomPool::RandomBytes + RandomPool::State().AddPos;
  EXPECT_GT(added, 8u * 1024u);
  // The lock is given back: a second poll does not wait for ever.
  SystemEntropySources().AddSlowSources(pool());
}

// A folder of our own stands in for /proc: present tables add exactly their
// bytes, missing or unreadable ones nothing, and only numeric entries count
// as processes.
TEST_F(SystemSourcesTest, TablesAddWhatCanBeReadAndNothingElse) {
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute("proc");
  fs::remove_all(root);
  auto write = [&](const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  };
  const std::vector<std::string> present = {
      "cpu  10 20 30 40\nintr 99\n", "MemFree:   123 kB\n",     "eth0: 1 2 3\n",
      "42 (a b) S 1 42 42 0 -1\n",   "Name:\ta b\nState:\tS\n",
  };
  write("stat", present[0]);
  write("meminfo", present[1]);
  write("net/dev", present[2]);
  write("42/stat", present[3]);
  write("42/status", present[4]);
  write("self/stat", "not a process\n");
  write("4x2/stat", "not a process either\n");
  fs::create_directories(root / "interrupts");            // a folder where a table should be
  ASSERT_EQ(mkfifo((root / "vmstat").c_str(), 0600), 0);  // would block a reader that waits

  const Bytes added = Added(pool(), [&] { random_posix::AddKernelTables(pool(), root.c_str()); });
  const std::string text(added.begin(), added.end());
  std::size_t total = 0;
  for (const std::string& table : present) {
    EXPECT_NE(text.find(table), std::string::npos) << table;
    total += table.size();
  }
  EXPECT_EQ(added.size(), total);
}

TEST_F(SystemSourcesTest, TablesOfAMissingFolderAddNothing) {
  EXPECT_TRUE(Added(pool(), [&] { random_posix::AddKernelTables(pool(), "no such folder"); }).empty());
}

TEST(SystemSeedPathTest, APoolGivenNoPathUsesTheSystemSeedFile) {
  QuietSources quiet;
  RandomPool::UseSources(&quiet);
  {
    RandomPool pool;
    EXPECT_EQ(pool.SeedPath, "/var/lib/keskade/Random Seed");
    pool.SeedPath = "seed";  // tests never write outside their folder
  }
  RandomPool::UseSources(nullptr);
}

}  // namespace
