// Speed of the master key file: testing a password against the sum of the
// primitives it is made of, creating users, and the random pool's polls.
// Every figure runs interleaved with the others, repeated; the line at the
// end divides CheckPassword's median time by the sum of its parts' medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "crypto/block.h"
#include "crypto/md5.h"
#include "crypto/random.h"
#include "crypto/ripemd.h"
#include "keystore/master.h"

namespace {

const char kUser[] = "Benchmark User";
const char kOrganization[] = "Benchmark Organization";
const char kPassword[] = "a password of some length";
constexpr int kDigestRounds = 20;

// A folder of our own for the key files, removed at the end.
std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string KeyDirectory(const char* name) {
  const std::string directory = Folder() + "/" + name;
  std::filesystem::create_directories(directory);
  return directory;
}

void CheckPassword(benchmark::State& state) {
  const std::string directory = KeyDirectory("check");
  MasterKeyFile created(directory.c_str(), kUser, kOrganization, kPassword);
  MasterKeyFile file(created.Path);
  if (file.Valid != 1) {
    state.SkipWithError("could not create the key file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(file.CheckPassword(kPassword));
}

// ---- the parts of CheckPassword, each on objects made beforehand

void PasswordDigest(benchmark::State& state) {
  Ripemd160 ripemd;
  unsigned char digest[20];
  const int length = static_cast<int>(std::strlen(kPassword));
  for (auto _ : state) {
    std::memcpy(digest, ripemd.Hash(reinterpret_cast<const unsigned char*>(kPassword), length), 20);
    for (int round = 1; round < kDigestRounds; ++round) std::memcpy(digest, ripemd.Hash(digest, 20), 20);
    benchmark::DoNotOptimize(digest);
  }
}

void BlowfishSetKey(benchmark::State& state) {
  unsigned char key[20];
  for (int i = 0; i < 20; ++i) key[i] = static_cast<unsigned char>(i * 37 + 1);
  BlowfishCipher cipher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher.SetKey(key, 20));
    benchmark::ClobberMemory();
  }
}

void BlowfishEncrypt20(benchmark::State& state) {
  unsigned char bytes[20] = {1, 2, 3};
  BlowfishCipher cipher;
  cipher.SetKey(bytes, 20);
  for (auto _ : state) {
    cipher.Encrypt(bytes, 20);
    benchmark::ClobberMemory();
  }
}

void VerifierMd5(benchmark::State& state) {
  const std::size_t user = std::strlen(kUser), organization = std::strlen(kOrganization);
  std::vector<unsigned char> input(20 + user + organization, 0x5A);
  std::memcpy(input.data() + 20, kUser, user);
  std::memcpy(input.data() + 20 + user, kOrganization, organization);
  Md5Hash md5;
  for (auto _ : state) benchmark::DoNotOptimize(md5.Hash(input.data(), static_cast<unsigned>(input.size())));
}

// ---- creating users: each iteration a new user, whose file goes afterwards

template <bool Seeded>
void CreateUser(benchmark::State& state) {
  const std::string directory = KeyDirectory(Seeded ? "seeded" : "unseeded");
  const std::string seed = directory + "/Random Seed";
  long serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string user = "user " + std::to_string(++serial);
    if (!Seeded) std::filesystem::remove(seed);
    state.ResumeTiming();
    MasterKeyFile file(directory.c_str(), user.c_str(), kOrganization, kPassword);
    state.PauseTiming();
    if (file.Valid != 1) state.SkipWithError("creation failed");
    std::filesystem::remove(directory + "/" + user + ".key");
    state.ResumeTiming();
  }
}

// ---- the pool's polls, on one pool

void FastPoll(benchmark::State& state) {
  RandomPool pool((KeyDirectory("pool") + "/Random Seed").c_str());
  for (auto _ : state) pool.FastPoll();
}

void SlowPoll(benchmark::State& state) {
  RandomPool pool((KeyDirectory("pool") + "/Random Seed").c_str());
  for (auto _ : state) pool.SlowPoll();
}

struct Figure {
  const char* name;
  benchmark::internal::Function* function;
};

const Figure kCheck = {"CheckPassword", CheckPassword};
const Figure kParts[] = {
    {"part: password digest, 20 x RIPEMD-160", PasswordDigest},
    {"part: Blowfish SetKey, 20 bytes", BlowfishSetKey},
    {"part: Blowfish Encrypt, 20 bytes", BlowfishEncrypt20},
    {"part: MD5 of the verifier input", VerifierMd5},
};
const Figure kOthers[] = {
    {"create user, seed file present", CreateUser<true>},
    {"create user, no seed file", CreateUser<false>},
    {"RandomPool FastPoll", FastPoll},
    {"RandomPool SlowPoll", SlowPoll},
};

// CheckPassword against the sum of its parts, from the medians.
void PrintSummary(const MedianReporter& reporter) {
  double check = 0, parts = 0;
  if (!reporter.MedianSeconds(kCheck.name, check)) return;  // filtered out or failed
  for (const Figure& part : kParts) {
    double seconds = 0;
    if (!reporter.MedianSeconds(part.name, seconds)) return;
    std::printf("%-42s %10.3fus\n", part.name, seconds * 1e6);
    parts += seconds;
  }
  std::printf("%-42s %10.3fus\n", "sum of the parts", parts * 1e6);
  std::printf("%-42s %10.3fus\n", kCheck.name, check * 1e6);
  std::printf("%-42s %10.3f (target at most 1.2)\n", "CheckPassword / sum of the parts", check / parts);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = MakeScratchFolder();
  Folder() = folder.string();

  benchmark::RegisterBenchmark(kCheck.name, kCheck.function);
  for (const Figure& part : kParts) benchmark::RegisterBenchmark(part.name, part.function);
  // Creating a user waits for the disk, which CPU time would not show.
  for (const Figure& other : kOthers) benchmark::RegisterBenchmark(other.name, other.function)->UseRealTime();

  MedianReporter reporter;
  if (!RunInterleaved(argc, argv, reporter)) return 1;
  PrintSummary(reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
