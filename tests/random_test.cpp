/*
 * Drives RandomPool with scripted entropy sources and compares its bytes, key and counters with
 * pool_model, a second implementation of the same rules. The pool's state is static, so it
 * outlives a pool object and passes from one test to the next. A model is therefore built from
 * RandomPool::State() just before the real pool takes the steps under comparison, and both then go
 * through the same ones. RecordingSources supplies the bytes and the clock and writes a trace,
 * from which the tests read the order of polls and mixes. The fixture installs these sources
 * before a test and clears away the seed file on both sides of it.
 */
#include "crypto/random.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/assertion.h"
#include "platform/files.h"
#include "tests/digits_pattern.h"
#include "tests/pool_model.h"

namespace {

using pool_model::Bytes;

// A relative name, so the file lies in the working directory. Destroying a pool writes it, so a
// later pool in the same test finds a seed file unless the test removes it.
constexpr const char* kSeed = "Random Seed";
constexpr int32_t kStartTime = 1700000000;

// Repeatable filler. 131 is odd, so 256 bytes in a row take 256 different values, and i >> 8 moves
// the next block on by one: with seed 5, byte 0 is 85 and byte 256 is 86. A block added at the
// wrong place thus shows up in a comparison.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(i * 131 + seed * 17 + (i >> 8));
  return bytes;
}

// Returns a copy, so a snapshot keeps its bytes while the static pool goes on changing.
Bytes PoolBytes() {
  const auto& state = RandomPool::State();
  return Bytes(state.pool, state.pool + RandomPool::RandomBytes);
}

// A file that cannot be opened gives no bytes, the same result as an empty one.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const char* path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

// True when another thread cannot take the lock, i.e. someone holds it.
bool Held(std::mutex& lock) {
  bool taken = false;
  // The attempt needs a thread of its own, because try_lock on a std::mutex that the calling
  // thread already owns is undefined. The join comes before taken is read.
  std::thread([&] {
    taken = lock.try_lock();
    if (taken) lock.unlock();
  }).join();
  return !taken;
}

// Sources that add chosen bytes, a clock the test sets, and a trace of the
// calls: "S" or "F" with the number of mixes since the trace was cleared.
class RecordingSources : public EntropySources {
 public:
  void AddFastSources(RandomPool& pool) override {
    // Recorded before the bytes go in, so the number counts the mixes up to this call and not
    // those its own bytes cause.
    Record('F');
    if (checkLocks) {
      // The caller holds FastPollLock around this call and must have let go of SlowPollLock by
      // then.
      EXPECT_TRUE(Held(RandomPool::FastPollLock));
      EXPECT_FALSE(Held(RandomPool::SlowPollLock));
    }
    pool.AddBytes(fastAdds.data(), static_cast<unsigned int>(fastAdds.size()));
  }

  void AddSlowSources(RandomPool& pool) override {
    if (checkLocks) {
      EXPECT_FALSE(Held(RandomPool::FastPollLock));
    }
    // The slow source takes SlowPollLock itself, so a caller that already held it would deadlock
    // here.
    std::lock_guard<std::mutex> lock(RandomPool::SlowPollLock);
    Record('S');
    pool.AddBytes(slowAdds.data(), static_cast<unsigned int>(slowAdds.size()));
  }

  int32_t Now() override { return clock; }

  // MixCount runs on for the whole process, so the trace counts from a base taken here.
  void ClearTrace() {
    trace.clear();
    mixBase = RandomPool::MixCount();
  }

  // Counts letters only; the digits, '@' and spaces of the trace cannot match 'S' or 'F'.
  int Count(char kind) const { return static_cast<int>(std::count(trace.begin(), trace.end(), kind)); }

  std::string trace;
  Bytes fastAdds;
  Bytes slowAdds;
  int32_t clock = kStartTime;
  bool checkLocks = false;

 private:
  // Builds entries such as "S@0 F@3": a slow poll before any mix, then a fast poll after three.
  void Record(char kind) {
    if (!trace.empty()) trace += ' ';
    trace += kind;
    trace += '@' + std::to_string(RandomPool::MixCount() - mixBase);
  }

