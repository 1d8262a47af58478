// The settings store: one registry key opened once, every value cached in
// enumeration order, text values written through to the registry.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/object.h"
#include "framework/wnd.h"
#include "platform/registry.h"

// The product's key under HKEY_LOCAL_MACHINE. Defined here so that the host
// and the tools, which do not link the applet, name the same key.
inline constexpr char ProductKeyPath[] = "Software\\Tessorin\\Vorlane Keskade\\1.0";

class RegValue : public CObject {
 public:
  DECLARE_RUNTIME_CLASS(RegValue)
  RegValue(DWORD nameSize, DWORD dataSize);
  ~RegValue() override;

  // The registry's own types: RegEnumValueA fills them in place.
  DWORD ValueType = REG_SZ;
  DWORD NameSize;
  DWORD DataSize;
  std::vector<char> ValueName;
  std::vector<unsigned char> ValueData;
};

class RegKey : public CObject {
 public:
  DECLARE_RUNTIME_CLASS(RegKey)
  explicit RegKey(const char* keyPath);
  ~RegKey() override;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // The cached text of the value with exactly this name, or null.
  const char* Get(const char* name);
  // Writes a text value through to the registry; 1 when it was accepted.
  int Set(const char* name, const char* text);
  // Why the last Set answered 0: the registry's error code, or the open's
  // when the store was never opened. ERROR_SUCCESS after a write that held.
  LONG LastWriteError() const { return lastWriteError_; }
  // The first cached value with exactly this name, or null; moves Cursor.
  RegValue* Find(const char* name);

  using ValueList = std::list<std::unique_ptr<RegValue>>;

  ValueList::iterator Cursor;
  ValueList Values;
  HKEY Key = nullptr;
  int32_t Opened = 0;
  DWORD ValueCount = 0;
  DWORD MaxNameLength = 0;
  DWORD MaxDataLength = 0;

 private:
  static std::unique_ptr<RegValue> TextRecord(DWORD type, const char* name, const char* text);

  LONG openError_ = ERROR_SUCCESS;
  LONG lastWriteError_ = ERROR_SUCCESS;
};

// Replaces `settings` with a fresh store on the product key, which sees the
// registry as it is now; the old store is closed first. Every page that owns
// a store opens it so.
void ReopenSettings(std::unique_ptr<RegKey>& settings);

// What a page tells the user, in a box of its own, when a write through
// `settings` failed: that nothing was saved, and the registry's reason in the
// system's words.
std::string SettingsNotSavedText(const RegKey& settings);
void ShowSettingsNotSaved(CWnd& owner, const RegKey& settings);
