// The Win32 registry calls over the store file of registry_store.h. A handle
// names a key by its path, so a key deleted by another writer answers
// ERROR_KEY_DELETED, as on Windows, and one created again is found again.
// No call throws: memory that runs out is ERROR_OUTOFMEMORY.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/posix/registry_store.h"

using platform::registry::ChangeStore;
using platform::registry::ReadStore;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;
using platform::registry::WithoutExceptions;

namespace {

// KEY_SET_VALUE, KEY_CREATE_SUB_KEY and the standard rights DELETE, WRITE_DAC
// and WRITE_OWNER: the rights that need the store to be writable.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 | 0x00040000 | 0x00080000;

struct OpenKey {
  std::string path;
  REGSAM access = 0;
};

// Handles are numbers, not pointers, so that a closed or made-up handle is
// recognised instead of followed.
class HandleTable {
 public:
  HKEY Add(OpenKey key) {
    const std::lock_guard<std::mutex> hold(mutex_);
    next_ += 4;
    keys_.emplace(next_, std::move(key));
    return reinterpret_cast<HKEY>(next_);
  }

  std::optional<OpenKey> Find(HKEY key) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = keys_.find(reinterpret_cast<uintptr_t>(key));
    if (found == keys_.end()) return std::nullopt;
    return found->second;
  }

