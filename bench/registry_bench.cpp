// The registry calls as the settings store makes them, over a store file of
// 10,000 keys: reading the product key's ten values through a new handle, the
// same after another writer replaced the file, and writing one value.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

constexpr int kKeys = 10000;
const char kProduct[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";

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
        std::string("[HKEY_LOCAL_MACHINE\\") + kProduct +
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

// RegOpenKeyExA, RegQueryInfoKeyA, RegEnumValueA for each value, RegCloseKey.
bool ReadSettings() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  DWORD count = 0, maxName = 0, maxData = 0;
  bool ok = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName,
                             &maxData, nullptr, nullptr) == ERROR_SUCCESS;
  std::vector<char> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0; ok && i < count; ++i) {
    DWORD nameSize = maxName + 1, dataSize = maxData + 1, type;
    ok = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) ==
         ERROR_SUCCESS;
    benchmark::DoNotOptimize(data.data());
  }
  RegCloseKey(key);
  return ok && count == 10;
}

void BM_ReadSettingsKey(benchmark::State& state) {
  TheStore();
  for (auto _ : state)
    if (!ReadSettings()) state.SkipWithError("reading the product key failed");
}
BENCHMARK(BM_ReadSettingsKey)->Unit(benchmark::kMicrosecond);

// The first read after another writer replaced the file parses it again.
void BM_ReadSettingsKeyAfterOtherWriter(benchmark::State& state) {
  const Store& store = TheStore();
  const std::string variants[2] = {store.Content(), store.Content() + "\r\n"};
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.Replace(variants[++turn & 1]);
    state.ResumeTiming();
    if (!ReadSettings()) state.SkipWithError("reading the product key failed");
  }
}
BENCHMARK(BM_ReadSettingsKeyAfterOtherWriter)->Unit(benchmark::kMillisecond);

void BM_SetValue(benchmark::State& state) {
  TheStore();
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    state.SkipWithError("opening the product key failed");
    return;
  }
  static const char* const kStyles[] = {"Normal", "Military"};
  int turn = 0;
  for (auto _ : state) {
    const char* style = kStyles[++turn & 1];
    if (RegSetValueExA(key, "PurgeStyle", 0, REG_SZ, reinterpret_cast<const BYTE*>(style),
                       static_cast<DWORD>(std::char_traits<char>::length(style) + 1)) != ERROR_SUCCESS)
      state.SkipWithError("writing the value failed");
  }
  RegCloseKey(key);
}
BENCHMARK(BM_SetValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
