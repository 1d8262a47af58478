// The settings store over a registry file of 10,000 keys: opening a store on
// the product key's ten values, the same after another writer replaced the
// file, and writing one value. Then reading registry files of growing size:
// one key ever deeper, ever more keys, ever more values of one key, where the
// time per byte stays the same as the file grows (the fitted complexity is
// O(N) in the file's bytes).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "applet/settings.h"
#include "platform/posix/registry_file.h"

namespace {

constexpr int kKeys = 10000;

// A store of kKeys keys, two values each, with the product key of ten values
// among them; in a temporary folder named by KESKADE_REGISTRY.
class Store {
 public:
  Store() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keskade-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = folder_ + "/hklm.reg";
    content_ = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < kKeys - 1; ++i) {
      if (i == kKeys / 2) AppendProductKey();
      content_ += "[HKEY_LOCAL_MACHINE\\Software\\Vendor " + std::to_string(i / 100) + "\\Product " +
                  std::to_string(i) + "]\r\n\"InstallDir\"=\"/opt/vendor/product-" + std::to_string(i) +
                  "\"\r\n\"Version\"=dword:0000000" + std::to_string(i % 10) + "\r\n\r\n";
    }
    Replace(content_);
    setenv("KESKADE_REGISTRY", path_.c_str(), 1);
  }

  ~Store() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // As another writer does: a new file in place of the old one.
  void Replace(const std::string& content) const {
    const std::string temporary = path_ + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
    std::rename(temporary.c_str(), path_.c_str());
  }

  const std::string& Content() const { return content_; }

 private:
  void AppendProductKey() {
    content_ +=
        std::string("[HKEY_LOCAL_MACHINE\\") + ProductKeyPath +
        "]\r\n"
        "\"KeyDir\"=\"/var/lib/keskade/keys\"\r\n"
        "\"DefaultUser\"=\"alice\"\r\n"
        "\"PurgeStyle\"=\"Secure\"\r\n"
        "\"DefaultAlgorithm\"=\"Blowfish\"\r\n"
        "\"Name\"=\"Alice Example\"\r\n"
        "\"Company\"=\"Example Organisation\"\r\n"
        "\"Extra1\"=\"one\"\r\n\"Extra2\"=\"two\"\r\n\"Extra3\"=\"three\"\r\n\"Extra4\"=\"four\"\r\n\r\n";
  }

  std::string folder_;
  std::string path_;
  std::string content_;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Opening a settings store reads the product key's every value.
bool OpenStore() {
  RegKey store(ProductKeyPath);
  benchmark::DoNotOptimize(store.Get("DefaultUser"));
  return store.Opened == 1 && store.Values.size() == 10;
}

void BM_OpenStore(benchmark::State& state) {
  TheStore();
  for (auto _ : state)
    if (!OpenStore()) state.SkipWithError("reading the product key failed");
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMicrosecond);

// The first read after another writer replaced the file parses it again.
void BM_OpenStoreAfterOtherWriter(benchmark::State& state) {
  const Store& store = TheStore();
  const std::string variants[2] = {store.Content(), store.Content() + "\r\n"};
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.Replace(variants[++turn & 1]);
    state.ResumeTiming();
    if (!OpenStore()) state.SkipWithError("reading the product key failed");
  }
}
BENCHMARK(BM_OpenStoreAfterOtherWriter)->Unit(benchmark::kMillisecond);

void BM_StoreSet(benchmark::State& state) {
  TheStore();
  RegKey store(ProductKeyPath);
  static const char* const kStyles[] = {"Normal", "Military"};
  int turn = 0;
  for (auto _ : state)
    if (store.Set("PurgeStyle", kStyles[++turn & 1]) != 1) state.SkipWithError("writing the value failed");
}
BENCHMARK(BM_StoreSet)->Unit(benchmark::kMillisecond);

// A file as the store writes it, of one key `depth` levels deep: each
// ancestor is on a line of its own with its full path.
std::string DeepKeyFile(int depth) {
  std::string content = "REGEDIT4\r\n\r\n";
  std::string path = "HKEY_LOCAL_MACHINE";
  for (int level = 0; level < depth; ++level) {
    path += "\\Level " + std::to_string(level);
    content += "[" + path + "]\r\n\r\n";
  }
  return content;
}

std::string ManyKeysFile(int keys) {
  std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n";
  for (int key = 0; key < keys; ++key)
    content += "[HKEY_LOCAL_MACHINE\\Software\\Product " + std::to_string(key) +
               "]\r\n\"Version\"=dword:00000001\r\n\r\n";
  return content;
}

std::string ManyValuesFile(int values) {
  std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Product]\r\n";
  for (int value = 0; value < values; ++value)
    content += "\"Value " + std::to_string(value) + "\"=\"data\"\r\n";
  return content;
}

void ReadFile(benchmark::State& state, const std::string& content) {
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(content.data()),
                                             content.size());
  for (auto _ : state) {
    platform::registry::RegistryFile registry;
    if (platform::registry::ReadRegFile(bytes, registry)) state.SkipWithError("the file is malformed");
    benchmark::DoNotOptimize(registry);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
  state.SetComplexityN(static_cast<int64_t>(content.size()));
}

void BM_ReadDeepKey(benchmark::State& state) {
  ReadFile(state, DeepKeyFile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadDeepKey)
    ->RangeMultiplier(2)
    ->Range(64, platform::registry::kMaxKeyDepth)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_ReadManyKeys(benchmark::State& state) {
  ReadFile(state, ManyKeysFile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadManyKeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_ReadManyValues(benchmark::State& state) {
  ReadFile(state, ManyValuesFile(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadManyValues)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