  bool Remove(HKEY key) {
    const std::lock_guard<std::mutex> hold(mutex_);
    return keys_.erase(reinterpret_cast<uintptr_t>(key)) == 1;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uintptr_t, OpenKey> keys_;
  uintptr_t next_ = 0x1000;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: keys may close during exit
  return *table;
}

// The key a handle stands for. HKEY_PERFORMANCE_DATA has nothing to offer here.
LONG Resolve(HKEY key, OpenKey& open) {
  if (key == HKEY_LOCAL_MACHINE) {
    open = {std::string(), KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  if (key == HKEY_PERFORMANCE_DATA) return ERROR_FILE_NOT_FOUND;
  std::optional<OpenKey> found = Handles().Find(key);
  if (!found) return ERROR_INVALID_HANDLE;
  open = std::move(*found);
  return ERROR_SUCCESS;
}

// The size and copy rules shared by RegEnumValueA and RegQueryValueExA: with
// no buffer the size alone is reported, with a short one ERROR_MORE_DATA and
// the size needed.
LONG CopyData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* dataLength) {
  if (type != nullptr) *type = value.type;
  if (dataLength == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  const bool fits = *dataLength >= needed;
  *dataLength = needed;
  if (data == nullptr) return ERROR_SUCCESS;
  if (!fits) return ERROR_MORE_DATA;
  if (needed != 0) std::memcpy(data, value.data.data(), needed);
  return ERROR_SUCCESS;
}

// Runs `read` on the key a handle opened for querying, as the store holds it
// now; a key another writer deleted answers ERROR_KEY_DELETED. A template,
// so that nothing is allocated for `read` before exceptions are caught.
template <typename Read>
LONG ReadOpenKey(HKEY key, const Read& read) {
  return WithoutExceptions([&] {
    OpenKey open;
    if (const LONG status = Resolve(key, open); status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return ReadStore([&](const RegistryFile& registry) {
      const RegistryKey* found = registry.FindKey(open.path);
      return found != nullptr ? read(registry, *found) : ERROR_KEY_DELETED;
    });
  });
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithoutExceptions([&] {
    OpenKey parent;
    if (const LONG status = Resolve(key, parent); status != ERROR_SUCCESS) return status;
    std::string path = parent.path;
    if (subKey != nullptr && *subKey != '\0') {
      std::string_view sub(subKey);
      if (sub.back() == '\\') sub.remove_suffix(1);
      if (!path.empty()) path += '\\';
      path += sub;
    }
    // Windows refuses names beyond its limits rather than look for them.
    if (!platform::registry::IsWithinKeyLimits(path)) return ERROR_INVALID_PARAMETER;
    std::string stored;
    const LONG status = ReadStore([&](const RegistryFile& registry) {
      const RegistryKey* found = registry.FindKey(path);
      if (found == nullptr) return ERROR_FILE_NOT_FOUND;
      stored = found->path;
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    if ((access & kWriteRights) != 0)
      if (const LONG denied = platform::registry::CheckStoreWritable(); denied != ERROR_SUCCESS)
        return denied;
    *result = Handles().Add({std::move(stored), access});
    return ERROR_SUCCESS;
  });
}

LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorLength, FILETIME* lastWriteTime) {
  if (reserved != nullptr || (className != nullptr && classLength == nullptr)) return ERROR_INVALID_PARAMETER;
  return ReadOpenKey(key, [&](const RegistryFile& registry, const RegistryKey& found) {
    // Keys here have no class; the store keeps no security or write times.
    LONG status = ERROR_SUCCESS;
    if (className != nullptr) {
      if (*classLength == 0)
        status = ERROR_MORE_DATA;
      else
        *className = '\0';
    }
    if (classLength != nullptr) *classLength = 0;
    if (maxClassLength != nullptr) *maxClassLength = 0;
    if (securityDescriptorLength != nullptr) *securityDescriptorLength = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = {0, 0};
    if (subKeys != nullptr || maxSubKeyLength != nullptr) {
      DWORD count = 0, longest = 0;
      for (const RegistryKey* child : registry.SubKeys(found.path)) {
        ++count;
        longest = std::max(longest, static_cast<DWORD>(child->Name().size()));
      }
      if (subKeys != nullptr) *subKeys = count;
      if (maxSubKeyLength != nullptr) *maxSubKeyLength = longest;
    }
    DWORD longestName = 0, longestData = 0;
    for (const RegistryValue& value : found.values) {
      longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
      longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (values != nullptr) *values = static_cast<DWORD>(found.values.size());
    if (maxValueNameLength != nullptr) *maxValueNameLength = longestName;
    if (maxValueLength != nullptr) *maxValueLength = longestData;
    return status;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataLength) {
  if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
      (data != nullptr && dataLength == nullptr))
    return ERROR_INVALID_PARAMETER;
  return ReadOpenKey(key, [&](const RegistryFile&, const RegistryKey& found) {
    if (index >= found.values.size()) return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = found.values[index];
    // In: the buffer's size with room for the terminator; out: the length
    // without it. A short buffer is left alone.
    if (*valueNameLength <= value.name.size()) return ERROR_MORE_DATA;
    std::memcpy(valueName, value.name.c_str(), value.name.size() + 1);
    *valueNameLength = static_cast<DWORD>(value.name.size());
    return CopyData(value, type, data, dataLength);
  });
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
  if (reserved != nullptr || (data != nullptr && dataLength == nullptr)) return ERROR_INVALID_PARAMETER;
  const std::string_view name = valueName != nullptr ? valueName : "";
  return ReadOpenKey(key, [&](const RegistryFile&, const RegistryKey& found) {
    const RegistryValue* value = found.FindValue(name);
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, dataLength);
  });
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD dataLength) {
  return WithoutExceptions([&] {
    OpenKey open;
    if (const LONG status = Resolve(key, open); status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string_view name = valueName != nullptr ? valueName : "";
    // A line break cannot be written in a name of the file.
    if ((data == nullptr && dataLength != 0) || !platform::registry::IsValidValueName(name))
      return ERROR_INVALID_PARAMETER;
    return ChangeStore([&](RegistryFile& registry) {
      RegistryKey* found = registry.FindKey(open.path);
      if (found == nullptr) return ERROR_KEY_DELETED;
      found->SetValue(name, type, std::span<const unsigned char>(data, dataLength));
      return ERROR_SUCCESS;
    });
  });
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_PERFORMANCE_DATA) return ERROR_SUCCESS;
  return Handles().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
