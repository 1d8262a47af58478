// HKEY_LOCAL_MACHINE in memory, and the registry editor's .reg text it is kept
// in. Names and texts are in the system code page; names match without regard
// to letter case (platform::EqualNoCase) and keep the spelling they were
// stored with.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace platform::registry {

inline constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

// The limits Windows sets on keys: a key's own name (one part of a path) has
// at most 255 characters, and a key lies at most 512 levels below the root.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;

// The largest registry file that is read or written, and so also the most
// that the paths of a registry's keys may add up to (each key is written
// with its full path).
inline constexpr std::size_t kMaxStoreSize = std::size_t(32) << 20;

struct RegistryValue {
  std::string name;  // empty for the key's default value, "@" in a file
  DWORD type = REG_NONE;
  std::vector<unsigned char> data;

  bool operator==(const RegistryValue&) const = default;
};

struct RegistryKey {
  std::string path;                   // below HKEY_LOCAL_MACHINE, parts joined by '\'; empty for the root
  std::vector<RegistryValue> values;  // in file order

  RegistryValue* FindValue(std::string_view name);
  const RegistryValue* FindValue(std::string_view name) const;
  // Replaces the data of a value of that name in any spelling, keeping its
  // spelling and place; else appends a new value.
  void SetValue(std::string_view name, DWORD type, std::span<const unsigned char> data);
  bool DeleteValue(std::string_view name);
  // The last part of the path.
  std::string_view Name() const;

  bool operator==(const RegistryKey&) const = default;
};

// A path of at most kMaxKeyDepth parts of at most kMaxKeyNameLength
// characters each.
bool IsWithinKeyLimits(std::string_view path);
// A path within the limits each of whose parts is non-empty and holds no line
// break; the empty path is the root.
bool IsValidKeyPath(std::string_view path);
// A value name that can be written to a .reg file: no line break.
bool IsValidValueName(std::string_view name);

// The keys in file order, the root always first, with an index that finds a
// key by its path in any spelling in constant time.
class RegistryFile {
 public:
  RegistryFile();
  RegistryFile(const RegistryFile& other);
  RegistryFile& operator=(const RegistryFile& other);
  RegistryFile(RegistryFile&&) noexcept = default;
  RegistryFile& operator=(RegistryFile&&) noexcept = default;

  const std::list<RegistryKey>& Keys() const { return keys_; }
  // The lengths of the paths of all keys added up.
  std::size_t PathBytes() const { return pathBytes_; }
  RegistryKey* FindKey(std::string_view path);
  const RegistryKey* FindKey(std::string_view path) const;
  // The key, made with its missing ancestors when absent; the path must be
  // valid. New parts are appended to the spelling of the existing ancestor.
  // Costs the length of the path and of the paths of the keys it makes.
  RegistryKey& CreateKey(std::string_view path);
  // Removes the key and every key below it; false for the root or a missing key.
  bool DeleteKey(std::string_view path);
  // The direct subkeys of a key, in the order of their names without regard
  // to case, as Windows enumerates them.
  std::vector<const RegistryKey*> SubKeys(std::string_view path) const;
  // The key and every key below it, in file order.
  std::vector<const RegistryKey*> Subtree(std::string_view path) const;

  bool operator==(const RegistryFile& other) const { return keys_ == other.keys_; }

 private:
  struct NoCaseHash {
    std::size_t operator()(std::string_view name) const;
  };
  struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Index =
      std::unordered_map<std::string_view, std::list<RegistryKey>::iterator, NoCaseHash, NoCaseEqual>;

  RegistryKey& Append(std::string path);
  void Reindex();

  std::list<RegistryKey> keys_;
  Index index_;  // views into the paths of keys_, whose nodes never move
  std::size_t pathBytes_ = 0;
};

struct ReadError {
  std::size_t line = 0;  // 1-based
  std::string message;
};

// Applies a .reg file to `into`: keys and values are created or replaced,
// "[-KEY]" and "\"Name\"=-" delete. Takes REGEDIT4 (system code page) and
// "Windows Registry Editor Version 5.00" (UTF-16LE with a byte-order mark, or
// UTF-8), CRLF or LF; an empty file holds nothing. A key beyond the limits,
// or keys whose paths add up to more than kMaxStoreSize, are an error. Time
// and memory grow in step with the content, save that each deletion costs
// the size of what it searches (the keys, or the values of its key). On
// error `into` may have been changed in part: apply to a copy when that
// matters.
std::optional<ReadError> ReadRegFile(std::span<const unsigned char> content, RegistryFile& into);

// A .reg file imported onto the store (keskade-reg import): it is read on its
// own first, so that a malformed file is refused before the store is
// touched, then applied onto the store. Keeps a view of `content`.
class RegFileImport {
 public:
  explicit RegFileImport(std::span<const unsigned char> content);

  // What is wrong with the file itself; such a file is never applied.
  const std::optional<ReadError>& Malformed() const { return malformed_; }
  // Applies the file onto `store`. False for a malformed file, which leaves
  // `store` alone, and when the keys' paths of both would add up to more
  // than kMaxStoreSize, which may leave `store` changed in part.
  bool ApplyTo(RegistryFile& store) const;

 private:
  std::span<const unsigned char> content_;
  std::optional<ReadError> malformed_;
};

// The whole registry as REGEDIT4 with CRLF line ends: every key, the root only
// when it has values. Reading it back gives an equal RegistryFile.
std::string WriteRegFile(const RegistryFile& file);
// The key at `path` and every key below it, the key itself even when empty.
std::string WriteRegFile(const RegistryFile& file, std::string_view path);

}  // namespace platform::registry