  unsigned long mixBase = 0;
};

class RandomPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(kSeed);
    RandomPool::UseSources(&sources);
    sources.ClearTrace();
  }

  void TearDown() override {
    // Runs even when an assertion has ended the test early, so a write limit does not reach the
    // next test.
    platform::FailWritesAfter(-1);
    // The sources are a member of this fixture and die with it, so the static pool must let go of
    // them first.
    RandomPool::UseSources(nullptr);
    std::filesystem::remove_all(kSeed);
  }

  // Gives the shared pool exactly `content`; AddPos ends at 1024, no mix.
  static void SetPool(RandomPool& pool, const Bytes& content) {
    // Mixing puts AddPos back to 0, which leaves room for 1024 bytes without a further mix.
    pool.Mix();
    Bytes difference = PoolBytes();
    // Adding XORs bytes into the pool, so adding old ^ wanted leaves wanted: 0x3C in the pool and
    // 0xFF wanted give 0xC3, and 0x3C ^ 0xC3 is 0xFF.
    for (std::size_t i = 0; i < difference.size(); ++i) difference[i] ^= content[i];
    pool.AddBytes(difference.data(), static_cast<unsigned int>(difference.size()));
  }

  RecordingSources sources;
};

// ---- the model itself, against values from an MD5 written separately

TEST(PoolModelTest, MixMatchesKnownAnswers) {
  auto ramp = [](std::size_t size, unsigned step, unsigned start) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * step + start);
    return bytes;
  };
  auto hex = [](const unsigned char* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text += kDigits[data[i] >> 4];
      text += kDigits[data[i] & 15];
    }
    return text;
  };
  const struct {
    const char* name;
    Bytes pool;
    Bytes key;
    const char* head;  // pool bytes 0-31 after the mix
    const char* tail;  // pool bytes 992-1023
    const char* mixKey;
  } kCases[] = {
      {"zero", Bytes(1024), Bytes(16), "b9b5feaf3b6e49cbb459c74961f8ad107f2fd78ab9cabae8d61409c4eac07061",
       "1114b3a3d27d5c445b2d48687cd41c14cb14f4c99310ca1ba4aae389099921d1",
       "f7cd1c97a54836812b68d832f90ca639"},
      {"ramp", ramp(1024, 7, 3), ramp(16, 1, 0),
       "4b813c4aabd20a41a5924c07da3f2283db207f5061e6c4998d922b392facc5ea",
       "9dc869302bc07272260864b9d75b4c517bb506de3524d2f5e46da9a43d056fd4",
       "bfc91262965d8a8ddccaeff1a581f39a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Mix works in place on both pool and key, hence copies of the constant case.
    Bytes pool = c.pool;
    Bytes key = c.key;
    pool_model::Mix(pool.data(), key.data());
    EXPECT_EQ(hex(pool.data(), 32), c.head);
    EXPECT_EQ(hex(pool.data() + 992, 32), c.tail);
    EXPECT_EQ(hex(key.data(), 16), c.mixKey);
  }
}

// ---- adding and mixing

TEST_F(RandomPoolTest, MixMatchesTheModel) {
  // An empty seed file still counts as present, which keeps the slow poll out of the construction.
  WriteFile(kSeed, {});
  RandomPool pool(kSeed);
  const Bytes kContents[] = {Bytes(1024), Bytes(1024, 0xFF), Pattern(1024, 5)};
  for (const Bytes& content : kContents) {
    SetPool(pool, content);
    pool_model::Pool model(RandomPool::State());
    const unsigned long mixes = RandomPool::MixCount();
    pool.Mix();
    model.Mix();
    EXPECT_EQ(RandomPool::MixCount(), mixes + 1);
    EXPECT_EQ(PoolBytes(), Bytes(model.pool.begin(), model.pool.end()));
    EXPECT_TRUE(std::equal(model.mixKey.begin(), model.mixKey.end(), RandomPool::State().MixKey));
    EXPECT_EQ(RandomPool::State().AddPos, 0u);
    // Drawing starts at byte 16; the first 16 bytes of a mixed pool are not handed out.
    EXPECT_EQ(RandomPool::State().NextByte, 16u);
  }
}

