// libFuzzer target for a .reg file imported onto the store, as keskade-reg
// import does it. The input holds two files, cut at the first line "====":
// the store is the bytes before the first "\n====\n", the imported file the
// bytes after it (without that line, the input is the store and the import is
// empty). No file that reads holds those bytes: "====" is no line of the
// format, and in UTF-16 they make characters outside the code page. So the
// cut never splits a store, of either encoding, and a mutation that breaks
// the line leaves one file. After an import that was not refused the store
// must be whole: every key found by its path in any spelling and by no other,
// every parent before its children and spelled as they begin, the limits
// kept, no two keys or two values of a key equal without regard to case, and
// the store written and read back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/posix/registry_file.h"

namespace {

using platform::registry::IsValidKeyPath;
using platform::registry::IsValidValueName;
using platform::registry::kMaxStoreSize;
using platform::registry::ReadRegFile;
using platform::registry::RegFileImport;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;
using platform::registry::WriteRegFile;

constexpr std::string_view kCut = "\n====\n";

struct NoCaseLess {
  bool operator()(std::string_view a, std::string_view b) const { return platform::CompareNoCase(a, b) < 0; }
};

void Require(bool holds) {
  if (!holds) std::abort();
}

std::span<const unsigned char> Bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The text with every letter in its other case, so that a lookup cannot
// succeed by comparing bytes.
std::string Respelled(std::string_view text) {
  static const std::array<char, 256> other = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      table[b] = byte;
      for (int c = 0; c < 256; ++c) {
        const char candidate = static_cast<char>(c);
        if (c != b && platform::EqualNoCase(std::string_view(&byte, 1), std::string_view(&candidate, 1)))
          table[b] = candidate;
      }
    }
    return table;
  }();
  std::string respelled(text);
  for (char& c : respelled) c = other[static_cast<unsigned char>(c)];
  return respelled;
}

// Every key of `store` by its path without regard to case, after checking
// that the store is whole.
std::map<std::string_view, const RegistryKey*, NoCaseLess> CheckWhole(const RegistryFile& store) {
  std::map<std::string_view, const RegistryKey*, NoCaseLess> keys;
  std::size_t pathBytes = 0;
  Require(!store.Keys().empty() && store.Keys().front().path.empty());
  for (const RegistryKey& key : store.Keys()) {
    Require(IsValidKeyPath(key.path));
    Require(store.FindKey(key.path) == &key && store.FindKey(Respelled(key.path)) == &key);
    if (!key.path.empty()) {
      const std::size_t cut = key.path.rfind('\\');
      const std::string_view parent =
          cut == std::string::npos ? std::string_view() : std::string_view(key.path).substr(0, cut);
      const auto found = keys.find(parent);
      Require(found != keys.end() && found->second->path == parent);
    }
    Require(keys.emplace(key.path, &key).second);
    pathBytes += key.path.size();
    std::set<std::string_view, NoCaseLess> names;
    for (const RegistryValue& value : key.values)
      Require(IsValidValueName(value.name) && names.insert(value.name).second);
  }
  Require(pathBytes == store.PathBytes() && pathBytes <= kMaxStoreSize);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find(kCut);
  const std::string_view storeFile = input.substr(0, cut);
  const std::string_view importFile =
      cut == input.npos ? std::string_view() : input.substr(cut + kCut.size());

  RegistryFile store;
  if (ReadRegFile(Bytes(storeFile), store)) return 0;  // a malformed store is never changed
  const RegistryFile before = store;

  const RegFileImport import(Bytes(importFile));
  if (import.Malformed()) {
    Require(!import.ApplyTo(store) && store == before);
    return 0;
  }
  // A file that reads on its own is refused only for the size of both.
  if (!import.ApplyTo(store)) {
    Require(store.PathBytes() > kMaxStoreSize);
    return 0;
  }

  const auto keys = CheckWhole(store);
  // The paths of the keys the store held, also those the import deleted,
  // find what the keys say in any spelling.
  for (const RegistryKey& key : before.Keys())
    for (const std::string& spelling : {key.path, Respelled(key.path)}) {
      const auto found = keys.find(spelling);
      Require(store.FindKey(spelling) == (found == keys.end() ? nullptr : found->second));
    }

  const std::string text = WriteRegFile(store);
  if (text.size() > kMaxStoreSize) return 0;  // the store refuses to write it, and so the import
  RegistryFile again;
  Require(!ReadRegFile(Bytes(text), again) && again == store && WriteRegFile(again) == text);
  CheckWhole(again);
  return 0;
}
