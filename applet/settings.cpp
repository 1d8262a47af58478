#include "applet/settings.h"

#include <cstring>

#include "framework/user32.h"
#include "platform/error_text.h"

RegValue::RegValue(DWORD nameSize, DWORD dataSize)
    : NameSize(nameSize), DataSize(dataSize), ValueName(nameSize), ValueData(dataSize) {}

RegValue::~RegValue() = default;

void ReopenSettings(std::unique_ptr<RegKey>& settings) {
  settings.reset();
  settings = std::make_unique<RegKey>(ProductKeyPath);
}

RegKey::RegKey(const char* keyPath) {
  Cursor = Values.end();
  openError_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &Key);
  if (openError_ != ERROR_SUCCESS) return;
  openError_ = RegQueryInfoKeyA(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ValueCount,
                                &MaxNameLength, &MaxDataLength, nullptr, nullptr);
  if (openError_ != ERROR_SUCCESS) {
    RegCloseKey(Key);
    return;
  }
  for (int32_t index = 0; index < static_cast<int32_t>(ValueCount); ++index) {
    auto value = std::make_unique<RegValue>(MaxNameLength + 1, MaxDataLength + 1);
    if (RegEnumValueA(Key, static_cast<DWORD>(index), value->ValueName.data(), &value->NameSize, nullptr,
                      &value->ValueType, value->ValueData.data(), &value->DataSize) != ERROR_SUCCESS)
      break;
    // A text stored without its terminator still reads as terminated text.
    value->ValueData[value->DataSize] = 0;
    Values.push_back(std::move(value));
  }
  Opened = 1;
  if (!Values.empty()) Cursor = Values.begin();
}

RegKey::~RegKey() {
  if (Opened != 1) return;
  Values.clear();
  RegCloseKey(Key);
}

RegValue* RegKey::Find(const char* name) {
  for (Cursor = Values.begin(); Cursor != Values.end(); ++Cursor)
    if (std::strcmp((*Cursor)->ValueName.data(), name) == 0) return Cursor->get();
  return nullptr;
}

const char* RegKey::Get(const char* name) {
  if (Values.empty()) return nullptr;
  RegValue* value = Find(name);
  return value != nullptr ? reinterpret_cast<const char*>(value->ValueData.data()) : nullptr;
}

int RegKey::Set(const char* name, const char* text) {
  if (Opened == 0) {
    lastWriteError_ = openError_;
    return 0;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(text) + 1);
  lastWriteError_ = RegSetValueExA(Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), length);
  if (lastWriteError_ != ERROR_SUCCESS) return 0;
  if (RegValue* found = Find(name)) {
    *Cursor = TextRecord(found->ValueType, name, text);
  } else {
    Values.push_back(TextRecord(REG_SZ, name, text));
    ++ValueCount;
  }
  return 1;
}

std::unique_ptr<RegValue> RegKey::TextRecord(DWORD type, const char* name, const char* text) {
  const size_t nameSize = std::strlen(name) + 1;
  const size_t dataSize = std::strlen(text) + 1;
  auto record = std::make_unique<RegValue>(static_cast<DWORD>(nameSize), static_cast<DWORD>(dataSize));
  record->ValueType = type;
  std::memcpy(record->ValueName.data(), name, nameSize);
  std::memcpy(record->ValueData.data(), text, dataSize);
  return record;
}

std::string SettingsNotSavedText(const RegKey& settings) {
  return "The settings could not be saved.\n\n" + platform::ErrorText(settings.LastWriteError());
}

void ShowSettingsNotSaved(CWnd& owner, const RegKey& settings) {
  owner.MessageBox(SettingsNotSavedText(settings).c_str(), "Vorlane Keskade", MB_ICONERROR);
}