TEST_F(RandomPoolTest, AddingWrapsWithAMixBeforeEvery1025thByte) {
  WriteFile(kSeed, {});
  RandomPool pool(kSeed);
  // A full pool waits: the mix comes only when one more byte arrives. 2500 bytes mix before the
  // 1025th and the 2049th, and the last 2500 - 2048 = 452 give AddPos.
  const struct {
    unsigned length;
    unsigned long mixes;
    uint32_t addPos;
  } kCases[] = {{1, 0, 1}, {1024, 0, 1024}, {1025, 1, 1}, {2048, 1, 1024}, {2049, 2, 1}, {2500, 2, 452}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    pool.Mix();
    pool_model::Pool model(RandomPool::State());
    const Bytes data = Pattern(c.length, c.length);
    const unsigned long mixes = RandomPool::MixCount();
    pool.AddBytes(data.data(), c.length);
    model.AddBytes(data);
    EXPECT_EQ(RandomPool::MixCount() - mixes, c.mixes);
    EXPECT_EQ(RandomPool::State().AddPos, c.addPos);
    EXPECT_EQ(PoolBytes(), Bytes(model.pool.begin(), model.pool.end()));
  }
}

TEST_F(RandomPoolTest, AddWord32PutsTheMostSignificantByteFirst) {
  WriteFile(kSeed, {});
  RandomPool pool(kSeed);
  pool.Mix();
  const Bytes before = PoolBytes();
  pool.AddWord32(0x0A0B0C0Du);
  const Bytes after = PoolBytes();
  const unsigned char expected[] = {0x0A, 0x0B, 0x0C, 0x0D};
  // XOR of the pool before and after gives back the bytes that were added.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i] ^ after[i], expected[i]) << i;
  EXPECT_EQ(Bytes(before.begin() + 4, before.end()), Bytes(after.begin() + 4, after.end()));
  EXPECT_EQ(RandomPool::State().AddPos, 4u);
}

// ---- construction

