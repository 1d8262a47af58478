// The settings store over a registry file of 10,000 keys: opening a store on
// the product key's ten values, the same after another writer replaced the
// file, and writing one value.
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

}  // namespace

BENCHMARK_MAIN();