// Seed files as they may be found, each with the polls and mixes it causes
// and the state it leaves, predicted by the model. Sources add bytes, and the
// slow source more than a pool's worth, so that its adding wraps too.
TEST_F(RandomPoolTest, ConstructionReadsTheSeedFileOrPollsSlowly) {
  sources.fastAdds = Pattern(37, 1);
  sources.slowAdds = Pattern(2500, 2);
  // A fast poll mixes before and after its sources, and a slow poll brings a fast poll with it.
  // For "S@0 F@3 F@5", 2500 slow bytes wrap twice and the fast poll's first mix makes three; its
  // closing mix and the next poll's first make five. The long file's F@1 shows that at most 1024
  // of its bytes are added, since 2000 would wrap and give F@2.
  const struct {
    const char* name;
    std::optional<Bytes> seed;  // none: no seed file
    bool directory;             // a folder stands under the seed file's name
    const char* trace;
  } kCases[] = {
      {"missing", std::nullopt, false, "S@0 F@3 F@5"},
      {"directory", std::nullopt, true, "S@0 F@3 F@5"},
      {"empty", Bytes{}, false, "F@1"},
      {"short", Pattern(100, 3), false, "F@1"},
      // Exactly full: AddPos reaches 1024 and only the fast poll mixes.
      {"full", Pattern(1024, 4), false, "F@1"},
      {"long", Pattern(2000, 5), false, "F@1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The pool of the previous case may have written a seed file, and a folder may stand there
    // too, so remove_all is used.
    std::filesystem::remove_all(kSeed);
    if (c.directory) std::filesystem::create_directory(kSeed);
    if (c.seed) WriteFile(kSeed, *c.seed);
    pool_model::Pool model(RandomPool::State());
    model.fastAdds = sources.fastAdds;
    model.slowAdds = sources.slowAdds;
    // A null pointer means no seed file and leads to the slow poll; a pointer to empty Bytes means
    // an empty file and does not.
    model.Construct(c.seed ? &*c.seed : nullptr);
    sources.ClearTrace();
    auto pool = std::make_unique<RandomPool>(kSeed);
    EXPECT_EQ(sources.trace, c.trace);
    const auto& state = RandomPool::State();
    EXPECT_EQ(PoolBytes(), Bytes(model.pool.begin(), model.pool.end()));
    EXPECT_TRUE(std::equal(model.mixKey.begin(), model.mixKey.end(), state.MixKey));
    EXPECT_EQ(state.AddPos, 0u);
    EXPECT_EQ(state.NextByte, 16u);
    // Holds for the cases without a slow poll too, because construction itself sets the time.
    EXPECT_EQ(state.LastSlowPoll, kStartTime);
    pool.reset();
  }
}

TEST_F(RandomPoolTest, SeedFileNameMatchesWithoutRegardToCase) {
  WriteFile("random SEED", Pattern(50, 7));
  {
    RandomPool pool(kSeed);
    EXPECT_EQ(sources.Count('S'), 0);
  }
  // The 50 bytes have become 512: the destructor wrote to the file it had found under the other
  // spelling.
  EXPECT_EQ(ReadFile("random SEED").size(), 512u);
#ifndef _WIN32
  // Windows names match without regard to letter case by themselves.
  EXPECT_FALSE(std::filesystem::exists(kSeed));
#endif
  // The fixture removes only the spelling in kSeed.
  std::filesystem::remove("random SEED");
}

TEST_F(RandomPoolTest, PollsHoldOnlyTheirOwnLock) {
  sources.checkLocks = true;
  RandomPool pool(kSeed);  // no seed file: slow and fast sources both run
  // These sources add no bytes, so nothing wraps and the first fast poll stands at 1, not 3.
  EXPECT_EQ(sources.trace, "S@0 F@1 F@3");
}

TEST_F(RandomPoolTest, InstancesAreCountedAndTheKeyOutlivesThem) {
  // The count is static, so the test compares with its value at the start.
  const int32_t before = RandomPool::State().InstanceCount;
  auto first = std::make_unique<RandomPool>(kSeed);
  auto second = std::make_unique<RandomPool>(kSeed);
  EXPECT_EQ(RandomPool::State().InstanceCount, before + 2);
  first.reset();
  EXPECT_EQ(RandomPool::State().InstanceCount, before + 1);
  const auto& state = RandomPool::State();
  const std::array<unsigned char, 16> key = std::to_array(state.MixKey);
  // With a zero key, starting from the key left behind and starting from zero would look the same.
  ASSERT_NE(key, (std::array<unsigned char, 16>{}));
  second.reset();
  // The next pool starts from the key the last one left, not from zero.
  pool_model::Pool model(RandomPool::State());
  // Read before the third pool exists, so the model gets the file the second one left.
  Bytes seed = ReadFile(kSeed);
  model.Construct(&seed);
  RandomPool third(kSeed);
  EXPECT_EQ(PoolBytes(), Bytes(model.pool.begin(), model.pool.end()));
  EXPECT_EQ(RandomPool::State().InstanceCount, before + 1);
}

// ---- drawing

TEST_F(RandomPoolTest, A1008thByteIsTheLastBeforeAFastPoll) {
  WriteFile(kSeed, Pattern(300, 8));
  RandomPool pool(kSeed);
  ASSERT_EQ(sources.trace, "F@1");
  const Bytes available = PoolBytes();
  // 1024 - 16 = 1008 bytes can be drawn between two fast polls.
  Bytes drawn(1008);
  pool.GetBytes(drawn.data(), 1008);
  EXPECT_EQ(drawn, Bytes(available.begin() + 16, available.end()));
  EXPECT_EQ(sources.Count('F'), 1);
  EXPECT_EQ(RandomPool::State().NextByte, 1024u);

  // The used-up pool is refilled only when another byte is asked for. The poll leaves NextByte at
  // 16, so this draw takes byte 16 and moves on to 17.
  const unsigned char next = pool.GetByte();
  EXPECT_EQ(sources.trace, "F@1 F@3");
  EXPECT_EQ(next, RandomPool::State().pool[16]);
  EXPECT_EQ(RandomPool::State().NextByte, 17u);
}

TEST_F(RandomPoolTest, DrawingNothingNeitherDrawsNorPolls) {
  WriteFile(kSeed, {});
  RandomPool pool(kSeed);
  // After 1008 bytes NextByte is 1024, where any further byte would poll. A request for none must
  // return before that test.
  for (unsigned alreadyDrawn : {0u, 1008u}) {
    SCOPED_TRACE(alreadyDrawn);
    // One byte more than needed, so the buffer has a valid address even when nothing is drawn.
    Bytes scratch(alreadyDrawn + 1);
    pool.GetBytes(scratch.data(), alreadyDrawn);
    const uint32_t nextByte = RandomPool::State().NextByte;
    const Bytes before = PoolBytes();
    sources.ClearTrace();
    unsigned char untouched = 0xA5;
    pool.GetBytes(&untouched, 0);
    EXPECT_EQ(untouched, 0xA5);
    EXPECT_EQ(sources.trace, "");
    EXPECT_EQ(RandomPool::State().NextByte, nextByte);
    EXPECT_EQ(PoolBytes(), before);
  }
}

// ---- the 300-second rule

TEST_F(RandomPoolTest, AFastPollMoreThan300SecondsAfterTheLastSlowPollPollsSlowlyFirst) {
  // The limit is exclusive: 300 seconds passed still give only a fast poll, 301 a slow one first.
  // The second F is the requested poll, after the one that came with the slow poll.
  const struct {
    int32_t elapsed;
    const char* trace;
  } kCases[] = {
      {0, "F@1"},     {300, "F@1"}, {301, "S@0 F@1 F@3"}, {100000, "S@0 F@1 F@3"},
      {-1000, "F@1"},  // a clock set back is no time passed
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.elapsed);
    // Set back before construction, so that LastSlowPoll starts at kStartTime in each case.
    sources.clock = kStartTime;
    WriteFile(kSeed, {});
    RandomPool pool(kSeed);
    sources.clock = kStartTime + c.elapsed;
    sources.ClearTrace();
    pool.FastPoll();
    EXPECT_EQ(sources.trace, c.trace);
    // A fast poll alone must leave the time untouched, or frequent fast polls would put off the
    // slow one for ever.
    EXPECT_EQ(RandomPool::State().LastSlowPoll, sources.Count('S') ? kStartTime + c.elapsed : kStartTime);
  }
}

TEST_F(RandomPoolTest, ConstructionRestartsTheSlowPollClock) {
  { RandomPool first(kSeed); }  // no seed file: a slow poll at the start time
  sources.clock = kStartTime + 200;
  // The first pool left a seed file, so no slow poll happens here, yet LastSlowPoll moves to the
  // new time.
  RandomPool second(kSeed);
  EXPECT_EQ(RandomPool::State().LastSlowPoll, kStartTime + 200);
  sources.clock = kStartTime + 450;  // 450 s after that slow poll, 250 s after construction
  sources.ClearTrace();
  second.FastPoll();
  EXPECT_EQ(sources.trace, "F@1");
}

// ---- the seed file at destruction

TEST_F(RandomPoolTest, LifeMatchesTheModelAndTheSeedFileHoldsTheDrawsReversed) {
  sources.fastAdds = Pattern(21, 9);
  sources.slowAdds = Pattern(1500, 10);
  { RandomPool warmUp(kSeed); }  // so that MixKey is not zero
  const struct {
    const char* name;
    std::optional<Bytes> seed;
  } kCases[] = {{"missing", std::nullopt},
                {"empty", Bytes{}},
                {"short", Pattern(100, 11)},
                {"full", Pattern(1024, 12)},
                {"long", Pattern(2000, 13)}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kSeed);
    if (c.seed) WriteFile(kSeed, *c.seed);
    pool_model::Pool model(RandomPool::State());
    model.fastAdds = sources.fastAdds;
    model.slowAdds = sources.slowAdds;
    model.Construct(c.seed ? &*c.seed : nullptr);
    // Polls fall after 1008 and 2016 bytes, and the last 84 come from the third filling.
    const Bytes expectedDraw = model.Draw(2100);  // crosses two fast polls
    const Bytes expectedFile = model.Destroy();
    {
      RandomPool pool(kSeed);
      Bytes drawn(2100);
      // Two calls must give the same bytes as the model's single draw. The first poll falls inside
      // the second call, after 308 bytes, and the next after 1316.
      pool.GetBytes(drawn.data(), 700);
      pool.GetBytes(drawn.data() + 700, 1400);
      EXPECT_EQ(drawn, expectedDraw);
    }
    // Read after the inner block, because the destructor writes the file.
    EXPECT_EQ(ReadFile(kSeed), expectedFile);
  }
}

// File modes are POSIX's.
#ifndef _WIN32
TEST_F(RandomPoolTest, ANewSeedFileIsForTheOwnerOnly) {
  // With no mask in force, the 0600 checked below can come only from the mode the file was created
  // with.
  const mode_t previous = umask(0);
  { RandomPool pool(kSeed); }
  umask(previous);
  struct stat status;
  ASSERT_EQ(stat(kSeed, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_size, 512);
}
#endif

TEST_F(RandomPoolTest, AFailedWriteLeavesTheOldSeedFileWhole) {
  const Bytes old = Pattern(2000, 14);
  WriteFile(kSeed, old);
  const int32_t instances = RandomPool::State().InstanceCount;
  {
    RandomPool pool(kSeed);
    // Set after construction, so it is the destructor's write of the seed file that fails.
    platform::FailWritesAfter(100);
  }
  platform::FailWritesAfter(-1);
  EXPECT_EQ(ReadFile(kSeed), old);
  // The instance is counted off even though its seed file could not be written.
  EXPECT_EQ(RandomPool::State().InstanceCount, instances);
  // rfind with position 0 can match only at the start of a name, so this looks for leftover files
  // whose names begin with ".Random Seed".
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_NE(entry.path().filename().string().rfind(".Random Seed", 0), 0u)
        << entry.path() << " left behind";
}

// ---- failed allocations

TEST_F(RandomPoolTest, FailedAllocationsAreFatal) {
  WriteFile(kSeed, Pattern(10, 15));
  enum class When { Construction, Destruction, Mixing };
  // nth counts guarded allocations from the moment the failure is set. One mix allocates iv, then
  // hash, then thisctx inside md5, so 1, 2 and 3 reach them in turn.
  const struct {
    When when;
    unsigned long nth;
    const char* expression;
    const char* file;
  } kCases[] = {
      {When::Construction, 1, "buf", "random"}, {When::Destruction, 1, "buf", "random"},
      {When::Mixing, 1, "iv", "random"},        {When::Mixing, 2, "hash", "random"},
      {When::Mixing, 3, "thisctx", "md5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.expression) + " " + std::to_string(c.nth));
    // The statement runs in a child process, so neither the failure set there nor the changed pool
    // reaches the next case.
    EXPECT_DEATH(
        {
          switch (c.when) {
            case When::Construction:
              // Set before the pool is built, so the constructor's own buf fails; the destruction
              // case sets it after, to reach the destructor's.
              platform::FailGuardedAllocation(c.nth);
              delete new RandomPool(kSeed);
              break;
            case When::Destruction: {
              auto* pool = new RandomPool(kSeed);
              platform::FailGuardedAllocation(c.nth);
              delete pool;
              break;
            }
            case When::Mixing: {
              RandomPool pool(kSeed);
              platform::FailGuardedAllocation(c.nth);
              pool.Mix();
              break;
            }
          }
        },
        std::string("^Assertion failed: ") + c.expression + ", file " + c.file +
            ", line " DIGITS_PATTERN "\n");
  }
}

}  // namespace
